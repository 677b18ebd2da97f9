/*
 * Turns a look-up request for a kind of code into a run of the matching code-table screen.
 */
#include "masterdata/ui/code_table_picker.h"

namespace quiln::masterdata {

Member memberOf(core::CodeKind kind) {
  switch (kind) {
    case core::CodeKind::CarType:
      return Member::Cartype;
    case core::CodeKind::Company:
      return Member::Company;
    case core::CodeKind::Product:
      return Member::Product;
    case core::CodeKind::Subcon:
      return Member::Subcon;
  }
  // A value outside the four cases falls back to the company table.
  return Member::Company;
}

void CodeTablePicker::pick(core::CodeKind kind, const std::string& start) {
  // The caller's typed code, without its surrounding blanks.
  const size_t b = start.find_first_not_of(' ');
  // "  A1 " has b = 2 and its last non-blank at 3, so two characters, "A1", are kept; all blanks
  // give an empty code.
  const std::string code = b == std::string::npos ? std::string() : start.substr(b, start.find_last_not_of(' ') - b + 1);
  showCodeTable(memberOf(kind), setup_, code, false);
}

}  // namespace quiln::masterdata

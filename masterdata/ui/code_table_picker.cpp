#include "masterdata/ui/code_table_picker.h"

namespace quiln::masterdata {

Member memberOf(weighing::CodeKind kind) {
  switch (kind) {
    case weighing::CodeKind::CarType:
      return Member::Cartype;
    case weighing::CodeKind::Company:
      return Member::Company;
    case weighing::CodeKind::Product:
      return Member::Product;
    case weighing::CodeKind::Subcon:
      return Member::Subcon;
  }
  return Member::Company;
}

void CodeTablePicker::pick(weighing::CodeKind kind, const std::string& start) {
  // The caller's typed code, without its surrounding blanks.
  const size_t b = start.find_first_not_of(' ');
  const std::string code = b == std::string::npos ? std::string() : start.substr(b, start.find_last_not_of(' ') - b + 1);
  showCodeTable(memberOf(kind), setup_, code, false);
}

}  // namespace quiln::masterdata

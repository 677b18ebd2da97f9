/*
 * Supplies the code-table grid as a configuration of the shared area model. Each named field
 * becomes a column with a heading, an alignment and a function that reads the cell from the area's
 * current record, and the finished list goes to the base class constructor. Cell text is therefore
 * made on demand from the area, not stored here.
 */
#include "masterdata/ui/code_table_grid.h"

#include <algorithm>

#include "data/access.h"
#include "platform/text/tis620_text.h"
#include "runtime/rdd/workarea.h"

namespace quiln::masterdata {

namespace {

std::vector<platform::AreaColumn> fieldColumns(rdd::WorkArea& area, const std::vector<GridColumn>& columns) {
  std::vector<platform::AreaColumn> out;
  for (const GridColumn& c : columns) {
    const int n = area.fieldIndex(c.field);
    // A negative index skips the type lookup; such a column is left-aligned and its cells stay
    // empty.
    const bool numeric = n >= 0 && area.fields()[size_t(n)].type == dbf::FieldType::Numeric;
    out.push_back({c.heading, 100, numeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter,
                   [n](rdd::WorkArea& a) {
                     std::string bytes;
                     if (n >= 0) {
                       const dbf::Value v = a.get(n);
                       if (v.type == dbf::FieldType::Date) {
                         bytes = v.date == text::kEmptyDate ? std::string() : text::dtoc(v.date);
                       } else if (v.type == dbf::FieldType::Character) {
                         bytes = v.text;
                       } else {  // a number as its field holds it, without the leading blanks
                         bytes = std::string(a.raw(n));
                         // An all-blank field makes the search return npos, which min cuts to the
                         // size, so everything is erased; "  12.50" becomes "12.50".
                         bytes.erase(0, std::min(bytes.size(), bytes.find_first_not_of(' ')));
                       }
                     }
                     while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
                     return platform::fromTis620(bytes);
                   }});
  }
  return out;
}

}  // namespace

CodeTableGrid::CodeTableGrid(rdd::WorkArea& area, const std::vector<GridColumn>& columns, QObject* parent)
    : platform::AreaModel(area, fieldColumns(area, columns), data::raiseTableError, Rows::Table, parent) {
  setBackground(QColor(192, 192, 192));
  setRedHeadings(true);
}

}  // namespace quiln::masterdata

#pragma once
// The code tables' grid: the shared grid model over a code table's area, its columns named by
// field (numbers right-aligned as their field holds them, dates dd/mm/yyyy or blank), on the
// grid's silver with headings white on red. Storage faults are the program's runtime error.
#include <QString>
#include <string>
#include <vector>

#include "platform/grid/area_model.h"

namespace quiln::masterdata {

struct GridColumn {
  QString heading;
  std::string field;
};

class CodeTableGrid : public platform::AreaModel {
 public:
  CodeTableGrid(rdd::WorkArea& area, const std::vector<GridColumn>& columns, QObject* parent = nullptr);
};

}  // namespace quiln::masterdata

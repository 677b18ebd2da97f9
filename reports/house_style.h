#pragma once
// The look every columnar report of the program shares, the site's reports and the audit trail's
// alike: the program fonts (titles, groups, data), the first pen, the [Page] margins, 4 dots between
// columns and "หน้า n" at the foot of every page. The caller adds its titles and header lines.
#include "reports/columnar_report.h"

namespace quiln::core {
struct Settings;
}

namespace quiln::reports {

ColumnarOptions houseStyle(const core::Settings& settings);

}  // namespace quiln::reports

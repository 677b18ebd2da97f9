#include "maintenance/housekeeping.h"

#include <QString>

#include "core/program_context.h"
#include "core/settings.h"
#include "data/on_site.h"
#include "platform/ports/clock.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/rdd/workarea.h"

namespace quiln::maintenance {

Housekeeping housekeeping(core::ProgramContext& p) {
  const core::Settings& s = p.settings();
  return {p.tables(), {s.CDRV1, s.CDRV2, s.CDRV3, s.CDRV4}, p.eventSound(), onSitePlateOf(s)};
}

bool rangeSelects(platform::Ui& ui, text::Date from, text::Date to, const QString& title) {
  if (from == text::kEmptyDate || to == text::kEmptyDate || from <= to) return true;
  ui.information(QString::fromUtf8("วันที่เริ่มต้นอยู่หลังวันที่สิ้นสุด ไม่มีข้อมูลในช่วงนี้ จึงไม่ได้ทำรายการ"), title);
  return false;
}

std::optional<std::string> onSitePlateOf(const core::Settings& settings) {
  if (settings.CTWOPASS.empty() || settings.CTWOPASS[0] != 'Y') return std::nullopt;
  return settings.CPLATEF;
}

bool relistOnSite(Housekeeping& hk, const QString& title) {
  if (!hk.onSitePlate) return true;
  auto rows = data::rebuildOnSite(hk.folders, *hk.onSitePlate, hk.tables.clock.today() - (data::kOnSiteDays - 1));
  if (rows) return true;
  hk.tables.ui.warning(QString::fromUtf8("ปรับรายการรถในลาน (OnSite) ไม่สำเร็จ: ") +
                           QString::fromStdString(rows.status().message()) +
                           QString::fromUtf8("\nใช้ quiln-admin reindex สร้างใหม่"),
                       title);
  return false;
}

void closeAll(rdd::Workspace& workspace) {
  data::check(workspace.closeAll(), "DBCLOSEALL");
}

}  // namespace quiln::maintenance

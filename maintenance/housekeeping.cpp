#include "maintenance/housekeeping.h"

#include <QString>

#include "core/program_context.h"
#include "core/settings.h"
#include "platform/ports/ui.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::maintenance {

Housekeeping housekeeping(core::ProgramContext& p) {
  const core::Settings& s = p.settings();
  return {p.tables(), {s.CDRV1, s.CDRV2, s.CDRV3, s.CDRV4}, p.eventSound()};
}

bool rangeSelects(platform::Ui& ui, text::Date from, text::Date to, const QString& title) {
  if (from == text::kEmptyDate || to == text::kEmptyDate || from <= to) return true;
  ui.information(QString::fromUtf8("วันที่เริ่มต้นอยู่หลังวันที่สิ้นสุด ไม่มีข้อมูลในช่วงนี้ จึงไม่ได้ทำรายการ"), title);
  return false;
}

void closeAll(rdd::Workspace& workspace) {
  if (Status s = workspace.closeAll(); !s) data::raiseTableError(s, "DBCLOSEALL");
}

QString shown(std::string_view tis620) { return QString::fromUtf8(text::tis620ToUtf8(tis620)); }

}  // namespace quiln::maintenance

#include "maintenance/date_setting.h"

#include <QString>
#include <optional>

#include "platform/ports/clock.h"
#include "platform/ports/system_clock.h"
#include "platform/ports/ui.h"

namespace quiln::maintenance {

bool DTSET(platform::Ui& ui, platform::Clock& clock, platform::SystemClock& systemClock) {
  // A picker closed without a choice sets nothing: asking the clock for today's date would only
  // earn a refusal's warning where the system denies the right.
  const std::optional<text::Date> chosen = ui.pickDate(clock.today());
  if (!chosen) return false;
  if (systemClock.setDate(*chosen)) return true;
  QString why = QString::fromStdString(systemClock.refusal());
  ui.warning(QString::fromUtf8("ไม่สามารถตั้งวันที่ของเครื่องได้ วันที่ยังคงเดิม") +
                 (why.isEmpty() ? QString() : QStringLiteral("\n") + why),
             QString::fromUtf8("ส่วนตั้งวันที่"));
  return false;
}

}  // namespace quiln::maintenance

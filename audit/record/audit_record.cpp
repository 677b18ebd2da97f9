#include "audit/record/audit_record.h"

#include "platform/ports/clock.h"
#include "runtime/rdd/workarea.h"

namespace quiln::audit {

bool sameForAudit(std::string_view oldText, std::string_view newText) {
  return oldText.substr(0, newText.size()) == newText;
}

void AuditRecorder::AUDITADD(const std::string& ticket, const std::string& oldText, const std::string& newText,
                             const std::string& description) {
  if (sameForAudit(oldText, newText)) return;
  rdd::Workspace& ws = ctx_.workspace;
  const int previous = ws.currentNumber();
  data::check(ws.select("Audit"), "SELECT");
  // Without limit: the window shows the wait (os::WaitObserver) from the first refusal.
  data::ADD_REC(ctx_, 0);
  data::REC_LOCK(ctx_, 0);
  rdd::WorkArea& a = ws.current();
  const std::pair<const char*, dbf::Value> fields[] = {
      {"DATE", dbf::Value::ofDate(ctx_.clock.today())},
      {"TIME", dbf::Value::character(ctx_.clock.timeText())},
      {"TICKET", dbf::Value::character(ticket)},
      {"STAFF", dbf::Value::character(staff_)},
      {"OLDDATA", dbf::Value::character(oldText)},
      {"NEWDATA", dbf::Value::character(newText)},
      {"DESCRIP", dbf::Value::character(description)},
  };
  for (const auto& [name, value] : fields)
    data::check(a.put(name, value), "REPLACE");
  for (int n = 1; n <= ws.highestArea(); ++n) {
    rdd::WorkArea* w = ws.existing(n);
    if (w && w->used())
      data::check(w->commit(), "COMMIT");
  }
  data::check(ws.select(previous), "SELECT");
}

}  // namespace quiln::audit

#include "data/counter.h"

#include "data/access.h"
#include "runtime/dbf/field.h"
#include "runtime/rdd/workarea.h"

namespace quiln::data {

namespace {
constexpr size_t kCodeWidth = 10;
constexpr double kWaitSeconds = 10;
}  // namespace

bool withCounter(TableContext& ctx, const std::string& tableFolder,
                 const std::function<void(rdd::WorkArea& consec)>& work) {
  rdd::Workspace& ws = ctx.workspace;
  check(ws.select(0), "DBSELECTAREA");
  if (!NET_USE(ctx, tableFolder + "consec", true, kWaitSeconds, "consec")) return false;
  rdd::WorkArea& consec = ws.current();
  work(consec);
  check(consec.close(), "DBCLOSEAREA");
  return true;
}

std::string counterText(rdd::WorkArea& consec) {
  check(consec.goTo(1), "DBGOTO");
  if (consec.eof()) return std::string(kCodeWidth, ' ');
  auto code = consec.get("CODE");
  if (!code) raiseTableError(code.status(), "FIELDGET");
  return code->text;
}

void setCounterText(rdd::WorkArea& consec, const std::string& text) {
  check(consec.goTo(1), "DBGOTO");
  if (consec.eof()) check(consec.append(), "DBAPPEND");
  check(consec.put("CODE", dbf::Value::character(text)), "FIELDPUT");
  check(consec.commit(), "DBCOMMIT");
}

}  // namespace quiln::data

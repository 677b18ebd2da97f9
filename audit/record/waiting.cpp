#include "audit/record/waiting.h"

namespace quiln::audit {

namespace {
constexpr double kQuietSeconds = 0.3;  // a lock had this quickly needs no sign
}

void waitUntil(data::TableContext& ctx, WaitNotice* notice, const std::string& table,
               bool (*op)(data::TableContext&, double)) {
  if (op(ctx, kQuietSeconds)) return;
  if (notice) notice->waitingFor(table);
  struct Done {
    WaitNotice* n;
    ~Done() {
      if (n) n->doneWaiting();
    }
  } done{notice};
  op(ctx, 0);
}

}  // namespace quiln::audit

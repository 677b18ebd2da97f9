#pragma once
// Waiting without limit for a record lock or an append, with a sign to the operator: a first short
// attempt, and only when that is refused the notice (busy cursor, message-bar text) for as long as
// the unlimited retry lasts.
#include <functional>
#include <string>

#include "data/access.h"

namespace quiln::audit {

class WaitNotice {
 public:
  virtual ~WaitNotice() = default;
  // table: the file waited for, TIS-620 bytes.
  virtual void waitingFor(const std::string& table) = 0;
  virtual void doneWaiting() = 0;
};

// op is REC_LOCK, ADD_REC or FIL_LOCK. Returns when op has succeeded.
void waitUntil(data::TableContext& ctx, WaitNotice* notice, const std::string& table,
               bool (*op)(data::TableContext&, double));

}  // namespace quiln::audit

#include "runtime/os/wait.h"

#include <chrono>
#include <thread>

namespace quiln::os {

namespace {
std::atomic<WaitObserver*> g_observer{nullptr};
constexpr auto kSlice = std::chrono::milliseconds(10);
}  // namespace

void setWaitObserver(WaitObserver* observer) { g_observer.store(observer); }
WaitObserver* waitObserver() { return g_observer.load(); }

WaitNotice::WaitNotice(const std::string& what) : observer_(waitObserver()) {
  if (observer_) observer_->waitBegins(what);
}

WaitNotice::~WaitNotice() {
  if (observer_) observer_->waitEnds();
}

void WaitNotice::tick() {
  if (observer_ && ++ticks_ % 10 == 0) observer_->stillWaiting();
}

Status lockWaiting(File& file, uint64_t offset, uint64_t length, LockType type, const std::string& what) {
  Status s = file.lock(offset, length, type, false);
  if (s.code() != ErrorCode::Locked) return s;
  WaitNotice notice(what);
  for (;;) {
    std::this_thread::sleep_for(kSlice);
    s = file.lock(offset, length, type, false);
    if (s.code() != ErrorCode::Locked) return s;
    notice.tick();
  }
}

}  // namespace quiln::os

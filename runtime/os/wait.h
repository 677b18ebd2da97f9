#pragma once
// Waiting for another workstation: locks the protocol says to wait for without limit are taken in
// slices (one try, a short pause, again), and whoever shows the program's state hears when a wait
// begins and ends, so that an operator sees why the window does not answer.
#include <atomic>
#include <string>

#include "runtime/base/status.h"
#include "runtime/os/file.h"

namespace quiln::os {

class WaitObserver {
 public:
  virtual ~WaitObserver() = default;
  // what: the file or table waited for, as the program names it.
  virtual void waitBegins(const std::string& what) = 0;
  // Called during the wait about every tenth of a second (a window may repaint here).
  virtual void stillWaiting() {}
  virtual void waitEnds() = 0;
};

// The observer of every wait of this process; nullptr for none. The caller keeps it alive while
// installed.
void setWaitObserver(WaitObserver* observer);
WaitObserver* waitObserver();

// Begins a wait with the installed observer (if any) and ends it when destroyed.
class WaitNotice {
 public:
  explicit WaitNotice(const std::string& what);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;
  void tick();

 private:
  WaitObserver* observer_;
  int ticks_ = 0;
};

// Takes a byte lock, waiting as long as it takes: a refused try is repeated every 10 ms, with the
// observer told. Other faults return at once.
Status lockWaiting(File& file, uint64_t offset, uint64_t length, LockType type, const std::string& what);

}  // namespace quiln::os

#pragma once
// What the main window shows while a table operation waits for another workstation: a busy cursor
// and "กำลังรอ <file>" in the message bar, until the wait ends. The main window installs one for the
// whole process; a screen with a message bar of its own installs another while it is open.
#include <QLabel>
#include <QPointer>
#include <QString>

#include "runtime/os/wait.h"

namespace quiln::platform {

class WaitIndicator final : public os::WaitObserver {
 public:
  explicit WaitIndicator(QLabel* message);  // installs itself
  ~WaitIndicator() override;                // and puts back the observer it replaced
  WaitIndicator(const WaitIndicator&) = delete;
  WaitIndicator& operator=(const WaitIndicator&) = delete;

  void waitBegins(const std::string& what) override;
  void stillWaiting() override;
  void waitEnds() override;

 private:
  bool onGuiThread() const;

  os::WaitObserver* previous_;
  QPointer<QLabel> message_;
  QString saved_;
  int depth_ = 0;
};

}  // namespace quiln::platform

#pragma once
// What the main window shows while a table operation waits for another workstation: a busy cursor
// and "กำลังรอ <file>" in the message bar, until the wait ends. Installed for the whole process.
#include <QLabel>
#include <QPointer>
#include <QString>

#include "runtime/os/wait.h"

namespace quiln::app {

class WaitIndicator final : public os::WaitObserver {
 public:
  explicit WaitIndicator(QLabel* message);  // installs itself
  ~WaitIndicator() override;                // and uninstalls
  WaitIndicator(const WaitIndicator&) = delete;
  WaitIndicator& operator=(const WaitIndicator&) = delete;

  void waitBegins(const std::string& what) override;
  void stillWaiting() override;
  void waitEnds() override;

 private:
  bool onGuiThread() const;

  QPointer<QLabel> message_;
  QString saved_;
  int depth_ = 0;
};

}  // namespace quiln::app

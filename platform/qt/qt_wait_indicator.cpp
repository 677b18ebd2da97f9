#include "platform/qt/qt_wait_indicator.h"

#include <QApplication>
#include <QThread>

#include "platform/text/tis620_text.h"

namespace quiln::platform {

WaitIndicator::WaitIndicator(QLabel* message) : previous_(os::waitObserver()), message_(message) {
  os::setWaitObserver(this);
}

WaitIndicator::~WaitIndicator() {
  if (os::waitObserver() == this) os::setWaitObserver(previous_);
}

bool WaitIndicator::onGuiThread() const {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void WaitIndicator::waitBegins(const std::string& what) {
  if (!onGuiThread() || depth_++ > 0) return;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  if (message_) {
    saved_ = message_->text();
    const std::string name = what.substr(what.find_last_of("/\\") + 1);
    message_->setText(QString::fromUtf8("กำลังรอ ") + platform::fromTis620(name));
  }
  stillWaiting();
}

void WaitIndicator::stillWaiting() {
  // Paint the cursor and the text; what the operator types waits for the operation.
  if (onGuiThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitIndicator::waitEnds() {
  if (!onGuiThread() || depth_ == 0 || --depth_ > 0) return;
  if (message_) message_->setText(saved_);
  QApplication::restoreOverrideCursor();
}

}  // namespace quiln::platform

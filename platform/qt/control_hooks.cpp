#include "platform/qt/control_hooks.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStatusTipEvent>

namespace quiln::platform {

namespace {

class LeavingFilter : public QObject {
 public:
  LeavingFilter(QLineEdit* field, std::function<void()> action) : QObject(field), action_(std::move(action)) {
    field->installEventFilter(this);
    connect(field, &QLineEdit::returnPressed, this, [this] { action_(); });
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
          action_();
          break;
        default:
          break;
      }
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

class FocusMessage : public QObject {
 public:
  FocusMessage(QWidget* control, QString message) : QObject(control), message_(std::move(message)) {
    control->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      QWidget* top = static_cast<QWidget*>(watched)->window();
      while (top->parentWidget()) top = top->parentWidget()->window();
      QStatusTipEvent tip(message_);
      QCoreApplication::sendEvent(top, &tip);
    }
    return false;
  }

 private:
  QString message_;
};

}  // namespace

void onLeaving(QLineEdit* field, std::function<void()> action) { new LeavingFilter(field, std::move(action)); }

void showMessageOnFocus(QWidget* control, const QString& message) {
  control->setStatusTip(message);
  new FocusMessage(control, message);
}

}  // namespace quiln::platform

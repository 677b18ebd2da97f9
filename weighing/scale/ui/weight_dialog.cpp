/*
 * Shows the weight of a LiveReading and decides when the operator may leave. The constructor
 * builds the widgets and hooks the reading's callbacks to them; the first show starts the poll or
 * asks for a scale number. The weight and its stability stay in the reading, and each change
 * repaints the label from there. Accept, Esc, the close box and cancel all end in done, which
 * applies the closing rule and stops the poll.
 */
#include "weighing/scale/ui/weight_dialog.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quiln::weighing::scale {

QtPollTimer::QtPollTimer() {
  // Each firing is a single step, and the next comes only when start is called again, so steps
  // cannot pile up.
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onFire) onFire();
  });
}

WeightDialog::WeightDialog(LiveReading& reading, QWidget* parent) : QDialog(parent), reading_(reading) {
  setObjectName(QStringLiteral("weightDialog"));
  setWindowTitle(QStringLiteral("ค่าน้ำหนักจากเครื่องชั่ง"));
  setStyleSheet(QStringLiteral("QDialog { background: #0000ff; } QLabel { color: white; }"));

  auto* box = new QFrame(this);
  box->setFrameShape(QFrame::Box);
  box->setStyleSheet(QStringLiteral("QFrame { border: 2px solid white; }"));
  weight_ = new QLabel(box);
  weight_->setObjectName(QStringLiteral("oWei"));
  weight_->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("LilyUPC"));
  font.setPixelSize(80);
  font.setBold(true);
  // Width 24: characters that narrow, whatever face stands in for LilyUPC.
  if (const int average = QFontMetrics(font).averageCharWidth(); average > 0)
    font.setStretch(std::clamp(100 * 24 / average, 50, 200));
  // The stretch is a percentage held between 50 and 200: an average width of 48 gives 50, 24 gives
  // 100, and 10 would give 240 but is cut to 200.
  weight_->setFont(font);
  // Room for the widest weight the Format picture shows.
  QString widest = QString::fromStdString(reading_.settings().format).trimmed();
  // The picture's nines are measured as eights, with a minus sign in front: 999.999 is sized as
  // -888.888. The fixed minimum keeps the label from growing as longer weights arrive.
  widest.replace(QLatin1Char('9'), QLatin1Char('8'));
  weight_->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("-") + widest) + 32);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(4, 4, 4, 4);
  boxLayout->addWidget(weight_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  // With a default scale the field is never created and scaleEdit_ stays null, which later code
  // has to allow for.
  if (reading_.defaultScale() == 0) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Scale"), this);
    scaleEdit_ = new QLineEdit(this);
    scaleEdit_->setObjectName(QStringLiteral("scaleEdit"));
    scaleEdit_->setMaxLength(1);
    scaleEdit_->setFixedWidth(40);
    // Accepts one digit, a space or nothing. The range 1-4 is left to MULTISCL.
    scaleEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]?")), scaleEdit_));
    scaleEdit_->installEventFilter(this);
    label->setBuddy(scaleEdit_);
    row->addWidget(label);
    row->addWidget(scaleEdit_);
    row->addStretch();
    layout->addLayout(row);
  }
  auto* buttons = new QHBoxLayout;
  accept_ = new QPushButton(QStringLiteral("&ยอมรับ"), this);
  accept_->setObjectName(QStringLiteral("acceptButton"));
  cancel_ = new QPushButton(QStringLiteral("ยกเลิก"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Keeps Enter from pressing cancel, even while that button has the focus.
  cancel_->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Must be set before done, which looks at this flag and not at its argument.
    abandoned_ = true;
    done(Rejected);
  });

  // Both callbacks must be in place before DISPLAYW runs, since it may ask for the scale at once.
  reading_.onChange = [this] { repaintWeight(); };
  reading_.onAskScale = [this] {
    if (scaleEdit_) scaleEdit_->setFocus();
  };
  repaintWeight();
}

// The reading belongs to the caller and may outlive the dialog. Its callbacks point into this
// object, so they are cleared once the poll has stopped.
WeightDialog::~WeightDialog() {
  reading_.stop();
  reading_.onChange = nullptr;
  reading_.onAskScale = nullptr;
}

void WeightDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once, for example after being hidden; only the first time may
  // start the poll.
  if (started_) return;
  started_ = true;
  reading_.DISPLAYW(reading_.defaultScale());
}

void WeightDialog::repaintWeight() {
  weight_->setText(QString::fromStdString(reading_.weightText()));
  weight_->setStyleSheet(reading_.stable() ? QStringLiteral("QLabel { color: red; background: #00ff00; border: none; }")
                                           : QStringLiteral("QLabel { color: white; background: black; border: none; }"));
  // Lets the state be read without parsing colours, as the tests do.
  weight_->setProperty("stable", reading_.stable());
}

bool WeightDialog::takeScaleNumber() {
  const QString t = scaleEdit_->text().trimmed();
  // An empty field or a lone space becomes 0, which is refused like any other number outside 1-4.
  return reading_.MULTISCL(t.isEmpty() ? 0 : t.toInt());
}

// Leaving the scale number field (Tab, Enter, a click elsewhere) takes the number; a number other
// than 1-4 keeps the focus there.
bool WeightDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scaleEdit_) {
    const bool enter = event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (enter || event->type() == QEvent::FocusOut) {
      if (!takeScaleNumber()) {
        // The focus is still moving while this event is handled, so taking it back waits for the
        // next turn of the event loop. After a cancel it is left alone.
        if (event->type() == QEvent::FocusOut && !abandoned_) QTimer::singleShot(0, scaleEdit_, [e = scaleEdit_] { e->setFocus(); });
        // Enter is swallowed so that it does not reach the dialog's default button; a FocusOut
        // goes on to the field, which needs it.
        return enter;
      }
      if (enter) {
        // Moving the focus sends the field a FocusOut, so this filter runs again inside the call
        // and passes the same number to MULTISCL once more.
        focusNextChild();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void WeightDialog::done(int result) {
  (void)result;
  if (abandoned_) {
    reading_.stop();
    QDialog::done(Rejected);
    return;
  }
  // Returning without the base call leaves the dialog open and the poll running.
  if (!reading_.acceptable()) return;
  // Stopping first keeps a later poll from changing the accepted weight, which the caller takes
  // from the reading after the dialog closes.
  reading_.stop();
  QDialog::done(Accepted);
}

}  // namespace quiln::weighing::scale

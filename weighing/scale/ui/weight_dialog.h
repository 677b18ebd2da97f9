#pragma once
// The live weight dialog "ค่าน้ำหนักจากเครื่องชั่ง": the weight label, the scale number field when
// [Comm] Default names no scale, the accept button and a cancel button. The poll is the logic's;
// the dialog only shows it and keeps the closing rule.
#include <QDialog>
#include <QTimer>
#include <functional>

#include "weighing/scale/live_reading.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quiln::weighing::scale {

// The poll timer on a single-shot QTimer.
class QtPollTimer : public PollTimer {
 public:
  QtPollTimer();
  std::function<void()> onFire;
  void start(std::chrono::milliseconds after) override { timer_.start(after); }
  void stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class WeightDialog : public QDialog {
  Q_OBJECT
 public:
  WeightDialog(LiveReading& reading, QWidget* parent = nullptr);
  ~WeightDialog() override;

  // Closing: the accept button, Esc and the close box close only an acceptable reading (as
  // accepted); the cancel button always closes, as abandoned.
  void done(int result) override;
  bool abandoned() const { return abandoned_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void repaintWeight();
  bool takeScaleNumber();

  LiveReading& reading_;
  QLabel* weight_ = nullptr;
  QLineEdit* scaleEdit_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool started_ = false;
  bool abandoned_ = false;
};

}  // namespace quiln::weighing::scale

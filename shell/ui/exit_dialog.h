#pragma once
// FINISH: the exit question "  ออกจากโปรแกรม" with the goodbye picture.
#include <QDialog>
#include <string>

namespace quiln::core {
class EventSounds;
}  // namespace quiln::core

namespace quiln::shell {

class ExitDialog : public QDialog {
  Q_OBJECT
 public:
  ExitDialog(core::EventSounds& sounds, const std::string& tableFolder, const QFont& screenFont,
             QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  core::EventSounds& sounds_;
  bool soundPlayed_ = false;
};

// True when the user confirms leaving (goodbye sound played to its end).
bool FINISH(core::EventSounds& sounds, const std::string& tableFolder, const QFont& screenFont, QWidget* parent);

}  // namespace quiln::shell

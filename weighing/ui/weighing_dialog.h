#pragma once
// The weighing screen's window: fields, the line grid, totals, save and cancel, the thirteen image
// buttons. It holds no rule: every press goes to WeighingScreen, and the window shows what the
// screen's variables and states say.
#include <QDialog>
#include <map>
#include <string>

#include "weighing/weighing_screen.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace quiln::core {
class EventSounds;
}
namespace quiln::platform {
class AreaModel;
class Sound;
}

namespace quiln::weighing {

class WeighingDialog : public QDialog {
  Q_OBJECT
 public:
  WeighingDialog(WeighingScreen& screen, platform::Sound& sound, core::EventSounds& sounds, QWidget* parent);
  ~WeighingDialog() override;

  // Shows the screen's variables and states.
  void refresh();
  QLabel* messageBar() const { return messageBar_; }
  platform::AreaModel* lineModel() const { return lineModel_; }

 public Q_SLOTS:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* field(const char* name) const { return fields_.at(name); }
  void typed(const char* variable, const QString& text, size_t width);
  void leaving(const char* variable);
  void pressed(ImageButton button, bool rightClick = false);
  void refused();
  void trucksOnSite();

  WeighingScreen& screen_;
  platform::Sound& sound_;
  core::EventSounds& sounds_;
  std::map<std::string, QLineEdit*> fields_;
  QLabel* recStat_ = nullptr;
  QLabel* disStat_ = nullptr;
  QLabel* messageBar_ = nullptr;
  QTableView* grid_ = nullptr;
  platform::AreaModel* lineModel_ = nullptr;
  QLineEdit* gross_ = nullptr;
  QLineEdit* tare_ = nullptr;
  QLineEdit* net_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* onSite_ = nullptr;
  std::vector<QToolButton*> images_;
  bool refreshing_ = false;
  bool leaving_ = false;
  bool shownOnce_ = false;
};

}  // namespace quiln::weighing

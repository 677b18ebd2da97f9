#pragma once
// The line dialog ("เพิ่มรายการใหม่" / "แก้ไขรายการเดิม"), shown once per pass of PRODTEDIT.
#include "weighing/weighing_screen.h"

class QWidget;
namespace quiln::platform {
class Sound;
}

namespace quiln::weighing {

class LineDialog : public LineDialogRunner {
 public:
  LineDialog(QWidget* parent, platform::Sound& sound) : parent_(parent), sound_(sound) {}
  LineDialogEnd run(WeighingScreen& screen, bool isNew) override;

 private:
  QWidget* parent_;
  platform::Sound& sound_;
};

}  // namespace quiln::weighing

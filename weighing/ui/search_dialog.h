#pragma once
// PROCSEEK's window: every ticket in index order; moving in the list moves the screen's ticket.
#include "weighing/weighing_screen.h"

class QWidget;

namespace quiln::weighing {

class SearchDialog : public SearchRunner {
 public:
  explicit SearchDialog(QWidget* parent) : parent_(parent) {}
  void run(WeighingScreen& screen) override;

 private:
  QWidget* parent_;
};

}  // namespace quiln::weighing

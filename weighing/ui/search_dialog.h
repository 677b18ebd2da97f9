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

// The simple picker: the table's codes and names in a list.
class ListPicker : public CodePicker {
 public:
  ListPicker(QWidget* parent, rdd::Workspace& tables) : parent_(parent), tables_(tables) {}
  void pick(CodeKind kind, const std::string& start) override;

 private:
  QWidget* parent_;
  rdd::Workspace& tables_;
};

}  // namespace quiln::weighing

#pragma once
// The report screen's dialog "ส่วนการจัดทำรายงาน": fields bound to the selection of a ReportScreen,
// the meter on nActual and the printing, OK and cancel buttons; and the code fields' lists. No rule
// lives here.
#include <QDialog>
#include <QFont>
#include <functional>

#include "masterdata/ui/code_table_picker.h"
#include "reports/report_screen.h"

class QLineEdit;
class QProgressBar;

namespace quiln::rdd {
class WorkArea;
}
namespace quiln::platform {
class PrintDevice;
}

namespace quiln::reports {

class ReportDialog : public QDialog {
 public:
  // printerSetup: the printing button's action.
  ReportDialog(ReportScreen& screen, const QString& thirdLabel, std::function<void()> printerSetup,
               QWidget* parent = nullptr);

  // Shows the selection's values in the fields again.
  void refresh();

 private:
  struct Field;
  QLineEdit* addEdit(const char* name, int width, const QString& mask);
  void leaveCode(int table, const char* variable, QLineEdit* next);
  void store();

  ReportScreen& screen_;
  std::vector<QLineEdit*> edits_;
  QProgressBar* meter_ = nullptr;
  QWidget* ok_ = nullptr;
};

// The code fields' lists: the code-table screens in lookup mode, on the tables the report screen
// has open. Closing a screen in any way leaves its table on the highlighted record.
class CodeTableList : public CodeList {
 public:
  CodeTableList(masterdata::CodeTableContext& ctx, QFont font, QWidget* parent)
      : picker_(ctx, font, parent), setup_{ctx, std::move(font), parent, {}, {}} {}
  void pick(int table, rdd::WorkArea& area) override;
  // Tests drive the screens instead of exec().
  void setRunner(const std::function<void(masterdata::CodeTableDialog&)>& run) {
    picker_.setRunner(run);
    setup_.run = run;
  }

 private:
  masterdata::CodeTablePicker picker_;  // weighing types, companies, products, the third table
  masterdata::ScreenSetup setup_;       // report codes
};

}  // namespace quiln::reports

#pragma once
// The report screen's dialog "ส่วนการจัดทำรายงาน": fields bound to the selection of a ReportScreen,
// the meter on nActual and the printing, OK and cancel buttons. No rule lives here.
#include <QDialog>
#include <functional>

class QLineEdit;
class QProgressBar;
class QListWidget;

namespace quiln::rdd {
class WorkArea;
}
namespace quiln::platform {
class PrintDevice;
}

namespace quiln::reports {

class ReportScreen;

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

// A plain list of a code table's codes and names, for the code fields until the code-table
// screens serve in lookup mode. Closing it in any way leaves the area on the highlighted record.
void pickFromList(QWidget* parent, const QString& title, rdd::WorkArea& area);

}  // namespace quiln::reports

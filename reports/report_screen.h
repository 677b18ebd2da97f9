#pragma once
// The report screen's logic (REPORT): opens the tables, holds the selection, checks the code fields
// (CDPOPUP) and runs the chosen report. The dialog in reports/ui binds its fields to the selection
// and forwards its buttons here.
#include <functional>
#include <memory>
#include <string>

#include "reports/report_run.h"
#include "reports/selection.h"

namespace quiln::core {
class ProgramSession;
struct Settings;
struct CurrentUser;
}  // namespace quiln::core
namespace quiln::platform {
class PrintDevice;
}
namespace quiln::rdd {
class WorkArea;
}

namespace quiln::reports {

// The code list a code field opens when its code is not in its table: the table's code-table
// screen in lookup mode. The area stands on the record
// to show first; when the list closes, it stands on the record chosen (or highlighted).
class CodeList {
 public:
  virtual ~CodeList() = default;
  // table: 1 Cartype, 2 Company, 3 Product, 4 Subcon, 5 RepList.
  virtual void pick(int table, rdd::WorkArea& area) = 0;
};

class ReportScreen {
 public:
  ReportScreen(core::ProgramSession& session, core::Settings& settings, core::CurrentUser& user,
               platform::PrintDevice& device, CodeList& codes);
  ~ReportScreen();
  ReportScreen(const ReportScreen&) = delete;
  ReportScreen& operator=(const ReportScreen&) = delete;

  // Closes every table, opens the screen's tables and sets the selection to its initial values.
  // False (after the message) when a table cannot be opened.
  bool open();
  // Releases the selection and closes every table.
  void close();

  ReportSelection& selection() { return selection_; }
  // The variable a CDPOPUP table number checks for a field, by name ("cTypBeg" ...).
  std::string* variable(const std::string& name);

  // CDPOPUP(nTable, cVarName): a code the table does not hold (the whole value, trailing blanks
  // included) opens the code list, and the code it closes on replaces the value. Always true.
  bool CDPOPUP(int table, const std::string& variableName);

  // OK: the report field's check (CDPOPUP), then the report of the RepList record, with the
  // selection.
  RunOutcome ok();
  // Save as Excel: the same check, then the columnar report of the RepList record into path (an
  // .xlsx file). A layout report has no Excel form, and a file that cannot be written is named:
  // each says so in a message, and nothing is printed.
  RunOutcome saveExcel(const std::string& path);
  // Called when the meter moves (nActual).
  std::function<void()> meterMoved;

 private:
  core::ProgramSession& session_;
  core::Settings& settings_;
  core::CurrentUser& user_;
  platform::PrintDevice& device_;
  CodeList& codes_;
  ReportSelection selection_;
  std::unique_ptr<SelectionBinding> binding_;
};

}  // namespace quiln::reports

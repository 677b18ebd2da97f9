#pragma once
// The report runs started by the report screen's OK button (and by quiln-admin report): the
// columnar report of a definition (REPSTART) and the layout report (REPSTART2), for the RepList
// record on which RepList stands and the ranges of the selection.
#include <optional>
#include <vector>

#include "reports/columnar_report.h"
#include "reports/work_table.h"

namespace quiln::core {
struct Settings;
}
namespace quiln::platform {
class PrintDevice;
}

namespace quiln::reports {

enum class RunOutcome {
  Printed,     // the job ended with its pages
  NotPrinted,  // the job ended without output: the preview closed unprinted, or its file not written
  NoData,      // a layout report without lines: the message, no pages
  Stopped,     // a message said why nothing was printed (file missing, busy, incomplete, no printer)
};

// A page to lay the report out on, in inches (portrait), in place of the printable page the print
// job's canvas reports; 0: the canvas's.
struct PaperSize {
  double width = 0;
  double height = 0;
};

// A columnar report as printed, for the files a spreadsheet reads.
struct PrintedColumn {
  QString title;
  std::string picture;
  bool pictureForNumbersOnly = false;
  bool total = false;
  int widthChars = 10;
};
struct PrintedReport {
  QStringList titles;  // the title lines
  std::vector<PrintedColumn> columns;
  std::vector<PrintedLine> lines;
};

struct RunOptions {
  platform::PrintDevice* device = nullptr;  // null: nothing drawn (the spreadsheet files)
  PaperSize paper;
  PrintedReport* printed = nullptr;  // columnar reports: what was printed
};

RunOutcome REPSTART(ReportContext& ctx, const core::Settings& settings, const RunOptions& options);
RunOutcome REPSTART2(ReportContext& ctx, const core::Settings& settings, const RunOptions& options);

// The run the report screen's OK button starts: a layout report for a RepList code beginning with
// "D", a columnar report otherwise.
RunOutcome runReport(ReportContext& ctx, const core::Settings& settings, const RunOptions& options);

// The RepList record's code and name (TIS-620, trailing blanks kept); empty when RepList stands on
// no record.
std::string currentReportCode(ReportContext& ctx);

}  // namespace quiln::reports

#pragma once
// The report runs started by the report screen's OK button (and by quiln-admin report): the
// columnar report of a definition (REPSTART) and the layout report (REPSTART2), for the RepList
// record on which RepList stands and the ranges of the selection.
#include <optional>
#include <vector>

#include "reports/columnar_report.h"
#include "reports/work_table.h"

namespace quiln::app {
struct Settings;
}
namespace quiln::platform {
class PrintDevice;
}

namespace quiln::reports {

enum class RunOutcome {
  Printed,  // the job ended with its pages
  NoData,   // a layout report without lines: the message, no pages
  Stopped,  // a message said why nothing was printed (file missing, busy, incomplete, no printer)
};

// A page to lay the report out on, in inches (portrait), in place of the printable page the print
// job's canvas reports; 0: the canvas's.
struct PaperSize {
  double width = 0;
  double height = 0;
};

struct RunOptions {
  platform::PrintDevice* device = nullptr;  // null: nothing drawn (the CSV output)
  PaperSize paper;
  std::vector<PrintedLine>* printedLines = nullptr;  // columnar reports: the lines as printed
};

RunOutcome REPSTART(ReportContext& ctx, const app::Settings& settings, const RunOptions& options);
RunOutcome REPSTART2(ReportContext& ctx, const app::Settings& settings, const RunOptions& options);

// The run the report screen's OK button starts: a layout report for a RepList code beginning with
// "D", a columnar report otherwise.
RunOutcome runReport(ReportContext& ctx, const app::Settings& settings, const RunOptions& options);

// The RepList record's code and name (TIS-620, trailing blanks kept); empty when RepList stands on
// no record.
std::string currentReportCode(ReportContext& ctx);

// Columnar report lines as CSV (UTF-8, CR LF): one line per printed detail or summary line.
std::string csvOf(const std::vector<PrintedLine>& lines);

}  // namespace quiln::reports

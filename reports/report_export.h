#pragma once
// A columnar report as a file a spreadsheet opens: the printed lines as rows, numbers as numbers.
//
// Rows: a header row of the column titles, then every detail line (or summary line), group total
// and grand total, in the order printed; group headings, blank lines and the running totals at
// the page feet are left out. Two columns come first:
//   "กลุ่ม" (group): the group's heading (detailed reports) or label (summary reports) on each of
//                   its rows, its total row included;
//   "ยอดรวม" (total): empty on detail and summary rows; the footer label on a group's total row,
//                   the grand total label on the last row. Filtering it on "empty" leaves the data.
// Numbers are plain, rounded to the decimals of the column's picture; dates are ISO dates, and so
// is text printed as a DD/MM/YYYY date (DTOC(DATE) in a definition); other text whole, as the
// column's picture formats it, however narrow the column.
#include <string>

#include "reports/report_run.h"

namespace quiln::reports {

// UTF-8 with a byte order mark (a spreadsheet on Windows then reads the Thai text), CR LF.
std::string csvOf(const PrintedReport& report);

}  // namespace quiln::reports

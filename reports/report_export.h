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
// Numbers are numbers (in the CSV rounded to the decimals of the column's picture as printed; in
// Excel as computed, the picture's format rounding them for the eye); dates are dates, and so is
// text printed as a DD/MM/YYYY date (DTOC(DATE) in a definition); other text whole, as the
// column's picture formats it, however narrow the column.
#include <string>

#include "reports/report_run.h"

namespace quiln::reports {

// CSV: UTF-8 with a byte order mark (a spreadsheet on Windows then reads the Thai text), CR LF,
// numbers plain (no separators), dates ISO (YYYY-MM-DD).
std::string csvOf(const PrintedReport& report);

// Excel (XLSX), one sheet: the report's title lines above, the header row (frozen, with filters),
// numbers in the format of the column's picture, dates as dates, total rows in bold with their
// values. False, with the reason in error (English), when the file cannot be written.
bool writeXlsx(const PrintedReport& report, const std::string& path, std::string& error);

}  // namespace quiln::reports

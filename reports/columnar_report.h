#pragma once
// The columnar report generator: titles, column titles, detail lines, groups with headings and
// footers, running totals at the foot of every page, grand totals, and summary reports of one line
// per group, drawn on a print device's canvas. Columnar reports and the audit report use it.
//
// Sizes: fonts are given in points (Windows logical heights: negative is the character height) and
// converted to device dots; column widths in characters of the data font (as wide as its digits);
// margins in inches. The page is the canvas's printable page; a report whose columns do not fit
// across it in portrait is laid out in landscape (the canvas gets a user paper size wider than
// high), and one too wide for that too is drawn smaller to fit. Rules between columns stop short of
// the labels that run across them.
//
// A cell of a detail line, and a total, stays inside its column: text is cut at the column's edge,
// a number too wide for it shows as "*" (a cut number would read as another one). A label in the
// first column (a summary line's, a group's heading, a total line's) runs across the empty columns
// beside it and is cut at the first that holds something.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/print_device.h"
#include "runtime/expr/value.h"

namespace quiln::reports {

struct ColumnarColumn {
  QString title;
  std::function<expr::Value()> data;  // the value for the current row
  int widthChars = 10;
  std::string picture;  // TRANSFORM picture; empty: the value as it is
  bool pictureForNumbersOnly = false;  // texts, dates and logicals shown as they are
  platform::Align align = platform::Align::Left;
  bool total = false;   // numbers only
  bool grid = true;     // rules around the column
};

struct ColumnarGroup {
  // The group key of the current row; the group ends when it differs from the previous row's in
  // any way (an empty key, or one that begins like the previous, is a new group too).
  std::function<std::string()> key;
  std::function<QString()> heading;            // empty: no heading line
  std::function<QString(long lines)> footer;   // the label of the group's total line
  bool newPage = false;                        // every group after the first on a new page
};

struct ColumnarOptions {
  QStringList titles;       // centred, the first in the title font, the others in the group font
  QStringList headerLines;  // left, at the top of every page
  std::function<QString(int page)> footerLine;  // left, at the foot of every page
  platform::PrintFont titleFont, groupFont, dataFont;  // heights in points
  platform::PrintPen pen;
  bool summary = false;     // one line per group, no detail lines
  int columnGap = 4;        // device dots between columns
  QString grandTotalLabel;
  QString pageTotalLabel;   // before the running totals at the foot of every page
  double marginLeft = 0.2, marginRight = 0.2, marginTop = 0.2, marginBottom = 0.2;  // inches
  // Inches, portrait; 0: the printable page the canvas reports.
  double paperWidth = 0, paperHeight = 0;
  bool keepLines = true;    // keep the printed lines for lines() (a long report's PDF needs none)
};

// The rows the report runs over: the current row is read through the columns' and the group's
// callbacks.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual bool atEnd() = 0;
  virtual void next() = 0;
  // About how many rows there are (0: not known), for room kept ahead for the printed lines.
  virtual size_t expectedRows() { return 0; }
};

// A cell's value as kept with its printed line: a text, number, date or logical (an array or block
// keeps its type alone). Smaller than the runtime's value, since a long report keeps one per cell.
class PrintedValue {
 public:
  PrintedValue() = default;
  PrintedValue(const expr::Value& v);  // implicit: a line keeps the values its columns gave
  expr::Type type() const { return type_; }
  bool isNil() const { return type_ == expr::Type::Nil; }
  bool isNum() const { return type_ == expr::Type::Num; }
  double number() const { return number_; }
  int decimals() const { return decimals_; }
  text::Date dateValue() const { return date_; }
  // As the runtime's value again (an array or block as nil).
  expr::Value value() const;

 private:
  double number_ = 0;
  std::string text_;
  text::Date date_ = 0;
  expr::Type type_ = expr::Type::Nil;
  bool logical_ = false;
  uint8_t decimals_ = 0;
  uint16_t width_ = 0;
};

// A line as printed, for the files a spreadsheet reads.
struct PrintedLine {
  enum class Kind { Detail, Heading, Summary, GroupTotal, PageTotal, GrandTotal, Blank };
  Kind kind;
  std::vector<QString> cells;  // one per column, as printed (trimmed; cut to the column)
  // The value behind each cell: the column's value on a detail line, the sum on total and summary
  // lines; nil where nothing was computed.
  std::vector<PrintedValue> values;
  // A summary line's group label, a total line's footer or total label; empty otherwise.
  QString label;
};

// A value as a column without a picture shows it (or with picture): texts as they are, numbers in
// their own shape, dates as DD/MM/YYYY, logicals T or F; trimmed.
QString valueText(const expr::Value& v, const std::string& picture = {});

class ColumnarReport {
 public:
  ColumnarReport(ColumnarOptions options, std::vector<ColumnarColumn> columns, std::optional<ColumnarGroup> group);

  // Runs over rows, drawing on canvas (begin and end of every page; the job's end is the caller's).
  // groupStart is called at the start of every group, before its heading, and may write with
  // say() and newLine().
  void run(platform::Canvas& canvas, RowSource& rows, const std::function<void(ColumnarReport&)>& groupStart = {});

  // Writes text into column (1-based) of the current line, which is printed by newLine() or, in a
  // summary report, by the group's total line.
  void say(int column, const QString& text);
  // Prints the current line (an empty one when nothing was written) and starts the next.
  void newLine();

  const std::vector<PrintedLine>& lines() const { return lines_; }
  std::vector<PrintedLine> takeLines() { return std::move(lines_); }
  const std::vector<ColumnarColumn>& columns() const { return columns_; }
  int pages() const { return page_; }
  bool landscape() const { return landscape_; }
  long detailCount() const { return details_; }

 private:
  struct Geometry;
  void layOut();
  void ensureRoom(int height);
  void startPage();
  void finishPage();
  // Draws the line at the current position and keeps it; labelInFirst: a label in the first
  // column starts at its left edge (and runs across the columns beside it).
  void printLine(PrintedLine line, const platform::PrintFont& font, bool labelInFirst = false);
  // Draws the cells of line at y (the running totals at the page foot, and every other line).
  void drawCells(PrintedLine& line, int y, const platform::PrintFont& font, bool labelInFirst);
  void rule(bool totalledOnly);
  PrintedLine totalsLine(PrintedLine::Kind kind, const std::vector<double>& sums, const QString& label) const;
  QString cellText(size_t column, const expr::Value& v) const;
  // The text as it fits the column's box in font (device dots).
  QString fitted(size_t column, const QString& text, bool number, const platform::PrintFont& font) const;
  // The longest beginning of text no wider than room (device dots) in font.
  QString cut(const QString& text, int room, const platform::PrintFont& font) const;
  platform::PrintFont device(const platform::PrintFont& points) const;
  int lineHeight(const platform::PrintFont& points) const;
  void drawColumnRules();
  // Where text of the column starts (left), ends (right) or is centred.
  int textX(size_t column, platform::Align align) const;

  ColumnarOptions options_;
  std::vector<ColumnarColumn> columns_;
  std::optional<ColumnarGroup> group_;
  platform::Canvas* canvas_ = nullptr;
  // Geometry in device dots.
  int resX_ = 300, resY_ = 300;
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0, pageWidth_ = 0;
  std::vector<int> x_, width_;  // the columns' boxes, padding included
  int pad_ = 0;                   // room inside a box on either side of its text
  double digitWidth_ = 0;         // a digit of the data font as drawn
  platform::PrintFont dataDevice_;  // the data font in device dots
  double scale_ = 1;              // below 1 when the columns are too wide even for landscape
  bool landscape_ = false;
  // Page state.
  int page_ = 0;
  int y_ = 0;
  int bodyTop_ = 0;
  bool pageOpen_ = false;
  // Label lines of the page that run across the columns: the rules between columns leave them out.
  struct Span {
    int top, bottom, right;
  };
  std::vector<Span> spans_;
  std::vector<QString> pending_;
  bool pendingWritten_ = false;
  std::vector<double> groupSums_, grandSums_;
  // The last few texts of each column, by value: dates, codes and names repeat from row to row, and
  // a repeated cell shares its text instead of formatting and storing it again.
  struct RecentText {
    expr::Value value;
    QString text;
  };
  static constexpr size_t kRecentTexts = 4;
  mutable std::vector<std::array<RecentText, kRecentTexts>> recent_;
  mutable std::vector<size_t> recentNext_;
  long details_ = 0;
  std::vector<PrintedLine> lines_;
};

}  // namespace quiln::reports

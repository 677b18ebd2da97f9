/*
 * Turns a printed report into CSV text or an XLSX workbook from one shared stream of rows.
 * forEachRow walks the printed lines, carries the latest heading along as the group and has cellOf
 * give each value a type; csvOf and writeXlsx pass it a callback that writes the row. Column
 * pictures are parsed once before the walk to settle decimals, and the workbook also derives its
 * number formats from them. The row is reused from line to line, so a callback must finish with it
 * or copy it before returning.
 */
#include "reports/report_export.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <map>

#include "runtime/text/date.h"
#include "runtime/text/format.h"
#include "runtime/text/tis620.h"

namespace quiln::reports {

namespace {

using Kind = PrintedLine::Kind;

// ---- The rows both files hold

struct Cell {
  // Tells which of the fields below counts; the others keep their defaults.
  enum class Type { Empty, Text, Number, Date } type = Type::Empty;
  std::string text;  // UTF-8
  double number = 0;  // as computed: the CSV rounds it as printed, Excel's format does
  int decimals = 0;   // the picture's
  text::Date date = text::kEmptyDate;
};

// One output line. cells has an entry for each report column, and the group and mark fill the two
// columns in front of them.
struct Row {
  bool total = false;  // a group's or the grand total
  std::string group, mark;
  std::vector<Cell> cells;
};

// A picture's function letters and template.
struct Picture {
  std::string functions, templ;
  bool hasTemplate = false;
};

// "@Z 9,999.99" splits at the first blank into functions "Z" and template "9,999.99". "@Z" alone
// has no template, and a picture without @ is all template.
Picture parsePicture(const std::string& picture) {
  Picture p;
  if (!picture.empty() && picture[0] == '@') {
    const size_t blank = picture.find(' ');
    p.functions = picture.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    if (blank != std::string::npos) p.templ = picture.substr(blank + 1);
  } else {
    p.templ = picture;
  }
  p.hasTemplate = !p.templ.empty();
  return p;
}

// The decimals a picture shows a number with; -1 when it has no template (the number's own).
int pictureDecimals(const Picture& p) {
  if (!p.hasTemplate) return -1;
  const size_t point = p.templ.find('.');
  if (point == std::string::npos) return 0;
  // Counts the digit places after the first point: "9,999.99" gives 2. Other characters there,
  // such as a closing sign, do not count.
  int n = 0;
  for (size_t i = point + 1; i < p.templ.size(); ++i)
    n += p.templ[i] == '9' || p.templ[i] == '#' || p.templ[i] == '$' || p.templ[i] == '*';
  return n;
}

// A text printed as DD/MM/YYYY that is a real date.
bool looksLikeDate(const std::string& s) {
  // The length test comes first, so the fixed positions read here and below exist.
  if (s.size() != 10 || s[2] != '/' || s[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  // The shape alone is not enough: a text like 99/99/9999 passes the digit test and is left to
  // ctod, whose empty date means no.
  return text::ctod(s) != text::kEmptyDate;
}

// What a column's values need from its picture, worked out once per file rather than per cell.
struct ColumnForm {
  std::string picture;  // as a text, date or logical is shown
  int decimals = -1;    // a number's, from the picture; -1: the number's own
};

// The result has one entry per column in the same order, so forEachRow can use one index for both.
std::vector<ColumnForm> formsOf(const PrintedReport& report) {
  std::vector<ColumnForm> forms;
  // With pictureForNumbersOnly set, neither the picture nor its decimals are taken over: texts are
  // shown without a picture and numbers keep their own decimals.
  for (const PrintedColumn& c : report.columns)
    forms.push_back({c.pictureForNumbersOnly ? std::string() : c.picture,
                     c.pictureForNumbersOnly ? -1 : pictureDecimals(parsePicture(c.picture))});
  return forms;
}

// Nil, an empty date and an empty text all end as Empty. Numbers and dates keep their type; other
// values go through their printed text.
Cell cellOf(const ColumnForm& form, const PrintedValue& v) {
  Cell c;
  switch (v.type()) {
    case expr::Type::Nil: return c;
    case expr::Type::Num:
      c.type = Cell::Type::Number;
      // Only the decimals are noted here. With a picture of two decimals, 2.345 stays 2.345 and
      // the writer rounds or formats it.
      c.decimals = form.decimals < 0 ? v.decimals() : form.decimals;
      c.number = v.number();
      return c;
    case expr::Type::Date:
      if (v.dateValue() == text::kEmptyDate) return c;
      c.type = Cell::Type::Date;
      c.date = v.dateValue();
      return c;
    default: break;
  }
  c.text = valueText(v.value(), form.picture).toStdString();
  if (looksLikeDate(c.text)) {
    c.type = Cell::Type::Date;
    c.date = text::ctod(c.text);
  } else if (!c.text.empty()) {
    c.type = Cell::Type::Text;
  }
  return c;
}

// Calls each(row) for every row of the file in order; one row is made at a time, so a long
// report's rows are never all held beside its lines.
template <class Each>
void forEachRow(const PrintedReport& report, Each each) {
  const size_t n = report.columns.size();
  const std::vector<ColumnForm> forms = formsOf(report);
  // Set by a heading and kept for the detail and group total lines after it, until the next
  // heading.
  std::string group;
  Row row;
  for (const PrintedLine& l : report.lines) {
    if (l.kind == Kind::Heading) {
      group = l.cells.empty() ? std::string() : l.cells[0].trimmed().toStdString();
      continue;
    }
    if (l.kind != Kind::Detail && l.kind != Kind::Summary && l.kind != Kind::GroupTotal && l.kind != Kind::GrandTotal)
      continue;
    const std::string label = l.label.trimmed().toStdString();
    row.total = l.kind == Kind::GroupTotal || l.kind == Kind::GrandTotal;
    // A summary line names its group in its own label, a grand total belongs to none, and the rest
    // take the last heading.
    row.group = l.kind == Kind::Summary ? label : l.kind == Kind::GrandTotal ? std::string() : group;
    row.mark = row.total ? label : std::string();
    // Clears what the previous line left and gives every column a cell, even when the line has
    // fewer values than the report has columns.
    row.cells.assign(n, Cell());
    for (size_t i = 0; i < n && i < l.values.size(); ++i) {
      row.cells[i] = cellOf(forms[i], l.values[i]);
      // What GROUPN wrote into a summary line's other columns.
      if (l.kind == Kind::Summary && i > 0 && l.values[i].isNil() && i < l.cells.size() && !l.cells[i].isEmpty()) {
        // Taken as text whatever it looks like, since only the printed form exists; the column's
        // own value is nil.
        row.cells[i].type = Cell::Type::Text;
        row.cells[i].text = l.cells[i].toStdString();
      }
    }
    each(row);
  }
}

const char* const kGroupTitle = "กลุ่ม";
const char* const kMarkTitle = "ยอดรวม";

// ---- CSV

std::string isoDate(text::Date d) {
  const text::Ymd ymd = text::toYmd(d);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", ymd.year, ymd.month, ymd.day);
  return out;
}

// Quotes a field only if it holds a comma, quote or line break, and doubles quotes inside it: 5"
// pipe becomes "5"" pipe".
void field(std::string& out, const std::string& cell) {
  if (cell.find_first_of(",\"\r\n") == std::string::npos) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csvText(const Cell& c) {
  switch (c.type) {
    case Cell::Type::Number: {
      // STR pads to the width of 40 on the left, so the leading blanks are cut: 12.5 with two
      // decimals gives 12.50.
      const std::string s = text::STR(c.number, 40, c.decimals);
      return s.substr(s.find_first_not_of(' '));
    }
    case Cell::Type::Date: return isoDate(c.date);
    case Cell::Type::Text: return c.text;
    case Cell::Type::Empty: break;
  }
  return {};
}

// ---- XLSX

// The Excel number format of a picture: separators, decimals, blank zeros (@Z), negatives in
// parentheses (@().
std::string excelFormat(const std::string& picture, int decimals) {
  // "@Z 9,999.99" with two decimals gives #,##0.00;-#,##0.00;"" and "@( 999" with none gives
  // 0;(0).
  const Picture p = parsePicture(picture);
  const bool separators = p.templ.find(',') != std::string::npos;
  std::string number = separators ? "#,##0" : "0";
  if (decimals > 0) number += "." + std::string(static_cast<size_t>(decimals), '0');
  const bool parens = p.functions.find('(') != std::string::npos;
  const bool zeroBlank = p.functions.find('Z') != std::string::npos || p.functions.find('z') != std::string::npos;
  std::string format = number;
  // Excel reads the sections as positive, negative, zero. Blank zeros need the third one, so the
  // negative section must be written even when it only adds a minus sign.
  if (parens || zeroBlank) format += ";" + (parens ? "(" + number + ")" : "-" + number);
  if (zeroBlank) format += ";\"\"";
  return format;
}

// Makes each combination of number format, boldness, size and border once and hands out the same
// pointer afterwards. The workbook owns the formats, so the pointers are good only until it is
// closed.
class Formats {
 public:
  explicit Formats(lxw_workbook* book) : book_(book) {}
  lxw_format* get(const std::string& numberFormat, bool bold, int size = 0, bool border = false) {
    // Each property has its own place in the key, so two different combinations cannot share an
    // entry.
    const std::string key = numberFormat + (bold ? "|b" : "|") + std::to_string(size) + (border ? "|u" : "|");
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
    if (bold) format_set_bold(f);
    if (size > 0) format_set_font_size(f, size);
    if (border) format_set_bottom(f, LXW_BORDER_THIN);
    return formats_[key] = f;
  }

 private:
  lxw_workbook* book_;
  std::map<std::string, lxw_format*> formats_;
};

}  // namespace

std::string csvOf(const PrintedReport& report) {
  std::string out = "\xEF\xBB\xBF";
  auto line = [&](const std::string& group, const std::string& mark, const std::vector<std::string>& cells) {
    field(out, group);
    out += ',';
    field(out, mark);
    for (const std::string& c : cells) {
      out += ',';
      field(out, c);
    }
    out += "\r\n";
  };
  // Holds the titles for the header line first, then serves as the buffer for every row. Its size
  // stays the column count, which is also the size of row.cells.
  std::vector<std::string> cells;
  for (const PrintedColumn& c : report.columns) cells.push_back(c.title.trimmed().toStdString());
  line(kGroupTitle, kMarkTitle, cells);
  forEachRow(report, [&](const Row& row) {
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = csvText(row.cells[i]);
    line(row.group, row.mark, cells);
  });
  return out;
}

bool writeXlsx(const PrintedReport& report, const std::string& path, std::string& error) {
  // Rows go out in order, so each is written to the sheet's file as the next begins instead of all
  // of them being held (and sorted) until the workbook closes.
  lxw_workbook_options options{};
  // In this mode a row is out of reach once a later one has begun, so all cells must be written
  // from the top down.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) {
    error = "cannot start the workbook";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Report");
  Formats formats(book);
  const size_t n = report.columns.size();
  lxw_row_t r = 0;
  // The first title is larger than the rest; size 0 leaves the default size.
  for (qsizetype i = 0; i < report.titles.size(); ++i, ++r)
    worksheet_write_string(sheet, r, 0, report.titles[i].toUtf8().constData(), formats.get({}, true, i == 0 ? 14 : 0));
  // Leaves one blank row under the titles: two titles fill rows 0 and 1, and the header goes to
  // row 3.
  if (!report.titles.isEmpty()) ++r;

  // Kept because r moves on with the rows, while the freeze and the filter below need the header's
  // place.
  const lxw_row_t header = r;
  lxw_format* heading = formats.get({}, true, 0, true);
  worksheet_write_string(sheet, r, 0, kGroupTitle, heading);
  worksheet_write_string(sheet, r, 1, kMarkTitle, heading);
  for (size_t i = 0; i < n; ++i)
    worksheet_write_string(sheet, r, static_cast<lxw_col_t>(i + 2), report.columns[i].title.trimmed().toUtf8().constData(),
                           heading);
  worksheet_set_column(sheet, 0, 0, 30, nullptr);
  worksheet_set_column(sheet, 1, 1, 18, nullptr);
  for (size_t i = 0; i < n; ++i)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(i + 2), static_cast<lxw_col_t>(i + 2),
                         report.columns[i].widthChars + 2, nullptr);

  // The format last used in a column, with the two properties that would call for another one.
  struct NumberFormat {
    int decimals = 0;
    bool total = false;
    lxw_format* format = nullptr;
  };
  std::vector<NumberFormat> numberFormats(n);
  lxw_format* dateFormats[2] = {nullptr, nullptr};  // plain, bold: made when first used
  forEachRow(report, [&](const Row& row) {
    // Advances before writing, so after the walk r is the last row written, or still the header if
    // there were no rows.
    ++r;
    // Null means the default format, so plain text cells need none of their own.
    lxw_format* text = row.total ? formats.get({}, true) : nullptr;
    if (!row.group.empty()) worksheet_write_string(sheet, r, 0, row.group.c_str(), text);
    if (!row.mark.empty()) worksheet_write_string(sheet, r, 1, row.mark.c_str(), text);
    for (size_t i = 0; i < n; ++i) {
      const Cell& c = row.cells[i];
      const auto col = static_cast<lxw_col_t>(i + 2);
      switch (c.type) {
        case Cell::Type::Number: {
          // A column's numbers mostly share their decimals: its format is looked up again only
          // when they or the row's boldness change.
          NumberFormat& last = numberFormats[i];
          if (last.format == nullptr || last.decimals != c.decimals || last.total != row.total) {
            const PrintedColumn& pc = report.columns[i];
            last = {c.decimals, row.total,
                    formats.get(excelFormat(pc.pictureForNumbersOnly ? std::string() : pc.picture, c.decimals), row.total)};
          }
          worksheet_write_number(sheet, r, col, c.number, last.format);
          break;
        }
        case Cell::Type::Date: {
          const text::Ymd ymd = text::toYmd(c.date);
          lxw_datetime when{ymd.year, ymd.month, ymd.day, 0, 0, 0};
          // A reference to the slot, so that the format made on first use is kept for later rows.
          lxw_format*& format = dateFormats[row.total ? 1 : 0];
          if (format == nullptr) format = formats.get("dd/mm/yyyy", row.total);
          worksheet_write_datetime(sheet, r, col, &when, format);
          break;
        }
        case Cell::Type::Text: worksheet_write_string(sheet, r, col, c.text.c_str(), text); break;
        case Cell::Type::Empty: break;
      }
    }
  });
  worksheet_freeze_panes(sheet, header + 1, 0);
  // Two leading columns plus n report columns end at index n + 1: with three report columns, 0 to
  // 4.
  worksheet_autofilter(sheet, header, 0, r, static_cast<lxw_col_t>(n + 1));
  // The file is put together here, so a path that cannot be written shows up now. Closing also
  // frees the workbook, the sheet and the formats, whatever the result.
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    error = lxw_strerror(closed);
    return false;
  }
  return true;
}

}  // namespace quiln::reports

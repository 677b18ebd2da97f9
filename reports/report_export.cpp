#include "reports/report_export.h"

#include <cstdio>

#include "runtime/text/date.h"
#include "runtime/text/format.h"
#include "runtime/text/tis620.h"

namespace quiln::reports {

namespace {

using Kind = PrintedLine::Kind;

// The decimals a picture shows a number with; -1 when it has no template (the number's own).
int pictureDecimals(const std::string& picture) {
  std::string templ = picture;
  if (!templ.empty() && templ[0] == '@') {
    const size_t blank = templ.find(' ');
    if (blank == std::string::npos) return -1;
    templ = templ.substr(blank + 1);
  }
  if (templ.empty()) return -1;
  const size_t point = templ.find('.');
  if (point == std::string::npos) return 0;
  int n = 0;
  for (size_t i = point + 1; i < templ.size(); ++i) n += templ[i] == '9' || templ[i] == '#' || templ[i] == '$' || templ[i] == '*';
  return n;
}

std::string isoDate(text::Date d) {
  if (d == text::kEmptyDate) return {};
  const text::Ymd ymd = text::toYmd(d);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", ymd.year, ymd.month, ymd.day);
  return out;
}

// A text printed as DD/MM/YYYY that is a real date.
bool looksLikeDate(const std::string& s) {
  if (s.size() != 10 || s[2] != '/' || s[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return text::ctod(s) != text::kEmptyDate;
}

std::string plainNumber(double value, int decimals) {
  std::string s = text::STR(value, 40, decimals);
  return s.substr(s.find_first_not_of(' '));
}

std::string cellOf(const PrintedColumn& column, const expr::Value& v) {
  switch (v.type()) {
    case expr::Type::Num: {
      const int dec = column.pictureForNumbersOnly ? -1 : pictureDecimals(column.picture);
      return plainNumber(v.number(), dec < 0 ? v.decimals() : dec);
    }
    case expr::Type::Date: return isoDate(v.dateValue());
    case expr::Type::Nil: return {};
    default: break;
  }
  const std::string shown = valueText(v, column.pictureForNumbersOnly ? std::string() : column.picture).toStdString();
  return looksLikeDate(shown) ? isoDate(text::ctod(shown)) : shown;
}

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

}  // namespace

std::string csvOf(const PrintedReport& report) {
  std::string out = "\xEF\xBB\xBF";
  auto row = [&](const std::string& group, const std::string& total, const std::vector<std::string>& cells) {
    field(out, group);
    out += ',';
    field(out, total);
    for (const std::string& c : cells) {
      out += ',';
      field(out, c);
    }
    out += "\r\n";
  };
  const size_t n = report.columns.size();
  std::vector<std::string> cells(n);
  for (size_t i = 0; i < n; ++i) cells[i] = report.columns[i].title.trimmed().toStdString();
  row("กลุ่ม", "ยอดรวม", cells);

  std::string group;
  for (const PrintedLine& l : report.lines) {
    const std::string label = l.label.trimmed().toStdString();
    if (l.kind == Kind::Heading) {
      group = l.cells.empty() ? std::string() : l.cells[0].trimmed().toStdString();
      continue;
    }
    if (l.kind != Kind::Detail && l.kind != Kind::Summary && l.kind != Kind::GroupTotal && l.kind != Kind::GrandTotal)
      continue;
    for (size_t i = 0; i < n; ++i) {
      const expr::Value nil;
      const expr::Value& v = i < l.values.size() ? l.values[i] : nil;
      cells[i] = cellOf(report.columns[i], v);
      // What GROUPN wrote into a summary line's other columns.
      if (l.kind == Kind::Summary && i > 0 && v.isNil() && i < l.cells.size()) cells[i] = l.cells[i].toStdString();
    }
    switch (l.kind) {
      case Kind::Detail: row(group, {}, cells); break;
      case Kind::Summary: row(label, {}, cells); break;
      case Kind::GroupTotal: row(group, label, cells); break;
      default: row({}, label, cells); break;
    }
  }
  return out;
}

}  // namespace quiln::reports

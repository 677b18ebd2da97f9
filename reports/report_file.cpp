#include "reports/report_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "data/access.h"
#include "data/catalogue.h"
#include "runtime/dbf/table.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/casefold.h"

namespace quiln::reports {

namespace {

constexpr size_t kCodeWidth = 200;

std::string upper(const std::string& s) { return text::upper(s); }

// The column number of a CT, CD, CP or CSZ line: 1-20, or 0 when it is anything else.
int columnNumber(const std::string& line) {
  const std::string nn = columns(line, 4, 5);
  double n = readNumber(nn);
  // Text without a number reads as 0 and fails the lower bound. " 7" gives 7, "2x" gives 2 and
  // "21" gives 0.
  if (n < 1 || n > kMaxColumns || n != static_cast<int>(n)) return 0;
  return static_cast<int>(n);
}

}  // namespace

// The end is clipped to the line, so a short line gives what it has: columns("CD201", 4, 5) is
// "01", and columns("CD20", 4, 5) is "0".
std::string columns(const std::string& line, size_t from, size_t to) {
  if (from < 1 || from > line.size() || to < from) return {};
  return line.substr(from - 1, std::min(to, line.size()) - from + 1);
}

double readNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool point = false;
  // The second point ends the number, so "1.2.3" reads as 1.2.
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
    if (text[i] == '.') point = true;
    ++i;
  }
  std::string number = text.substr(start, i - start);
  // A sign or point with no digits counts as 0, the same result as blank text, so callers cannot
  // tell a missing number from a zero.
  if (number.empty() || number == "-" || number == "+" || number == ".") return 0;
  return std::strtod(number.c_str(), nullptr);
}

LoadOutcome loadReportFile(data::TableContext& ctx, const std::string& workFolder, const std::string& user,
                           const std::string& textFile, std::vector<std::string>& lines) {
  // Cleared before the first return, so a Missing or Busy outcome leaves the caller with no lines
  // from an earlier load.
  lines.clear();
  const std::string path = os::locate(textFile);
  if (!os::isReadableFile(path)) return LoadOutcome::Missing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadOutcome::Missing;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const std::string name = workFolder + "R_" + user;
  // A RepPrn still open from an earlier run is closed first, because its file is about to be
  // created again and the alias reused.
  if (rdd::WorkArea* open = ctx.workspace.find("RepPrn")) (void)open->close();
  if (Status s = dbf::Table::create(os::locate(name + ".DBF"), data::templateWorkFields()); !s)
    return LoadOutcome::Busy;
  (void)ctx.workspace.select(0);
  if (!data::NET_USE(ctx, name, true, 5, "RepPrn")) return LoadOutcome::Busy;
  rdd::WorkArea& area = ctx.workspace.current();

  std::istringstream text(all);
  std::string line;
  while (std::getline(text, line)) {
    // The CR goes before the padding; after resize it would sit inside the record and survive the
    // trimming of trailing blanks. Empty lines still become records, which keeps vector positions
    // equal to file line numbers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(kCodeWidth, ' ');
    data::check(area.append(), "APPEND FROM");
    data::check(area.put(0, dbf::Value::character(line)), "APPEND FROM");
  }
  data::check(area.unlockAll(), "APPEND FROM");
  data::check(area.goTop(), "DBGOTOP");
  while (!area.eof()) {
    lines.push_back(text::trimTrailingBlanks(area.get(0).text));
    data::check(area.skip(1), "DBSKIP");
  }
  return LoadOutcome::Loaded;
}

ReportDefinition parseDefinition(const std::vector<std::string>& lines) {
  ReportDefinition def;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i) + 1;
    // The key is compared in upper case, but the value is cut from the line as written, so titles
    // and quoted text keep their case.
    const std::string key = upper(columns(line, 1, 5));
    const std::string value = text::trimTrailingBlanks(columns(line, 7, kCodeWidth));
    // A prefix test, so the two-letter keys match whatever follows them. A line "CTITLE" is
    // therefore taken as a CT line and faulted for column number "TL", while a line matching no
    // key is ignored.
    auto starts = [&](const char* word) { return key.rfind(word, 0) == 0; };
    auto column = [&](const char* kind) -> DefinedColumn* {
      int n = columnNumber(line);
      if (n == 0) {
        def.faults.push_back("line " + std::to_string(number) + ": " + kind + " column number \"" + columns(line, 4, 5) +
                             "\" outside 01-20");
        return nullptr;
      }
      return &def.columns[static_cast<size_t>(n - 1)];
    };
    if (starts("INDEX")) {
      def.index = {value, number};
    } else if (starts("GROUP")) {
      def.group = {value, number};
      def.ghead = {value, number};
      def.gfoot = {"Subtotal", 0};
    } else if (starts("GHEAD")) {
      def.ghead = {value, number};
    } else if (starts("GFOOT")) {
      def.gfoot = {value, number};
    } else if (starts("CONDI")) {
      def.condi = {value, number};
    } else if (starts("HEAD1")) {
      def.head1 = {value, number};
    } else if (starts("HEAD2")) {
      def.head2 = {value, number};
    } else if (starts("CSZ")) {
      // A value without a number reads as 0 and becomes width 1; 250 becomes 200.
      if (DefinedColumn* c = column("CSZ")) c->width = std::clamp(static_cast<int>(readNumber(value)), 1, 200);
    } else if (starts("CT")) {
      if (DefinedColumn* c = column("CT")) {
        c->title = value;
        c->hasTitle = true;
      }
    } else if (starts("CD")) {
      DefinedColumn* c = column("CD");
      if (c == nullptr) continue;
      const char t = line.size() >= 3 ? line[2] : ' ';
      if (t < '1' || t > '3') {
        def.faults.push_back("line " + std::to_string(number) + ": column type \"" + std::string(1, t) +
                             "\" is not 1, 2 or 3");
        continue;
      }
      c->type = t - '0';
      c->data = value;
      c->dataLine = number;
      // The position in the array gives back the column number. CD lines may come in any order: 03
      // followed by 01 leaves the count at 3.
      def.columnCount = std::max(def.columnCount, static_cast<int>(c - def.columns.data()) + 1);
    } else if (starts("CP")) {
      if (DefinedColumn* c = column("CP")) {
        c->picture = value;
        c->pictureGiven = true;
      }
    }
  }
  return def;
}

std::string definitionProblem(const ReportDefinition& def, bool summary) {
  std::vector<std::string> missing;
  if (!def.index.given() || text::trimBlanksBothEnds(def.index.text).empty()) missing.push_back("no INDEX line");
  if (!def.group.given() || text::trimBlanksBothEnds(def.group.text).empty()) missing.push_back("no GROUP line");
  // A summary evaluates the GFOOT text as an expression, so the default label will not do there;
  // other reports print it as plain text.
  if (summary && !def.gfoot.given()) missing.push_back("no GFOOT line after GROUP");
  for (const std::string& f : def.faults) missing.push_back(f);
  if (def.columnCount == 0) missing.push_back("no CD line");
  // Columns above the highest CD number are not looked at, so a stray CT there is no problem. With
  // CD lines for 01 and 03 alone, column 02 is reported as lacking its CD line.
  for (int n = 1; n <= def.columnCount; ++n) {
    const DefinedColumn& c = def.columns[static_cast<size_t>(n - 1)];
    char nn[16];
    std::snprintf(nn, sizeof nn, "%02d", n);
    if (!c.hasTitle) missing.push_back(std::string("no CT line for column ") + nn);
    if (c.type == 0) missing.push_back(std::string("no CD line for column ") + nn);
  }
  std::string text;
  for (const std::string& m : missing) text += (text.empty() ? "" : "; ") + m;
  return text;
}

ReportLayout parseLayout(const std::vector<std::string>& lines) {
  ReportLayout layout;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const char first = lines[i].empty() ? ' ' : text::upperAscii(lines[i][0]);
    if (first == 'I') {
      // The whole line is upper-cased before cutting, so the value is upper case too, unlike the
      // expressions of the section lines below.
      const std::string line = upper(lines[i]);
      const std::string key = text::trimBlanksBothEnds(columns(line, 6, 10));
      const std::string value = text::trimBlanksBothEnds(columns(line, 18, kCodeWidth));
      if (key == "INDEX") layout.index = {value, number};
      else if (key == "GROUP") layout.group = {value, number};
      else if (key == "BLOCK") layout.block = {value, number};
      else if (key == "CONDI") layout.condi = {value, number};
      else if (key == "LEFTM") layout.leftMargin = readNumber(value) / 100;
      continue;
    }
    if (std::string("HGBDESTF").find(first) == std::string::npos) continue;
    const std::string& line = lines[i];
    LayoutLine l;
    l.number = number;
    l.section = first;
    l.type = upper(columns(line, 3, 4));
    l.command = upper(columns(line, 6, 10));
    // Measures are written in hundredths: 150 becomes 1.5.
    l.a = readNumber(columns(line, 12, 16)) / 100;
    l.b = readNumber(columns(line, 18, 22)) / 100;
    l.c = readNumber(columns(line, 24, 28)) / 100;
    // For these types the expression starts at character 18, over the fields b and c were read
    // from, so b and c then hold whatever number its text happens to begin with. For LO it starts
    // at 24 and overlaps c alone.
    if (l.type == "LF" || l.type == "NF" || l.type == "SM" || l.type == "NA")
      l.expression = text::trimBlanksBothEnds(columns(line, 18, kCodeWidth));
    else if (l.type == "LO")
      l.expression = text::trimBlanksBothEnds(columns(line, 24, kCodeWidth));
    layout.lines.push_back(std::move(l));
  }
  return layout;
}

}  // namespace quiln::reports

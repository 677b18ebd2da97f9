/*
 * Reads print templates, whose lines hold commands in fixed columns, and draws them on a canvas.
 * The splitter cuts file bytes into lines of limited width; loadTemplate puts them into a work
 * table per user, and workTableLines reads such a table back. The interpreter takes a list of
 * lines and runs them one by one, evaluating their expressions in the shared environment. Its
 * positions, line slots and sums depend on variables that RunVariables defines, so that object
 * must exist, with setDevice called, before drawing starts and until it ends.
 */
#include "printing/template.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "data/access.h"
#include "data/catalogue.h"
#include "platform/text/tis620_text.h"
#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/number.h"

namespace quiln::printing {
namespace {

constexpr const char* kDocumentTitle = "  ส่วนการพิมพ์เอกสาร";

// Folds ASCII letters only, so Thai bytes above 0x7F stay as they are whatever the locale.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Columns counted from 1, as the layouts name them; past the end of the line reads as blank.
std::string_view columns(const std::string& line, int from, int to) {
  // A from below 1 wraps to a huge start and also reads as blank. For "ABCDE", columns 2 to 9 give
  // "BCDE", since substr stops at the end of the line.
  const size_t start = static_cast<size_t>(from - 1);
  if (start >= line.size()) return {};
  return std::string_view(line).substr(start, static_cast<size_t>(to - from + 1));
}

constexpr std::streamsize kRawLimit = 64 * 1024 * 1024;

// Two NaN values count as equal here, though == says otherwise; an unchanged NaN in cLineMax would
// else look like a change.
bool sameValue(const expr::Value& a, const expr::Value& b) {
  if (a.typeLetter() != b.typeLetter()) return false;
  if (a.isNum()) return a.number() == b.number() || (std::isnan(a.number()) && std::isnan(b.number()));
  return expr::valueForReport(a) == expr::valueForReport(b);
}

}  // namespace

// Pieces may be cut anywhere, even between a CR and its LF, because the unfinished line is carried
// over in line_, length_ and last_. Returns false once the end mark 0x1A has been met, and what
// follows the mark is ignored.
bool TemplateLineSplitter::feed(std::string_view piece) {
  if (ended_) return false;
  const size_t eof = piece.find('\x1A');
  if (eof != std::string_view::npos) piece = piece.substr(0, eof);
  while (!piece.empty()) {
    const size_t end = piece.find('\n');
    const std::string_view part = piece.substr(0, end);
    if (!part.empty()) {
      // Storage stops one byte past the template width, so a huge line costs no more memory.
      // length_ and last_ go on following the real line, which endLine needs to recognise a CR
      // beyond the stored part.
      if (line_.size() <= static_cast<size_t>(kTemplateWidth))
        line_.append(part.substr(0, kTemplateWidth + 1 - line_.size()));
      length_ += part.size();
      last_ = part.back();
    }
    if (end == std::string_view::npos) break;
    endLine();
    piece.remove_prefix(end + 1);
  }
  if (eof != std::string_view::npos) {
    finish();
    return false;
  }
  return true;
}

// Emits a last line that has no line end. Nothing is added for an empty rest, so "A\nB" and
// "A\nB\n" both give two lines.
void TemplateLineSplitter::finish() {
  if (ended_) return;
  if (length_ > 0) endLine();
  ended_ = true;
}

void TemplateLineSplitter::endLine() {
  // A CR ending the line belongs to its line end, however long the line was.
  const size_t kept = length_ > 0 && last_ == '\r' ? length_ - 1 : length_;
  // For "AB\r" length_ is 3 and kept is 2, which leaves "AB". A longer line is cut to the template
  // width.
  line_.resize(std::min({kept, line_.size(), static_cast<size_t>(kTemplateWidth)}));
  lines.push_back(std::move(line_));
  // A moved-from string has no guaranteed content, so it is cleared before the next line is
  // collected.
  line_.clear();
  length_ = 0;
  last_ = 0;
}

std::vector<std::string> templateLines(std::string_view fileText) {
  TemplateLineSplitter split;
  split.feed(fileText);
  split.finish();
  return std::move(split.lines);
}

// Always throws. A lineNo of 0 means that the fault concerns the file as a whole, and the message
// then names no line.
void templateFault(expr::GenCode gen, int subCode, const std::string& what, const std::string& file,
                   size_t lineNo, const std::string& operation, std::vector<expr::Value> args) {
  const std::string where = lineNo > 0 ? file + ", line " + std::to_string(lineNo) : file;
  throw expr::RuntimeError(gen, subCode, operation, std::move(args), "PRINT",
                           what + " (" + where + ")");
}

// A file that cannot be opened or read gives nullopt, while one over the limits throws. The limits
// are checked after each piece, so an enormous file is given up early.
std::optional<std::vector<std::string>> readTemplateFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  TemplateLineSplitter split;
  std::string piece(64 * 1024, '\0');
  size_t read = 0;
  auto tooLong = [&] {
    templateFault(expr::GenCode::Limit, 1,
                  "Template longer than " + std::to_string(kMaxTemplateLines) + " lines or " +
                      std::to_string(kMaxTemplateBytes / 1024) + " KB",
                  path, std::min(split.lines.size(), kMaxTemplateLines) + 1);
  };
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last, short read sets the stream's fail state but still delivers bytes, so the count
    // decides and not the stream.
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    read += got;
    const bool more = split.feed(std::string_view(piece).substr(0, got));
    if (split.lines.size() > kMaxTemplateLines) tooLong();
    // Comes before the size check, so bytes after an end mark in this piece do not make the
    // template too long.
    if (!more) break;
    if (read > kMaxTemplateBytes) tooLong();
  }
  if (in.bad()) return std::nullopt;
  split.finish();
  // finish may have added one more line, so the count is checked again.
  if (split.lines.size() > kMaxTemplateLines) tooLong();
  return std::move(split.lines);
}

// The template is read completely before the alias is closed or the table touched, so a missing or
// overlong file leaves both as they were. Later failures return false with the work table possibly
// replaced or partly filled. On success the table stays open under alias, at its first record.
bool loadTemplate(data::TableContext& ctx, const std::string& workFolder, const std::string& user,
                  const std::string& file, const std::string& alias, double seconds) {
  if (!os::isReadableFile(os::locate(file))) return false;
  const std::optional<std::vector<std::string>> lines = readTemplateFile(os::locate(file));
  if (!lines) return false;
  const std::string table = os::locate(workFolder + "P_" + text::trimBlanksBothEnds(user) + ".DBF");
  rdd::WorkArea* existing = ctx.workspace.find(alias);
  if (existing) (void)existing->close();
  if (!ctx.workspace.select(0).ok()) return false;
  // Another workstation under the same user may be printing from this table: it is replaced only
  // once an exclusive open shows it free, so that run is not cut short.
  if (os::isReadableFile(table)) {
    if (!data::NET_USE(ctx, table, true, seconds, alias)) return false;
    (void)ctx.workspace.current().close();
  }
  if (!dbf::Table::create(table, data::templateWorkFields()).ok()) return false;
  if (!data::NET_USE(ctx, table, true, seconds, alias)) return false;
  rdd::WorkArea& area = ctx.workspace.current();
  // Rows found after the exclusive open are removed, so that the first record is the template's
  // first line.
  if (area.recordCount().ok() && *area.recordCount() > 0 && !area.zap().ok()) return false;
  for (const std::string& line : *lines) {
    if (!area.append().ok()) return false;
    if (!area.put(0, rdd::KeyValue::character(line)).ok()) return false;
  }
  if (!area.commit().ok()) return false;
  return area.goTop().ok();
}

// An unused area gives an empty list, and a failed skip ends the list with the lines read so far.
// The area is moved back to its top afterwards.
std::vector<std::string> workTableLines(data::TableContext& ctx) {
  std::vector<std::string> lines;
  rdd::WorkArea& area = ctx.workspace.current();
  if (!area.used() || !area.goTop().ok()) return lines;
  while (!area.eof()) {
    lines.push_back(area.get(0).text);
    if (!area.skip(1).ok()) break;
  }
  (void)area.goTop();
  return lines;
}

TemplateInterpreter::TemplateInterpreter(expr::Environment& env, platform::Canvas& canvas,
                                         const TicketStyle& style, std::vector<std::string> lines,
                                         std::string file, std::string folder)
    : env_(env),
      canvas_(canvas),
      style_(style),
      lines_(std::move(lines)),
      file_(std::move(file)),
      folder_(std::move(folder)) {}

// section must be an upper-case letter, as only the line's own letter is folded. Skipped lines
// still count, so i + 1 is the line number in the template that error messages name.
void TemplateInterpreter::drawSection(char section) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (line.empty() || upper(line.substr(0, 1))[0] != section) continue;
    drawLine(line, i + 1, true, section);
  }
}

// Section 0 matches none of the section letters, so the slot handling and DTMAX do not apply to
// these lines.
void TemplateInterpreter::drawLines() {
  for (size_t i = 0; i < lines_.size(); ++i) drawLine(lines_[i], i + 1, false, 0);
}

// Works in a fixed order: positions, then the expression, then the command. Evaluation comes
// before the command is fully checked, so an expression's side effects happen even when nothing is
// drawn. Unknown commands are ignored.
void TemplateInterpreter::drawLine(const std::string& code, size_t lineNo, bool sectioned,
                                   char section) {
  // The line layout is the sectioned one moved two columns left.
  const int shift = sectioned ? 0 : 2;
  // Callers give the sectioned column numbers: col(3, 7) reads columns 1 to 5 of a line without
  // sections.
  auto col = [&](int from, int to) { return columns(code, from - shift, to - shift); };
  const std::string command = upper(col(3, 7));
  const double dpiV = env_.get("nVGraph").number();
  const double dpiH = env_.get("nHGraph").number();
  auto dots = [](std::string_view field, double dpi) {
    // Fields count hundredths of an inch, cut to whole dots: 50 at 203 dpi is 101.5 and gives 101.
    return static_cast<int>(std::trunc(text::VAL(field) * dpi / 100.0));
  };
  int row = dots(col(9, 13), dpiV);
  int column = dots(col(15, 19), dpiH);
  const int row2 = dots(col(21, 25), dpiV);
  const int column2 = dots(col(27, 31), dpiH);
  // Slot 1 lies on the line's own row and each further slot adds cLineFeed dots: with a feed of
  // 40, slot 3 is 80 dots lower.
  auto slotRow = [&](double slot) {
    // Kept within int: the variables may hold any number, an overflow's infinity or NaN too.
    const double offset = (slot - 1) * env_.get("cLineFeed").number();
    return row + (std::isnan(offset) ? 0 : static_cast<int>(std::fmin(std::fmax(offset, -1e8), 1e8)));
  };
  // Set before the expression is evaluated, so an expression that changes cLineNo does not move
  // its own line.
  if (section == 'D') row = slotRow(env_.get("cLineNo").number());

  const bool evaluates = command.starts_with("FONT") || command.starts_with("SAY") ||
                         command.starts_with("SUM");
  expr::Value value = expr::Value::str("");
  if (evaluates) {
    const std::string expression = text::trimTrailingBlanks(col(21, 200));
    if (!text::trimBlanksBothEnds(expression).empty()) {
      if (selectWorkTable) selectWorkTable();
      // A document's page holds cLineMax lines: the run names the line that last set it when a
      // page can take none.
      const bool paged = sectioned && env_.has("cLineMax");
      const expr::Value lineMax = paged ? env_.get("cLineMax") : expr::Value();
      try {
        value = env_.evaluate(expression);
      } catch (const expr::RuntimeError& e) {
        // Keeps the codes, operation and arguments of the original error and only adds the place
        // in the template to its description.
        throw expr::RuntimeError(e.genCode(), e.subCode(), e.operation(), e.args(), e.subsystem(),
                                 e.description() + " (" + file_ + ", line " +
                                     std::to_string(lineNo) + ")");
      }
      if (paged && !sameValue(env_.get("cLineMax"), lineMax)) lineMaxLine_ = lineNo;
      if (evaluated) evaluated(lineNo);
    }
  }
  if (section == 'I' && value.isChar() && !text::trimBlanksBothEnds(value.string()).empty()) {
    const double slot = env_.get("cLineNo").number() + 1;
    env_.set("cLineNo", expr::Value::integer(slot));
    row = slotRow(slot);
  }

  // Trailing blanks go before the text is measured, as they would shift text that is aligned to
  // its end or centre.
  auto requireText = [&]() -> std::string {
    if (!value.isChar())
      throw expr::RuntimeError(expr::GenCode::Arg, 1009, command, {value}, "BASE",
                               std::string("Argument error (") + file_ + ", line " +
                                   std::to_string(lineNo) + ")");
    return text::trimTrailingBlanks(value.string());
  };
  // An absolute name is used as it stands and any other is looked up in folder_. A blank field
  // gives an empty path, not the folder itself.
  auto fileName = [&](std::string_view field) {
    const std::string name = text::trimBlanksBothEnds(field);
    if (name.empty()) return std::string();
    const std::string native = os::nativePath(name);
    if (!native.empty() && native[0] == '/') return os::locate(name);
    return os::locate(folder_ + name);
  };

  const char digit = command.size() >= 5 ? command[4] : ' ';
  // The fifth character picks the font, '1' to '3' becoming 0 to 2. Anything else gives -1, which
  // keeps it from indexing the style's fonts.
  const int which = digit >= '1' && digit <= '3' ? digit - '1' : -1;
  if (command.starts_with("SAY") || command.starts_with("FONT")) {
    const bool draws = (command.starts_with("SAYR") || command.starts_with("SAYL") ||
                        command.starts_with("SAYC") || command.starts_with("FONT")) &&
                       which >= 0;
    if (!draws) return;
    const std::string text = requireText();
    const QString shown = platform::fromTis620(text);
    const platform::PrintFont& font = style_.fonts[static_cast<size_t>(which)];
    int x = column;
    // SAYL ends the text at the column, SAYC centres it there, and SAYR and FONT start it there.
    // With column 100 and a width of 120, SAYL would start at -20 and is held at 0, while SAYC
    // starts at 40.
    if (command.starts_with("SAYL")) x = std::max(0, column - canvas_.textWidth(shown, font));
    if (command.starts_with("SAYC")) x = std::max(0, column - canvas_.textWidth(shown, font) / 2);
    if (!shown.isEmpty()) canvas_.text(x, row, shown, font, platform::Align::Left);
    return;
  }
  if (command.starts_with("SUM")) {
    // "SUM1" and "SUM01" name the same sum. Checking for digits first keeps std::stoi from
    // throwing.
    const std::string digits = text::trimBlanksBothEnds(command.substr(3));
    int n = 0;
    bool valid = !digits.empty() && digits.size() <= 2;
    for (char c : digits) valid = valid && c >= '0' && c <= '9';
    if (valid) n = std::stoi(digits);
    if (n < 1 || n > 40) {
      if (message) message("ค่าตัวแปรต้องอยู่ระหว่าง SUM01 - SUM40", kDocumentTitle);
      return;
    }
    if (!value.isNum())
      throw expr::RuntimeError(expr::GenCode::Arg, 1081, "+", {value}, "BASE",
                               std::string("Argument error (") + file_ + ", line " +
                                   std::to_string(lineNo) + ")");
    expr::Value sums = env_.get("pSum");
    if (!sums.isArray() || sums.items().size() < static_cast<size_t>(n))
      throw expr::RuntimeError(expr::GenCode::Bound, 1132, "array access", {}, "BASE",
                               std::string("Bound error (") + file_ + ", line " +
                                   std::to_string(lineNo) + ")");
    // The element is changed in place and pSum is not set again, so this relies on env_.get
    // handing out the shared array and not a copy.
    expr::Value& slot = sums.items()[static_cast<size_t>(n - 1)];
    // An element that is no number counts as 0. The sum keeps the larger number of decimals: 1.5
    // plus 2.25 is stored with two.
    const double before = slot.isNum() ? slot.number() : 0;
    slot = expr::Value::num(before + value.number(), 0,
                            std::max(slot.isNum() ? slot.decimals() : 0, value.decimals()));
    return;
  }
  if (command == "LINE1" || command == "LINE2" || command == "LINE3") {
    canvas_.line(column, row, column2, row2, style_.pens[static_cast<size_t>(command[4] - '1')]);
    return;
  }
  if (command == "IMAGE") {
    std::string path = fileName(col(33, 200));
    // The file on disk goes before the built-in picture of the same name; if neither is readable,
    // nothing is drawn.
    if (!os::isReadableFile(path)) {
      const std::string resource = ":/pictures/" + text::trimBlanksBothEnds(col(33, 200));
      path = os::isReadableFile(resource) ? resource : std::string();
    }
    if (!path.empty()) canvas_.bitmap(column, row, column2, row2, path);
    return;
  }
  if (command == "WMFIM") {
    const std::string path = fileName(col(9, 200));
    if (os::isReadableFile(path)) canvas_.metafile(0, 0, 0, 0, path);
    return;
  }
  if (command == "RAWIM") {
    const std::string path = fileName(col(9, 200));
    std::ifstream in(path, std::ios::binary);
    if (os::isReadableFile(path) && in) {
      const qint64 size = std::min<qint64>(QFileInfo(QString::fromStdString(path)).size(), kRawLimit);
      std::string bytes(static_cast<size_t>(size), '\0');
      in.read(bytes.data(), size);
      // The file may have become shorter since its size was taken, so the buffer is cut to the
      // bytes really read.
      bytes.resize(static_cast<size_t>(in.gcount()));
      canvas_.raw(bytes);
    }
    return;
  }
  if (command == "PSIZE" && sectioned) {
    // The two position fields serve as paper sizes here, already converted to dots.
    canvas_.setUserPaper(row, column);
    return;
  }
  if (command == "DTMAX" && section == 'H') {
    // Turns the dots back into the number written in the field: 8 at 203 dpi became 16 dots, which
    // gives 7.88 and rounds to 8. A resolution of 0 makes this NaN, which the negated comparison
    // below also refuses.
    const double lines = std::round(row * 100.0 / dpiV);
    // Fewer than one line a page would start pages for ever.
    if (!(lines >= 1))
      templateFault(expr::GenCode::Bound, 2, "No ticket line fits a page", file_, lineNo, "DTMAX",
                    {expr::Value::integer(std::isfinite(lines) ? lines : 0)});
    env_.set("cLineMax", expr::Value::integer(lines));
    env_.set("cLineFeed", expr::Value::integer(column));
    lineMaxLine_ = lineNo;
    return;
  }
}

// The variables start at 0, so until setDevice has run, every position works out as 0.
RunVariables::RunVariables(expr::Environment& env, bool document) : env_(env), document_(document) {
  env_.define("nVGraph", expr::Value::integer(0));
  env_.define("nHGraph", expr::Value::integer(0));
  // The 40 elements match the range SUM accepts, 1 to 40.
  expr::Value sums = expr::Value::newArray(40);
  for (auto& v : sums.items()) v = expr::Value::integer(0);
  env_.define("pSum", sums);
  if (document_)
    for (const char* name : {"cLineNo", "cLineMax", "cLineFeed", "nI", "nPage", "nV"})
      env_.define(name, expr::Value::integer(0));
}

// Removes exactly the names the constructor defined, also when an error ends the run; the two
// lists must be kept alike.
RunVariables::~RunVariables() {
  for (const char* name : {"nVGraph", "nHGraph", "pSum"}) env_.remove(name);
  if (document_)
    for (const char* name : {"cLineNo", "cLineMax", "cLineFeed", "nI", "nPage", "nV"})
      env_.remove(name);
}

// A document starts with 8 lines a page and a feed of a fifth of an inch, 120 dots at 600 dpi. A
// DTMAX line in the H section replaces both, so calling this after that section would undo it.
void RunVariables::setDevice(const platform::Canvas& canvas) {
  setNumber("nVGraph", canvas.resolutionY());
  setNumber("nHGraph", canvas.resolutionX());
  if (document_) {
    setNumber("cLineMax", 8);
    setNumber("cLineFeed", std::trunc(0.2 * canvas.resolutionY()));
  }
}

// Expressions share these variables and may leave another type in them, which reads as 0 here.
double RunVariables::number(const char* name) const {
  const expr::Value v = env_.get(name);
  return v.isNum() ? v.number() : 0;
}

void RunVariables::setNumber(const char* name, double value) {
  env_.set(name, expr::Value::integer(value));
}

}  // namespace quiln::printing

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
#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/number.h"
#include "runtime/text/tis620.h"

namespace quiln::printing {
namespace {

constexpr const char* kDocumentTitle = "  ส่วนการพิมพ์เอกสาร";

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string trimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

std::string trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && s[begin] == ' ') ++begin;
  return trimRight(s.substr(begin));
}

// Columns counted from 1, as the layouts name them; past the end of the line reads as blank.
std::string_view columns(const std::string& line, int from, int to) {
  const size_t start = static_cast<size_t>(from - 1);
  if (start >= line.size()) return {};
  return std::string_view(line).substr(start, static_cast<size_t>(to - from + 1));
}

QString toQt(std::string_view tis620) {
  const std::string utf8 = text::tis620ToUtf8(tis620);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

constexpr std::streamsize kRawLimit = 64 * 1024 * 1024;

}  // namespace

std::vector<std::string> templateLines(std::string_view fileText) {
  const size_t eof = fileText.find('\x1A');
  if (eof != std::string_view::npos) fileText = fileText.substr(0, eof);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < fileText.size()) {
    size_t end = fileText.find('\n', at);
    const size_t next = end == std::string_view::npos ? fileText.size() : end + 1;
    if (end == std::string_view::npos) end = fileText.size();
    std::string_view line = fileText.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kTemplateWidth));
    at = next;
  }
  return lines;
}

bool loadTemplate(data::TableContext& ctx, const std::string& workFolder, const std::string& user,
                  const std::string& file, const std::string& alias, double seconds) {
  if (!os::isReadableFile(os::locate(file))) return false;
  std::ifstream in(os::locate(file), std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string table = os::locate(workFolder + "P_" + trim(user) + ".DBF");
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
  if (area.recordCount().ok() && *area.recordCount() > 0 && !area.zap().ok()) return false;
  for (const std::string& line : templateLines(text)) {
    if (!area.append().ok()) return false;
    if (!area.put(0, rdd::KeyValue::character(line)).ok()) return false;
  }
  if (!area.commit().ok()) return false;
  return area.goTop().ok();
}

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

void TemplateInterpreter::drawSection(char section) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (line.empty() || upper(line.substr(0, 1))[0] != section) continue;
    drawLine(line, i + 1, true, section);
  }
}

void TemplateInterpreter::drawLines() {
  for (size_t i = 0; i < lines_.size(); ++i) drawLine(lines_[i], i + 1, false, 0);
}

void TemplateInterpreter::drawLine(const std::string& code, size_t lineNo, bool sectioned,
                                   char section) {
  // The line layout is the sectioned one moved two columns left.
  const int shift = sectioned ? 0 : 2;
  auto col = [&](int from, int to) { return columns(code, from - shift, to - shift); };
  const std::string command = upper(col(3, 7));
  const double dpiV = env_.get("nVGraph").number();
  const double dpiH = env_.get("nHGraph").number();
  auto dots = [](std::string_view field, double dpi) {
    return static_cast<int>(std::trunc(text::VAL(field) * dpi / 100.0));
  };
  int row = dots(col(9, 13), dpiV);
  int column = dots(col(15, 19), dpiH);
  const int row2 = dots(col(21, 25), dpiV);
  const int column2 = dots(col(27, 31), dpiH);
  auto slotRow = [&](double slot) {
    return row + static_cast<int>((slot - 1) * env_.get("cLineFeed").number());
  };
  if (section == 'D') row = slotRow(env_.get("cLineNo").number());

  const bool evaluates = command.starts_with("FONT") || command.starts_with("SAY") ||
                         command.starts_with("SUM");
  expr::Value value = expr::Value::str("");
  if (evaluates) {
    const std::string expression = trimRight(col(21, 200));
    if (!trim(expression).empty()) {
      if (selectWorkTable) selectWorkTable();
      try {
        value = env_.evaluate(expression);
      } catch (const expr::RuntimeError& e) {
        throw expr::RuntimeError(e.genCode(), e.subCode(), e.operation(), e.args(), e.subsystem(),
                                 e.description() + " (" + file_ + ", line " +
                                     std::to_string(lineNo) + ")");
      }
    }
  }
  if (section == 'I' && value.isChar() && !trim(value.string()).empty()) {
    const double slot = env_.get("cLineNo").number() + 1;
    env_.set("cLineNo", expr::Value::integer(slot));
    row = slotRow(slot);
  }

  auto requireText = [&]() -> std::string {
    if (!value.isChar())
      throw expr::RuntimeError(expr::GenCode::Arg, 1009, command, {value}, "BASE",
                               std::string("Argument error (") + file_ + ", line " +
                                   std::to_string(lineNo) + ")");
    return trimRight(value.string());
  };
  auto fileName = [&](std::string_view field) {
    const std::string name = trim(field);
    if (name.empty()) return std::string();
    const std::string native = os::nativePath(name);
    if (!native.empty() && native[0] == '/') return os::locate(name);
    return os::locate(folder_ + name);
  };

  const char digit = command.size() >= 5 ? command[4] : ' ';
  const int which = digit >= '1' && digit <= '3' ? digit - '1' : -1;
  if (command.starts_with("SAY") || command.starts_with("FONT")) {
    const bool draws = (command.starts_with("SAYR") || command.starts_with("SAYL") ||
                        command.starts_with("SAYC") || command.starts_with("FONT")) &&
                       which >= 0;
    if (!draws) return;
    const std::string text = requireText();
    const QString shown = toQt(text);
    const platform::PrintFont& font = style_.fonts[static_cast<size_t>(which)];
    int x = column;
    if (command.starts_with("SAYL")) x = std::max(0, column - canvas_.textWidth(shown, font));
    if (command.starts_with("SAYC")) x = std::max(0, column - canvas_.textWidth(shown, font) / 2);
    if (!shown.isEmpty()) canvas_.text(x, row, shown, font, platform::Align::Left);
    return;
  }
  if (command.starts_with("SUM")) {
    const std::string digits = trim(command.substr(3));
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
    expr::Value& slot = sums.items()[static_cast<size_t>(n - 1)];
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
    if (!os::isReadableFile(path)) {
      const std::string resource = ":/pictures/" + trim(col(33, 200));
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
      bytes.resize(static_cast<size_t>(in.gcount()));
      canvas_.raw(bytes);
    }
    return;
  }
  if (command == "PSIZE" && sectioned) {
    canvas_.setUserPaper(row, column);
    return;
  }
  if (command == "DTMAX" && section == 'H') {
    env_.set("cLineMax", expr::Value::integer(std::round(row * 100.0 / dpiV)));
    env_.set("cLineFeed", expr::Value::integer(column));
    return;
  }
}

RunVariables::RunVariables(expr::Environment& env, bool document) : env_(env), document_(document) {
  env_.define("nVGraph", expr::Value::integer(0));
  env_.define("nHGraph", expr::Value::integer(0));
  expr::Value sums = expr::Value::newArray(40);
  for (auto& v : sums.items()) v = expr::Value::integer(0);
  env_.define("pSum", sums);
  if (document_)
    for (const char* name : {"cLineNo", "cLineMax", "cLineFeed", "nI", "nPage", "nV"})
      env_.define(name, expr::Value::integer(0));
}

RunVariables::~RunVariables() {
  for (const char* name : {"nVGraph", "nHGraph", "pSum"}) env_.remove(name);
  if (document_)
    for (const char* name : {"cLineNo", "cLineMax", "cLineFeed", "nI", "nPage", "nV"})
      env_.remove(name);
}

void RunVariables::setDevice(const platform::Canvas& canvas) {
  setNumber("nVGraph", canvas.resolutionY());
  setNumber("nHGraph", canvas.resolutionX());
  if (document_) {
    setNumber("cLineMax", 8);
    setNumber("cLineFeed", std::trunc(0.2 * canvas.resolutionY()));
  }
}

double RunVariables::number(const char* name) const {
  const expr::Value v = env_.get(name);
  return v.isNum() ? v.number() : 0;
}

void RunVariables::setNumber(const char* name, double value) {
  env_.set(name, expr::Value::integer(value));
}

}  // namespace quiln::printing

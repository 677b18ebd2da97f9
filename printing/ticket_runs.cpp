#include "printing/ticket_runs.h"

#include <QFileInfo>
#include <QString>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "data/access.h"
#include "platform/ports/null_canvas.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/sound.h"
#include "platform/text/tis620_text.h"
#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/number.h"
#include "runtime/text/tis620.h"

namespace quiln::printing {
namespace {

const char* const kDocumentTitle = "  ส่วนการพิมพ์เอกสาร";
const char* const kCardTitle = "  ส่วนการพิมพ์บัตรชั่ง";

bool exists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

rdd::WorkArea* areaOf(PrintContext& ctx, std::string_view alias) {
  return ctx.tables.workspace.find(alias);
}

std::string field(rdd::WorkArea* area, std::string_view name) {
  if (!area || !area->used()) return {};
  auto v = area->get(name);
  return v.ok() ? v->text : std::string();
}

double numberField(rdd::WorkArea* area, std::string_view name) {
  if (!area || !area->used()) return 0;
  auto v = area->get(name);
  return v.ok() ? v->number : 0;
}

void select(PrintContext& ctx, std::string_view alias) { (void)ctx.tables.workspace.select(alias); }

void closeArea(PrintContext& ctx, std::string_view alias) {
  if (rdd::WorkArea* area = areaOf(ctx, alias)) (void)area->close();
}

void show(PrintContext& ctx, const std::string& text, const char* title) {
  if (ctx.message) ctx.message(text, title);
}

// Closes the template work table however the run leaves, an expression error included.
struct WorkTableCloser {
  PrintContext& ctx;
  const char* alias;
  ~WorkTableCloser() { closeArea(ctx, alias); }
};

void tones(PrintContext& ctx) {
  for (double hz : {200.0, 300.0, 400.0}) ctx.sound.tone(hz, 3);
}

std::unique_ptr<platform::Canvas> openJob(PrintContext& ctx, const char* printer, bool preview) {
  // A ticket written to a file is named after it: "ส่วนการพิมพ์เอกสาร 0000000005.pdf".
  const QString title = QString::fromUtf8(kDocumentTitle);
  const QString file = title.trimmed() + QLatin1Char(' ') +
                       platform::fromTis620(text::trimBlanksBothEnds(field(areaOf(ctx, "Head"), "TICKET"))) +
                       QStringLiteral(".pdf");
  std::unique_ptr<platform::Canvas> canvas =
      ctx.canvas ? ctx.canvas() : ctx.device.startJob(QString::fromLatin1(printer), title, preview, file);
  if (!canvas) canvas = std::make_unique<platform::NullCanvas>(false);  // no printer chosen
  return canvas;
}

std::string countText(double count) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%2d", static_cast<int>(count));
  return buf;
}

// Raises the counter of the current record of alias (stopping at 99) under its lock, and writes
// the reprint record once it passes 1.
void countPrint(PrintContext& ctx, std::string_view alias, const std::string& oldData,
                const char* description) {
  select(ctx, alias);
  rdd::WorkArea* area = areaOf(ctx, alias);
  if (!area || !area->used() || area->eof()) return;
  if (numberField(area, "PRINT") < 99) {
    if (!data::REC_LOCK(ctx.tables, 0)) return;
    const double count = numberField(area, "PRINT") + 1;
    Status written = area->put("PRINT", rdd::KeyValue::numeric(count, 2, 0));
    if (written.ok()) written = area->unlockAll();
    if (!written.ok()) data::raiseTableError(written, "PRINT");
  }
  const double count = numberField(area, "PRINT");
  if (count > 1 && ctx.audit)
    ctx.audit({field(areaOf(ctx, "Head"), "TICKET"), oldData,
               text::utf8ToTis620("พิมพ์ครั้งที่ ") + countText(count),
               text::utf8ToTis620(description)});
}

TemplateInterpreter interpreter(PrintContext& ctx, platform::Canvas& canvas,
                                const TicketStyle& style, const std::string& file) {
  TemplateInterpreter t(ctx.env, canvas, style, workTableLines(ctx.tables), file, ctx.tableFolder);
  t.message = [&ctx](const std::string& text, const std::string& title) {
    if (ctx.message) ctx.message(text, title);
  };
  t.selectWorkTable = [&ctx] { select(ctx, "DocPrn"); };
  return t;
}

}  // namespace

std::string templateFile(const PrintContext& ctx, int form) {
  rdd::WorkArea* head = ctx.tables.workspace.find("Head");
  const std::string type = text::trimBlanksBothEnds(field(head, "CARTYPE"));
  auto in = [&](const std::string& name) { return os::locate(ctx.tableFolder + name); };
  if (form == 1 || form == 2) {
    const std::string digit = std::to_string(form);
    if (!type.empty() && exists(in(type + digit + ".txt"))) return in(type + digit + ".txt");
    return in("Ticket" + digit + ".txt");
  }
  if (form == 0) return in("detail.txt");
  const std::string own = type.substr(0, 8) + ".Bar";
  if (!type.empty() && exists(in(own))) return in(own);
  return in("Ticket.Bar");
}

void PROPRN(PrintContext& ctx, int form, bool lines) {
  const std::string file = templateFile(ctx, form);
  RunVariables vars(ctx.env, true);
  rdd::WorkArea* head = areaOf(ctx, "Head");
  rdd::WorkArea* detail = areaOf(ctx, "Detail");
  select(ctx, "Head");
  auto finish = [&] {
    if (form == 1 && ctx.refreshLines) ctx.refreshLines(true);
    select(ctx, "Head");
  };
  if (!head || !head->used() || head->deleted()) {
    show(ctx, "  ข้อมูลถูกสั่งลบ", kDocumentTitle);
    return finish();
  }
  if (!exists(file)) {
    show(ctx, "ไม่พบฟอร์ม " + file, kDocumentTitle);
    return finish();
  }
  if (!loadTemplate(ctx.tables, ctx.workFolder, ctx.user, file, "DocPrn", 10)) {
    select(ctx, "Head");
    show(ctx, "  แฟ้มการพิมพ์ไม่พร้อม", kDocumentTitle);
    return;
  }
  std::optional<WorkTableCloser> closer(std::in_place, ctx, "DocPrn");
  tones(ctx);
  const TicketStyle style = ctx.style ? ctx.style() : TicketStyle{};
  const bool preview = !(ctx.printer.size() > 0 && (ctx.printer[0] == 'N' || ctx.printer[0] == 'n'));
  std::unique_ptr<platform::Canvas> canvas = openJob(ctx, "Ticket", preview);
  vars.setDevice(*canvas);
  TemplateInterpreter draw = interpreter(ctx, *canvas, style, file);
  const uint32_t selectedLine = detail && detail->used() ? detail->recno() : 0;

  canvas->beginPage();
  bool pageOpen = true;
  vars.setNumber("nPage", 1);
  draw.drawSection('H');
  if (lines && detail && detail->used()) {
    const std::string indent = field(head, "INDENT");
    (void)detail->seek(indent);
    auto belongs = [&] { return !detail->eof() && field(detail, "INDENT") == indent; };
    // Every page takes a line and every line is walked once: a template that leaves no line a
    // page, or moves Detail back, would otherwise start pages for ever.
    std::unordered_set<uint32_t> walked;
    uint32_t standing = detail->recno();
    size_t movedBy = 0;
    draw.evaluated = [&](size_t lineNo) {
      if (detail->recno() != standing) {
        movedBy = lineNo;
        standing = detail->recno();
      }
    };
    while (belongs()) {
      if (!pageOpen) {
        canvas->beginPage();
        pageOpen = true;
        select(ctx, "Head");
        vars.setNumber("nPage", vars.number("nPage") + 1);
        draw.drawSection('S');
      }
      vars.setNumber("cLineNo", 0);
      bool took = false;
      while (vars.number("cLineNo") < vars.number("cLineMax") && belongs()) {
        took = true;
        if (!walked.insert(detail->recno()).second)
          templateFault(expr::GenCode::Bound, 3, "A ticket line comes round again: the template moves Detail back",
                        file, movedBy, "DETAIL");
        if (!detail->deleted()) {
          vars.setNumber("cLineNo", vars.number("cLineNo") + 1);
          vars.setNumber("nI", vars.number("nI") + 1);
          draw.drawSection('D');
          draw.drawSection('I');
        }
        if (!detail->skip(1).ok()) break;
        standing = detail->recno();
      }
      if (!took && belongs())
        templateFault(expr::GenCode::Bound, 2, "No ticket line fits a page", file, draw.lineMaxLine(),
                      "cLineMax", {ctx.env.get("cLineMax")});
      if (belongs()) {
        canvas->endPage();
        pageOpen = false;
      }
    }
    draw.evaluated = nullptr;
  }
  draw.drawSection('F');
  if (pageOpen) canvas->endPage();
  // Only a job that came out counts: a preview closed without printing is no print.
  const bool printed = canvas->end();
  closer.reset();

  if (printed && ctx.count) {
    if (form == 1) {
      countPrint(ctx, "Head", text::utf8ToTis620("พิมพ์เอกสาร"), "การพิมพ์เอกสารซ้ำ");
    } else if (detail && selectedLine > 0 && detail->goTo(selectedLine).ok()) {
      countPrint(ctx, "Detail", text::utf8ToTis620("รายการที่ ") + field(detail, "ITEM"),
                 "การพิมพ์บัตรชั่งซ้ำ");
    }
  }
  finish();
}

void PROPRN2(PrintContext& ctx, bool preview) {
  const std::string file = templateFile(ctx, 0);
  RunVariables vars(ctx.env, false);
  rdd::WorkArea* detail = areaOf(ctx, "Detail");
  select(ctx, "Detail");
  auto finish = [&] {
    if (ctx.refreshLines) ctx.refreshLines(false);
    select(ctx, "Head");
  };
  if (!detail || !detail->used() || detail->eof() || detail->deleted()) {
    show(ctx, "  ข้อมูลถูกสั่งลบ", kDocumentTitle);
    return finish();
  }
  if (!exists(file)) {
    show(ctx, "ไม่พบฟอร์ม " + file, kDocumentTitle);
    return finish();
  }
  if (!loadTemplate(ctx.tables, ctx.workFolder, ctx.user, file, "DocPrn", 10)) {
    select(ctx, "Head");
    show(ctx, "  แฟ้มการพิมพ์ไม่พร้อม", kDocumentTitle);
    return;
  }
  std::optional<WorkTableCloser> closer(std::in_place, ctx, "DocPrn");
  tones(ctx);
  const TicketStyle style = ctx.style ? ctx.style() : TicketStyle{};
  const bool withPreview =
      preview && ctx.printer.size() > 0 && (ctx.printer[0] == 'Y' || ctx.printer[0] == 'y');
  std::unique_ptr<platform::Canvas> canvas = openJob(ctx, "Ticket2", withPreview);
  vars.setDevice(*canvas);
  TemplateInterpreter draw = interpreter(ctx, *canvas, style, file);
  canvas->beginPage();
  draw.drawLines();
  canvas->endPage();
  const bool printed = canvas->end();
  closer.reset();
  if (printed && ctx.count)
    countPrint(ctx, "Detail", text::utf8ToTis620("รายการที่ ") + field(detail, "ITEM"),
               "การพิมพ์บัตรชั่งซ้ำ");
  finish();
}

namespace {

// Loads the serial template and hands each non-empty line's value to send; false when the run
// stopped with a message.
bool eachSerialLine(PrintContext& ctx, const std::function<void()>& loaded,
                    const std::function<void(const std::string*)>& send) {
  rdd::WorkArea* detail = areaOf(ctx, "Detail");
  if (!detail || !detail->used() || detail->eof() || detail->deleted()) {
    show(ctx, "ข้อมูลถูกทำเครื่องหมายลบ", kCardTitle);
    return false;
  }
  const std::string file = templateFile(ctx, -1);
  if (!exists(file)) {
    show(ctx, "ไม่พบรูปแบบบัตรชั่ง", kCardTitle);
    return false;
  }
  if (!loadTemplate(ctx.tables, ctx.workFolder, ctx.user, file, "TicPrn", 5)) {
    select(ctx, "Head");
    show(ctx, "แฟ้มการพิมพ์บัตรชั่งถูกใช้งาน", kCardTitle);
    return false;
  }
  const std::vector<std::string> lines = workTableLines(ctx.tables);
  loaded();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string expression = text::trimBlanksBothEnds(lines[i]);
    if (expression.empty()) {
      send(nullptr);
      continue;
    }
    select(ctx, "TicPrn");
    expr::Value value;
    try {
      value = ctx.env.evaluate(expression);
    } catch (const expr::RuntimeError& e) {
      closeArea(ctx, "TicPrn");
      throw expr::RuntimeError(e.genCode(), e.subCode(), e.operation(), e.args(), e.subsystem(),
                               e.description() + " (" + file + ", line " + std::to_string(i + 1) + ")");
    }
    if (!value.isChar()) {
      closeArea(ctx, "TicPrn");
      throw expr::RuntimeError(expr::GenCode::Arg, 1009, "BARPRN", {value}, "BASE",
                               "Argument error (" + file + ", line " + std::to_string(i + 1) + ")");
    }
    send(&value.string());
  }
  closeArea(ctx, "TicPrn");
  return true;
}

}  // namespace

void BARPRN(PrintContext& ctx) {
  std::unique_ptr<platform::SerialPort> port;
  bool ready = false;
  auto start = [&] {
    tones(ctx);
    const int n = ctx.barcode;
    if (n < 1 || n > 4 || !ctx.serialPort) return;
    port = ctx.serialPort();
    if (!port) return;
    const std::string mode = platform::serialModeOf(ctx.ports[static_cast<size_t>(n - 1)]);
    ready = port->open(n, 1024, 1024);
    (void)port->takeErrors();
    ready = ready && port->setMode(mode);
    (void)port->takeErrors();
  };
  eachSerialLine(ctx, start, [&](const std::string* value) {
    if (value && ready) {
      port->write(*value + "\r\n");
      (void)port->takeErrors();
    }
    if (ctx.pause) ctx.pause(100);
  });
  if (port && port->isOpen()) port->close();
  select(ctx, "Head");
}

std::vector<std::string> serialLines(PrintContext& ctx) {
  std::vector<std::string> out;
  eachSerialLine(ctx, [] {}, [&](const std::string* value) {
    if (value) out.push_back(*value);
  });
  select(ctx, "Head");
  return out;
}

}  // namespace quiln::printing

/*
 * Runs a columnar report from the RepList record's definition file to the finished print job.
 * runReport picks the kind of report by the first letter of the code; REPSTART loads and checks
 * the definition, has REPCREATE fill RepData, and turns the definition's expressions into
 * callbacks for a ColumnarReport. That report pulls its rows through WorkTableRows while the
 * expressions read the work areas, so the current record is state shared by the two. With no
 * device the same layout runs on a null canvas and the lines are handed back through
 * options.printed.
 */
#include "reports/report_run.h"

#include <algorithm>
#include <cstdlib>

#include "core/settings.h"
#include "data/access.h"
#include "platform/ports/clock.h"
#include "platform/ports/null_canvas.h"
#include "platform/ports/print_device.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "reports/house_style.h"
#include "reports/report_file.h"
#include "reports/run_errors.h"
#include "reports/selection.h"
#include "runtime/expr/environment.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/tis620.h"

namespace quiln::reports {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

const QString kTitle = QString::fromUtf8("ส่วนการจัดทำรายงาน");

// Feeds RepData to the report one record at a time. It moves the real work area, which is how the
// column and group expressions come to see the next record. It starts from wherever the area
// stands and does not rewind.
class WorkTableRows final : public RowSource {
 public:
  explicit WorkTableRows(rdd::WorkArea& area) : area_(area) {}
  bool atEnd() override { return area_.eof(); }
  void next() override {
    data::check(area_.skip(1), "DBSKIP");
  }
  size_t expectedRows() override {
    auto count = area_.recordCount();
    // A failed count is reported as 0 rather than stopping the run.
    return count.ok() ? *count : 0;
  }

 private:
  rdd::WorkArea& area_;
};

void selectArea(rdd::Workspace& ws, const char* alias) {
  if (rdd::WorkArea* a = ws.find(alias)) (void)ws.select(a->number());
}

// A text value of a report file's expression.
std::string textOf(const expr::Value& v, const std::string& origin, const char* what) {
  // typeFault throws, so the value is read as a string only when it is one.
  if (!v.isChar()) typeFault(origin, what, v);
  return v.string();
}

}  // namespace

// The blanks are kept for callers that need the stored code; REPSTART trims them before building
// the file name.
std::string currentReportCode(ReportContext& ctx) {
  rdd::WorkArea* list = ctx.tables.workspace.find("RepList");
  if (list == nullptr || !list->used() || list->eof()) return {};
  auto code = list->get("CODE");
  return code.ok() ? code.value().text : std::string();
}

// The order matters: the definition is checked before REPCREATE builds the work table, and the
// work table must exist before the column alignment is chosen. From a successful load onwards
// RepPrn is open, so the later returns close it first.
RunOutcome REPSTART(ReportContext& ctx, const core::Settings& settings, const RunOptions& options) {
  rdd::Workspace& ws = ctx.tables.workspace;
  ReportSelection& sel = ctx.selection;
  expr::Environment& env = ctx.env;

  // 1. The default title lines.
  std::string third = text::utf8ToTis620("ตั้งแต่ ") + text::dtoc(sel.dDayBeg) + "," + sel.cTimBeg + " - " +
                      text::dtoc(sel.dDayEnd) + "," + sel.cTimEnd;
  std::string fourth = text::utf8ToTis620("บริษัท ") + text::trimBlanksBothEnds(sel.cComBeg) + " - " +
                       text::trimBlanksBothEnds(sel.cComEnd) + text::utf8ToTis620("  สินค้า ") +
                       text::trimBlanksBothEnds(sel.cProBeg) + " - " + text::trimBlanksBothEnds(sel.cProEnd);

  // 2-3. The definition.
  const std::string code = text::trimBlanksBothEnds(currentReportCode(ctx));
  // A stored code "DAILY   " gives DAILY.txt, and this short name is also what error messages
  // show.
  const std::string fileName = code + ".txt";
  std::vector<std::string> lines;
  const LoadOutcome loaded = loadReportFile(ctx.tables, ctx.folders.work, ctx.user, ctx.folders.table + fileName, lines);
  if (loaded != LoadOutcome::Loaded) {
    selectArea(ws, "WData");
    ctx.tables.ui.information(loaded == LoadOutcome::Missing ? qs("ไม่พบแฟ้มการทำรายงาน") : qs("แฟ้มรายงานกำลังถูกใช้งาน"),
                              kTitle);
    return RunOutcome::Stopped;
  }
  // The first letter of the report name entered on the screen decides: S or s makes a summary,
  // which prints without group headings and without the two range titles.
  const bool summary = !sel.cRepNam.empty() && (sel.cRepNam[0] == 'S' || sel.cRepNam[0] == 's');
  const ReportDefinition def = parseDefinition(lines);
  if (const std::string problem = definitionProblem(def, summary); !problem.empty()) {
    if (rdd::WorkArea* prn = ws.find("RepPrn")) (void)prn->close();
    selectArea(ws, "WData");
    ctx.tables.ui.information(
        qs("แฟ้มการทำรายงาน ") + platform::fromTis620(fileName) + qs(" ไม่สมบูรณ์: ") + platform::fromTis620(problem),
        kTitle);
    return RunOutcome::Stopped;
  }
  // 4. HEAD1 and HEAD2 are read once, with the ranges of the screen.
  if (def.head1.given())
    third = textOf(FileExpression(env, def.head1.text, originOf(fileName, def.head1.line)).eval(),
                   originOf(fileName, def.head1.line), "HEAD1 is not text");
  // textOf returns its own string, so nothing refers to the temporary FileExpression once the
  // statement ends. HEAD1 and HEAD2 are evaluated for a summary too, so a fault in them stops it
  // even though their text is not shown.
  if (def.head2.given())
    fourth = textOf(FileExpression(env, def.head2.text, originOf(fileName, def.head2.line)).eval(),
                    originOf(fileName, def.head2.line), "HEAD2 is not text");
  std::string name;
  if (rdd::WorkArea* list = ws.find("RepList"); list && list->used() && !list->eof())
    name = text::trimBlanksBothEnds(list->get("NAME").value().text);

  // 5. The work table, filtered by CONDI wherever it stood.
  ReportFilter filter(env, def.condi.text, originOf(fileName, def.condi.line));
  if (!namingIndexLine(originOf(fileName, def.index.line), [&] { return REPCREATE(ctx, filter, def.index.text); })) {
    if (rdd::WorkArea* prn = ws.find("RepPrn")) (void)prn->close();
    return RunOutcome::Stopped;
  }
  // Relies on REPCREATE having left an area open under the alias RepData when it returned true.
  rdd::WorkArea& rep = *ws.find("RepData");

  // 6-9. The report.
  ColumnarOptions opt = houseStyle(settings);
  opt.titles = {platform::fromTis620(settings.CHLINE), platform::fromTis620(name)};
  if (!summary) opt.titles << platform::fromTis620(third) << platform::fromTis620(fourth);
  const text::Date today = ctx.tables.clock.today();
  const std::string now = ctx.tables.clock.timeText();
  opt.headerLines = {qs("วันที่ ") + platform::fromTis620(text::dtoc(today)), qs("เวลา ") + platform::fromTis620(now)};
  opt.summary = summary;
  opt.grandTotalLabel = qs("ยอดรวมทั้งหมด  ");
  opt.pageTotalLabel = qs("ยอดรวมสะสม  ");
  opt.paperWidth = options.paper.width;
  opt.paperHeight = options.paper.height;
  // Lines are kept only when the caller wants them back; takeLines below depends on this.
  opt.keepLines = options.printed != nullptr;

  // FileExpression owns its compiled form through a unique_ptr and cannot be copied. The
  // shared_ptr lets the lambdas that capture it be copied and keeps it alive as long as they are.
  auto keyExpr = std::make_shared<FileExpression>(env, def.group.text, originOf(fileName, def.group.line));
  auto headExpr = std::make_shared<FileExpression>(env, def.ghead.text, originOf(fileName, def.ghead.line));
  ColumnarGroup group;
  // The key is reduced to a string whatever the type of the GROUP value: a date becomes its dtos
  // form, a true logical "T", and a false one or a value of another type "F".
  group.key = [keyExpr] {
    const expr::Value& v = keyExpr->eval();
    if (v.isChar()) return v.string();
    if (v.isDate()) return text::dtos(v.dateValue());
    if (v.isNum()) return std::to_string(v.number());
    return std::string(v.isLogical() && v.logicalValue() ? "T" : "F");
  };
  if (!summary) {
    group.heading = [headExpr] { return valueText(headExpr->eval()); };
    // Here GFOOT is a plain label and is not evaluated. With the default, a group of 12 gives
    // "Subtotal", two blanks, 12 and the word for items.
    const QString label = platform::fromTis620(def.gfoot.text);
    group.footer = [label](long n) -> QString { return label + qs("  ") + QString::number(n) + qs(" รายการ"); };
    // Only an upper-case N keeps groups on the same page; a blank field starts a new one.
    group.newPage = text::trimBlanksBothEnds(sel.cEject) != "N";
  }

  std::vector<ColumnarColumn> cols;
  for (int n = 0; n < def.columnCount; ++n) {
    // definitionProblem has already refused gaps, so each column up to columnCount has a title and
    // a type from 1 to 3.
    const DefinedColumn& d = def.columns[static_cast<size_t>(n)];
    auto e = std::make_shared<FileExpression>(env, d.data, originOf(fileName, d.dataLine));
    ColumnarColumn c;
    c.title = platform::fromTis620(d.title);
    c.widthChars = d.width;
    c.grid = true;
    if (d.type == 1) {
      c.data = [e] { return e->eval(); };
      c.align = platform::Align::Left;
      // The alignment is settled once, from the value on the record where RepData stands now. With
      // no records the column stays left-aligned.
      if (!rep.eof() && e->eval().isNum()) c.align = platform::Align::Right;
    } else {
      if (d.type == 3)
        c.data = [e] {
          const expr::Value& v = e->eval();
          // Checked on each evaluation, since an expression may give a number for one record and
          // text for another, and text cannot be added to a total.
          if (!v.isNum()) typeFault(e->origin(), "a totalled column needs a number", v);
          return v;
        };
      else
        c.data = [e] { return e->eval(); };
      c.picture = d.picture;
      // The default picture is a number's; a text or date without a CP line shows as it is.
      c.pictureForNumbersOnly = !d.pictureGiven;
      c.align = platform::Align::Right;
      c.total = d.type == 3;
    }
    cols.push_back(std::move(c));
  }

  // Built for both kinds of report but compiled on first use, so a label that is no valid
  // expression does no harm outside a summary.
  auto gfootExpr = std::make_shared<FileExpression>(env, def.gfoot.text, originOf(fileName, def.gfoot.line));
  auto GROUPN = [summary, gfootExpr](ColumnarReport& report) {
    if (!summary) {
      report.newLine();
      return;
    }
    report.say(1, qs("  ") + valueText(gfootExpr->eval()));
  };

  ColumnarReport report(opt, std::move(cols), group);
  WorkTableRows rows(rep);
  // Stays true without a device, since there is no job whose end could fail.
  bool written = true;
  if (options.device == nullptr) {
    platform::NullCanvas canvas;
    RelatedScans scans(ws);
    report.run(canvas, rows, GROUPN);
  } else {
    // No canvas means no job was started, so the run counts as Stopped and not as NotPrinted.
    std::unique_ptr<platform::Canvas> canvas = options.device->startJob(QString(), qs("Weighing report"), true);
    if (!canvas) {
      if (rdd::WorkArea* prn = ws.find("RepPrn")) (void)prn->close();
      return RunOutcome::Stopped;
    }
    RelatedScans scans(ws);
    report.run(*canvas, rows, GROUPN);
    // Ended by hand so that the scans are over before canvas->end() finishes the job.
    scans.end();
    written = canvas->end();
  }
  if (options.printed) {
    options.printed->titles = opt.titles;
    options.printed->columns.clear();
    // The columns are read back from the report because cols was moved into it.
    for (const ColumnarColumn& c : report.columns())
      options.printed->columns.push_back({c.title, c.picture, c.pictureForNumbersOnly, c.total, c.widthChars});
    options.printed->lines = report.takeLines();
  }
  if (rdd::WorkArea* prn = ws.find("RepPrn")) (void)prn->close();
  (void)ws.select(rep.number());
  return written ? RunOutcome::Printed : RunOutcome::NotPrinted;
}

RunOutcome runReport(ReportContext& ctx, const core::Settings& settings, const RunOptions& options) {
  const std::string code = currentReportCode(ctx);
  // An empty code, with RepList on no record, goes to REPSTART, which then looks for a file named
  // just ".txt".
  if (!code.empty() && (code[0] == 'D' || code[0] == 'd')) return REPSTART2(ctx, settings, options);
  return REPSTART(ctx, settings, options);
}

}  // namespace quiln::reports

// Layout reports: the site's layout drawn section by section over the report work table.
#include <algorithm>
#include <cmath>

#include "core/fonts.h"
#include "core/settings.h"
#include "data/access.h"
#include "platform/ports/null_canvas.h"
#include "platform/ports/print_device.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "reports/report_file.h"
#include "reports/report_run.h"
#include "reports/run_errors.h"
#include "reports/selection.h"
#include "runtime/expr/environment.h"
#include "runtime/expr/ops.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"

namespace quiln::reports {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// The report state that layout expressions read, registered for the run.
struct LayoutState {
  // nLine counts text lines down the page; nVert, nHorz and COFFSET are in dots, nVGraph and
  // nHGraph in dots per inch.
  double nLine = 0, nMaxL = 45, nLSpace = 0, nVert = 0, nHorz = 0, nVGraph = 0, nHGraph = 0, COFFSET = 0;
  // nMinLh and nMaxLh start at opposite extremes, so the first horizontal rule of a page replaces
  // both.
  double nPage = 0, nPgNo = 0, nItem = 0, nSum = 0, nSub = 0, nNet = 0, nMinLh = 99999, nMaxLh = 0;
  expr::Value cSub = expr::Value::newArray(20), cSum = expr::Value::newArray(20), cTot = expr::Value::newArray(20),
              cDName = expr::Value::newArray(10);

  // Pairs a name with a pointer to member, so one table serves both the binding in the constructor
  // and the removal in the destructor.
  struct Binding {
    const char* name;
    double LayoutState::*member;
  };
  static constexpr Binding kNumbers[] = {
      {"nLine", &LayoutState::nLine},     {"nMaxL", &LayoutState::nMaxL},     {"nLSpace", &LayoutState::nLSpace},
      {"nVert", &LayoutState::nVert},     {"nHorz", &LayoutState::nHorz},     {"nVGraph", &LayoutState::nVGraph},
      {"nHGraph", &LayoutState::nHGraph}, {"COFFSET", &LayoutState::COFFSET}, {"nPage", &LayoutState::nPage},
      {"nPgNo", &LayoutState::nPgNo},     {"nItem", &LayoutState::nItem},     {"nSum", &LayoutState::nSum},
      {"nSub", &LayoutState::nSub},       {"nNet", &LayoutState::nNet},       {"nMinLh", &LayoutState::nMinLh},
      {"nMaxLh", &LayoutState::nMaxLh}};

  // The environment is given the addresses of these members, so the object must stay where it is
  // while the names are bound; that is why copying is deleted below.
  LayoutState(expr::Environment& env) : env_(env) {
    zero(cSub);
    zero(cSum);
    zero(cTot);
    for (expr::Value& v : cDName.items()) v.setNil();
    for (const Binding& b : kNumbers) env.bindNumber(b.name, &(this->*b.member));
    env.bindValue("cSub", &cSub);
    env.bindValue("cSum", &cSum);
    env.bindValue("cTot", &cTot);
    env.bindValue("cDName", &cDName);
    // Lets a layout expression move the line counter by a number. The empty result means the call
    // itself adds nothing to a printed text.
    env.registerFunction("REPLINE", [this](expr::Environment&, expr::Args args, expr::Value& result) {
      if (args[0].isNum()) nLine += args[0].number();
      result.setString("");
    });
  }
  // Unbinds every name before the members go. REPLINE is replaced by a version that captures
  // nothing, because the one set in the constructor holds this object's address.
  ~LayoutState() {
    for (const Binding& b : kNumbers) env_.remove(b.name);
    for (const char* n : {"cSub", "cSum", "cTot", "cDName"}) env_.remove(n);
    env_.registerFunction("REPLINE", [](expr::Environment&, expr::Args, expr::Value& result) { result.setString(""); });
  }
  LayoutState(const LayoutState&) = delete;
  LayoutState& operator=(const LayoutState&) = delete;

  // Puts the number 0 in each slot, so that addTo has a number to add to from the first record on.
  static void zero(expr::Value& array) {
    for (expr::Value& v : array.items()) v.setNumber(0, 0, 0);
  }

 private:
  expr::Environment& env_;
};

// Draws the lines of one layout on a canvas. It keeps references to the layout, the state and the
// canvas, so all three must outlive every call to REPMAKE.
class LayoutRun {
 public:
  LayoutRun(ReportContext& ctx, const ReportLayout& layout, const std::string& fileName, LayoutState& state,
            platform::Canvas& canvas, const core::Settings& settings)
      : ctx_(ctx), layout_(layout), file_(fileName), s_(state), canvas_(canvas) {
    const core::ProgramFonts fonts = core::programFonts(settings);
    // A factor below 1 counts as 1, so it can enlarge the fonts but not shrink them: height 12
    // becomes 18 with 1.5 and stays 12 with 0.5.
    const double factor = std::max(1.0, settings.CPRNFAC);
    for (int i = 0; i < 3; ++i) {
      const core::FontSpec& f = fonts.OFONT[static_cast<size_t>(i)];
      // Boldness comes from the slot and not from the settings: the first font is plain, the other
      // two bold.
      fonts_[i] = {platform::fromTis620(f.face), static_cast<int>(f.height * factor),
                   static_cast<int>(f.width * factor), i > 0};
      pens_[i] = {fonts.OPEN[static_cast<size_t>(i)]};
    }
    // Each line gets its expression here, at the same index, because REPMAKE pairs the two lists
    // by position.
    for (const LayoutLine& l : layout.lines)
      expressions_.emplace_back(ctx.env, l.expression, originOf(fileName, l.number));
  }

  // REPMAKE: every line of the section, in file order, with the layout's work table current.
  void REPMAKE(char section) {
    rdd::Workspace& ws = ctx_.tables.workspace;
    if (rdd::WorkArea* prn = ws.find("RepPrn"); prn && prn->used()) (void)ws.select(prn->number());
    for (size_t i = 0; i < layout_.lines.size(); ++i)
      if (layout_.lines[i].section == section) draw(layout_.lines[i], expressions_[i]);
    // Goes back to the data table, so that the block and group expressions of the main loop read
    // the current record.
    if (rdd::WorkArea* rep = ws.find("RepData")) (void)ws.select(rep->number());
  }

  void beginPage() { canvas_.beginPage(); }
  void endPage() { canvas_.endPage(); }

 private:
  // Inches to dots, shifted by the left margin: 1.5 inches at 300 dots per inch with an offset of
  // 150 gives 600.
  int xOf(double inches) const { return static_cast<int>(inches * s_.nHGraph + s_.COFFSET); }

  void say(const LayoutLine& l, FileExpression& e, int x, int y) {
    const std::string& cmd = l.command;
    // A command is a four-letter verb and a font digit from 1 to 3. Anything else returns before
    // the expression is evaluated, so its side effects do not happen either.
    if (cmd.size() != 5 || cmd[4] < '1' || cmd[4] > '3') return;
    const std::string verb = cmd.substr(0, 4);
    platform::Align align;
    if (verb == "SAYR") align = platform::Align::Left;  // the text starts at x
    else if (verb == "SAYL") align = platform::Align::Right;  // the text ends at x
    else if (verb == "SAYC") align = platform::Align::Centre;
    else return;
    const expr::Value& v = e.eval();
    if (!v.isChar()) typeFault(e.origin(), "a text line needs a text", v);
    const QString text = platform::fromTis620(text::trimBlanksBothEnds(v.string()));
    const platform::PrintFont& font = fonts_[cmd[4] - '1'];
    // Text that would start left of the page starts at its edge.
    if (align != platform::Align::Left) {
      const int width = canvas_.textWidth(text, font);
      // Right-aligned at x 100, a text 140 dots wide would start at -40, so it is moved to 0.
      // Centred there it would start at 30 and stays.
      if (x - (align == platform::Align::Right ? width : width / 2) < 0) {
        x = 0;
        align = platform::Align::Left;
      }
    }
    canvas_.text(x, y, text, font, align);
  }

  // Null for anything but LINE1 to LINE3; the callers then draw no line.
  const platform::PrintPen* pen(const std::string& cmd) const {
    if (cmd.size() == 5 && cmd.rfind("LINE", 0) == 0 && cmd[4] >= '1' && cmd[4] <= '3') return &pens_[cmd[4] - '1'];
    return nullptr;
  }

  void addTo(expr::Value& array, size_t slot, FileExpression& e) {
    try {
      expr::opAdd(array.items()[slot], e.eval());
    } catch (const expr::RuntimeError& err) {
      // An error that already starts with this line's origin passes on unchanged, so the origin is
      // not added twice.
      if (err.operation().rfind(e.origin(), 0) == 0) throw;
      rethrowAt(err, e.origin());
    }
  }

  // The type decides the position and what happens to nLine; the command decides the font or pen.
  // Lines of an unknown type are passed over.
  void draw(const LayoutLine& l, FileExpression& e) {
    const double space = s_.nLSpace;
    if (l.type == "LF") {
      s_.nLine += 1;
      say(l, e, xOf(l.a), static_cast<int>(s_.nLine * space));
    } else if (l.type == "NF") {
      // Stays on the line the last LF reached, which is how several texts share one line.
      say(l, e, xOf(l.a), static_cast<int>(s_.nLine * space));
    } else if (l.type == "LO") {
      // Placed in inches from the top, with a as the height and b as the position across; nLine
      // plays no part.
      say(l, e, xOf(l.b), static_cast<int>(l.a * s_.nVGraph));
    } else if (l.type == "NH") {
      s_.nMinLh = (s_.nLine + 0.5) * space;
    } else if (l.type == "LH") {
      s_.nLine += 1;
      // The rule runs half a line below the line's own position, between it and the next text
      // line.
      const double y = (s_.nLine + 0.5) * space;
      if (const platform::PrintPen* p = pen(l.command)) {
        canvas_.line(xOf(l.a), static_cast<int>(y), xOf(l.b), static_cast<int>(y), *p);
        // The span grows only when a rule is really drawn, so LV lines reach from the highest to
        // the lowest rule so far.
        s_.nMinLh = std::min(s_.nMinLh, y);
        s_.nMaxLh = std::max(s_.nMaxLh, y);
      }
    } else if (l.type == "LV") {
      // Uses the span gathered up to now, so an LV line has to come after the horizontal rules it
      // joins.
      if (const platform::PrintPen* p = pen(l.command))
        canvas_.line(xOf(l.a), static_cast<int>(s_.nMinLh), xOf(l.a), static_cast<int>(s_.nMaxLh), *p);
    } else if (l.type == "LX") {
      // Here b and c are line numbers, so the rule does not depend on nLine or on rules drawn
      // earlier.
      if (const platform::PrintPen* p = pen(l.command))
        canvas_.line(xOf(l.a), static_cast<int>((l.b + 0.5) * space), xOf(l.a), static_cast<int>((l.c + 0.5) * space), *p);
    } else if (l.type == "SM") {
      const double n = std::floor(l.a);
      if (n >= 1 && n <= 20) {
        const size_t slot = static_cast<size_t>(n) - 1;
        // The expression is evaluated once for each of the three totals. They differ in when they
        // restart: cSub with each block, cSum with each group, cTot not at all during the run.
        addTo(s_.cSub, slot, e);
        addTo(s_.cSum, slot, e);
        addTo(s_.cTot, slot, e);
      }
    } else if (l.type == "NA") {
      const double n = std::floor(l.a);
      // Slots count from 1 in the layout, and numbers outside 1 to 10 are ignored. The value stays
      // until another NA line replaces it.
      if (n >= 1 && n <= 10) s_.cDName.items()[static_cast<size_t>(n) - 1] = e.eval();
    }
  }

  ReportContext& ctx_;
  const ReportLayout& layout_;
  std::string file_;
  LayoutState& s_;
  platform::Canvas& canvas_;
  platform::PrintFont fonts_[3];
  platform::PrintPen pens_[3];
  // Index i belongs to layout_.lines[i].
  std::vector<FileExpression> expressions_;
};

// Gives keys of different types one text form for comparing. Whatever is not a text, date, number
// or true becomes "F", so nil and false count as the same key.
std::string keyText(const expr::Value& v) {
  if (v.isChar()) return v.string();
  if (v.isDate()) return text::dtos(v.dateValue());
  if (v.isNum()) return std::to_string(v.number());
  return v.isLogical() && v.logicalValue() ? "T" : "F";
}

}  // namespace

// Runs one layout report from loading to the end of the job. Sections are drawn as the records'
// keys change, so records of one block or group must lie together in the index order REPCREATE was
// given.
RunOutcome REPSTART2(ReportContext& ctx, const core::Settings& settings, const RunOptions& options) {
  rdd::Workspace& ws = ctx.tables.workspace;
  expr::Environment& env = ctx.env;
  const std::string code = text::trimBlanksBothEnds(currentReportCode(ctx));
  const std::string fileName = code + ".txt";
  const QString noDataTitle = qs("  ส่วนจัดทำรายงาน");

  // 1-3. The layout.
  std::vector<std::string> lines;
  const LoadOutcome loaded = loadReportFile(ctx.tables, ctx.folders.work, ctx.user, ctx.folders.table + fileName, lines);
  if (loaded == LoadOutcome::Missing) {
    ctx.tables.ui.information(qs("ไม่พบแฟ้มรูปแบบรายงาน ") + platform::fromTis620(code), noDataTitle);
    return RunOutcome::Stopped;
  }
  // Needed on every way out once the layout has been loaded; RepData is left open and selected at
  // the end.
  auto closeLayout = [&] {
    if (rdd::WorkArea* prn = ws.find("RepPrn")) (void)prn->close();
  };
  if (loaded == LoadOutcome::Busy) {
    if (rdd::WorkArea* w = ws.find("WData")) (void)ws.select(w->number());
    ctx.tables.ui.information(qs("แฟ้มรายงานกำลังถูกใช้งาน"), qs("ส่วนการจัดทำรายงาน"));
    return RunOutcome::Stopped;
  }
  const ReportLayout layout = parseLayout(lines);

  // 4. The work table.
  ReportFilter filter(env, layout.condi.text, originOf(fileName, layout.condi.line));
  if (!namingIndexLine(originOf(fileName, layout.index.line),
                       [&] { return REPCREATE(ctx, filter, layout.index.text); })) {
    closeLayout();
    return RunOutcome::Stopped;
  }
  rdd::WorkArea& rep = *ws.find("RepData");
  auto count = rep.recordCount();
  // If the count fails, the total is 0 and the meter stays at 0 per cent instead of dividing by
  // it.
  const double total = count.ok() ? static_cast<double>(count.value()) : 0;

  // 5. The job and the report state.
  std::unique_ptr<platform::Canvas> canvas =
      options.device ? options.device->startJob(qs("Report"), qs("  Weighing Report"), true)
                     : std::make_unique<platform::NullCanvas>();
  if (!canvas) {
    closeLayout();
    return RunOutcome::Stopped;
  }
  // Declared before run, and so destroyed after it, because run refers to it.
  LayoutState s(env);
  s.nVGraph = canvas->resolutionY();
  s.nHGraph = canvas->resolutionX();
  // The printable page of the job, unless the caller gave one.
  s.nVert = options.paper.height > 0 ? std::floor(options.paper.height * s.nVGraph) : canvas->pageHeight();
  s.nHorz = options.paper.width > 0 ? std::floor(options.paper.width * s.nHGraph) : canvas->pageWidth();
  s.nMaxL = readNumber(settings.CPAGEL);
  if (s.nMaxL <= 0) s.nMaxL = 45;
  // Line height in whole dots: 3300 dots for 45 lines plus 5 extra gives 66.
  s.nLSpace = std::floor(s.nVert / (s.nMaxL + readNumber(settings.CPLENGHT)));
  s.COFFSET = layout.leftMargin * s.nHGraph;
  LayoutRun run(ctx, layout, fileName, s, *canvas, settings);
  FileExpression groupExpr(env, layout.group.text, originOf(fileName, layout.group.line));
  FileExpression blockExpr(env, layout.block.text, originOf(fileName, layout.block.line));

  // 6. Keys no real key equals: twenty Thai digit nines.
  const std::string nines(20, static_cast<char>(0xF9));
  std::string groupKey = nines, blockKey = nines;
  // An empty key counts as unchanged, so such a record joins the block before it: keys A, empty, B
  // open two blocks, and the middle record is totalled with A.
  auto unchanged = [](const std::string& stored, const std::string& key) {
    return key.empty() || expr::compareText(stored, key, false) == 0;
  };
  // Resets the per-page state before the header is drawn, since the header's own lines move nLine
  // and the rule span.
  auto startPage = [&] {
    s.nMinLh = 99999;
    s.nMaxLh = 0;
    s.nPage += 1;
    s.nPgNo += 1;
    s.nLine = 0;
    run.beginPage();
    run.REPMAKE('H');
  };

  // 7. Page by page.
  long read = 0;
  // Differs from any percentage, so the first record always moves the meter.
  int meter = -1;
  bool pageOpen = false;
  while (!rep.eof()) {
    // No page is open on the first pass. The F section appears only when records remain after a
    // full page; the last page closes with E, S and T instead.
    if (s.nItem > 0) {
      run.REPMAKE('F');
      run.endPage();
    }
    startPage();
    pageOpen = true;
    // A header that fills the page would start pages for ever.
    if (s.nLine >= s.nMaxL) {
      canvas.reset();  // dropped unended: no preview
      closeLayout();
      (void)ws.select(rep.number());
      ctx.tables.ui.information(qs("แฟ้มรูปแบบรายงาน ") + platform::fromTis620(fileName) + qs(" ไม่สมบูรณ์: ") +
                                    QStringLiteral("the page header (H) takes %1 of the page's %2 lines ([Misc] PageL): "
                                                   "no room for a ticket line")
                                        .arg(s.nLine)
                                        .arg(s.nMaxL),
                                noDataTitle);
      return RunOutcome::Stopped;
    }
    while (s.nLine < s.nMaxL && !rep.eof()) {
      ++read;
      const int now = total > 0 ? static_cast<int>(static_cast<double>(read) * 100 / total) : 0;
      // Truncated to whole per cents, so in a long report many records pass without a call.
      if (now != meter) {
        meter = now;
        ctx.selection.nActual = now;
        if (ctx.meterMoved) ctx.meterMoved();
      }
      const std::string block = keyText(blockExpr.eval());
      if (!unchanged(blockKey, block)) {
        // The old block's count and sums must still stand here, so E comes before they are zeroed.
        // The table, however, is already on the new block's first record.
        if (s.nSub > 0) run.REPMAKE('E');
        // The group is looked at only when the block changes, so a new group within an unchanged
        // block goes unnoticed.
        const std::string group = keyText(groupExpr.eval());
        if (!unchanged(groupKey, group)) {
          s.nPgNo = 1;
          // Skips the total before the first group, when nothing has been counted.
          if (s.nSum > 0) {
            run.REPMAKE('S');
            if (text::trimBlanksBothEnds(ctx.selection.cEject) == "Y") {
              run.endPage();
              startPage();
              s.nPgNo = 1;
            }
          }
          groupKey = group;
          s.nSum = 0;
          LayoutState::zero(s.cSum);
          run.REPMAKE('G');
        }
        blockKey = block;
        s.nSub = 0;
        LayoutState::zero(s.cSub);
        run.REPMAKE('B');
      }
      // Worked out before the D section so that its expressions can read nNet.
      s.nNet = rep.get("GROSS").value().number - rep.get("TARE").value().number;
      // Raised before D, so numbering starts at 1: nSub within the block, nSum within the group,
      // nItem over the whole run.
      s.nSub += 1;
      s.nSum += 1;
      s.nItem += 1;
      run.REPMAKE('D');
      data::check(rep.skip(1), "DBSKIP");
    }
  }

  // 8. The last sections, and the end of the job.
  if (s.nSub > 0) run.REPMAKE('E');
  if (s.nSum > 0) run.REPMAKE('S');
  if (s.nItem > 0) run.REPMAKE('T');
  if (pageOpen) run.endPage();
  const bool printed = s.nItem > 0;
  // A job without pages is dropped unended, so no empty preview opens.
  const bool written = printed && canvas->end();
  // run still refers to the canvas, so no section may be drawn from here on.
  canvas.reset();
  closeLayout();
  (void)ws.select(rep.number());

  // 9. Nothing selected.
  if (!printed) {
    ctx.tables.ui.information(qs("ไม่มีข้อมูลตามรายการที่ระบุ"), noDataTitle);
    return RunOutcome::NoData;
  }
  // NotPrinted means records were drawn but the job did not end successfully.
  return written ? RunOutcome::Printed : RunOutcome::NotPrinted;
}

}  // namespace quiln::reports

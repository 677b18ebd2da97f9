/*
 * Holds the report screen's selection and turns its buttons into report runs. open must come
 * first: it opens the tables, fills the selection from them and binds it to the expression
 * environment; close undoes this. ok and saveExcel both go through CDPOPUP before running, because
 * the report is chosen by the record on which RepList stands and not by the text of the field.
 */
#include "reports/report_screen.h"

#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/access.h"
#include "platform/ports/clock.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "reports/report_export.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"

namespace quiln::reports {

namespace {

// Indexed by the table number of CDPOPUP and CodeList::pick, so the order must follow theirs; slot
// 0 is a filler because the numbers start at 1.
const char* const kTables[] = {"", "Cartype", "Company", "Product", "Subcon", "RepList"};

using data::check;

}  // namespace

ReportScreen::ReportScreen(core::ProgramSession& session, core::Settings& settings, core::CurrentUser& user,
                           platform::PrintDevice& device, CodeList& codes)
    : session_(session), settings_(settings), user_(user), device_(device), codes_(codes) {}

// Releases the binding but leaves the tables open; closing them is the work of close().
ReportScreen::~ReportScreen() { binding_.reset(); }

bool ReportScreen::open() {
  session_.closeAll();
  const data::SiteFolders folders{settings_.CDRV1, settings_.CDRV2, settings_.CDRV3, settings_.CDRV4};
  if (!openReportTables(session_.tableContext(), folders, settings_.CTABLE)) {
    // Some tables may have opened before the one that failed, so they are closed again.
    session_.closeAll();
    return false;
  }
  // Comes after the tables are open, because the initial values are taken from them.
  selection_ = initialSelection(session_.tables(), session_.tableContext().clock.today());
  binding_ = std::make_unique<SelectionBinding>(session_.env(), selection_);
  if (rdd::WorkArea* list = session_.tables().find("RepList")) check(list->goTop(), "DBGOTOP");
  return true;
}

void ReportScreen::close() {
  binding_.reset();
  session_.closeAll();
}

// Names are matched exactly, case included, and an unknown one gives null. The pointer leads into
// selection_, so writing through it changes the selection itself.
std::string* ReportScreen::variable(const std::string& name) {
  ReportSelection& s = selection_;
  const std::pair<const char*, std::string*> vars[] = {
      {"cRepNam", &s.cRepNam}, {"cTypBeg", &s.cTypBeg}, {"cTypEnd", &s.cTypEnd}, {"cComBeg", &s.cComBeg},
      {"cComEnd", &s.cComEnd}, {"cProBeg", &s.cProBeg}, {"cProEnd", &s.cProEnd}, {"cTabBeg", &s.cTabBeg},
      {"cTabEnd", &s.cTabEnd}};
  for (const auto& [n, v] : vars)
    if (name == n) return v;
  return nullptr;
}

bool ReportScreen::CDPOPUP(int table, const std::string& variableName) {
  std::string* value = variable(variableName);
  // The range is tested before the array is indexed; a number outside 1 to 5 ends like a table
  // that is not open, with the value left unchecked.
  rdd::WorkArea* area = table >= 1 && table <= 5 ? session_.tables().find(kTables[table]) : nullptr;
  if (value == nullptr || area == nullptr || !area->used()) return true;
  check(session_.tables().select(area->number()), "DBSELECTAREA");
  // The whole value, trailing blanks included: a code typed in part is not found.
  auto code = [&] { return area->get("CODE").value().text; };
  auto found = area->seek(*value);
  if (!found.ok()) data::raiseTableError(found.status(), "DBSEEK");
  // The code found is compared in full, since a seek may stop on a longer code that merely begins
  // with the value: "AB" landing on "AB001" still opens the list. On a match the area stays on
  // that record, which ok and saveExcel rely on for RepList.
  if (!found.value() || code() != *value) {
    const std::string start = text::trimBlanksBothEnds(*value);
    // The trimmed value is used to open the list near what was typed. A blank one skips the seek
    // and starts at the top.
    auto near = start.empty() ? Result<bool>(false) : area->seek(start);
    if (!near.ok() || !near.value()) check(area->goTop(), "DBGOTOP");
    codes_.pick(table, *area);
    // If the list closes at end of file there is no record to take a code from, and the value
    // stays as typed.
    if (!area->eof()) *value = code();
  }
  if (rdd::WorkArea* lines = session_.tables().find("WData")) (void)session_.tables().select(lines->number());
  return true;
}

RunOutcome ReportScreen::ok() {
  // The report field is checked as on leaving it, so RepList stands on the code entered: a field
  // never touched would otherwise run the first report, as whatever kind its blank code says.
  CDPOPUP(5, "cRepNam");
  const data::SiteFolders folders{settings_.CDRV1, settings_.CDRV2, settings_.CDRV3, settings_.CDRV4};
  ReportContext ctx{
      session_.tableContext(), session_.env(), folders, text::trimBlanksBothEnds(user_.CUSER), selection_, meterMoved};
  // The empty paper size means the page reported by the print job's canvas is used.
  return runReport(ctx, settings_, {&device_, {}, nullptr});
}

RunOutcome ReportScreen::saveExcel(const std::string& path) {
  CDPOPUP(5, "cRepNam");
  const data::SiteFolders folders{settings_.CDRV1, settings_.CDRV2, settings_.CDRV3, settings_.CDRV4};
  ReportContext ctx{
      session_.tableContext(), session_.env(), folders, text::trimBlanksBothEnds(user_.CUSER), selection_, meterMoved};
  platform::Ui& ui = session_.tableContext().ui;
  const QString title = QString::fromUtf8("ส่วนการจัดทำรายงาน");
  const std::string code = currentReportCode(ctx);
  // REPSTART is called directly below, without the choice runReport makes, so layout reports have
  // to be turned away here.
  if (!code.empty() && (code[0] == 'D' || code[0] == 'd')) {
    ui.information(QString::fromUtf8("รายงาน ") + platform::fromTis620(text::trimBlanksBothEnds(code)) +
                       QString::fromUtf8(" เป็นรายงานแบบกำหนดรูปแบบ บันทึกเป็น Excel ไม่ได้"),
                   title);
    return RunOutcome::Stopped;
  }
  PrintedReport printed;
  // Without a device nothing is drawn; the run just collects titles, columns and lines into
  // printed.
  const RunOutcome outcome = REPSTART(ctx, settings_, {nullptr, {}, &printed});
  if (outcome != RunOutcome::Printed) return outcome;
  std::string error;
  if (!writeXlsx(printed, path, error)) {
    ui.warning(QString::fromUtf8("บันทึกแฟ้ม ") + QString::fromLocal8Bit(path.c_str()) + QString::fromUtf8(" ไม่ได้: ") +
                   QString::fromUtf8(error.c_str()),
               title);
    return RunOutcome::NotPrinted;
  }
  return RunOutcome::Printed;
}

}  // namespace quiln::reports

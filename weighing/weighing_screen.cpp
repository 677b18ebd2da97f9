/*
 * Drives the weighing screen over two tables: Head holds the tickets, Detail their weighed lines,
 * joined by the INDENT text both carry. open() has to succeed first, because head() and detail()
 * raise an error for a table that is not open. Navigation and finished edits come to PRODISP,
 * which loads the ticket under the Head cursor into the shared vars_ and scopes Detail to it. A
 * header goes from PROEDIT through PROGETU to PROGETC; a line goes from PRODTEDIT through
 * saveLine. With two-pass weighing on, changes that can affect the on-site rows update them under
 * an OnSiteHold.
 */
#include "weighing/weighing_screen.h"

#include <cmath>

#include "audit/record/audit_record.h"
#include "core/event_sounds.h"
#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/access.h"
#include "data/catalogue.h"
#include "data/counter.h"
#include "data/on_site.h"
#include "data/vehicles.h"
#include "data/zero.h"
#include "platform/ports/clock.h"
#include "platform/ports/sound.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/ntx/ntx.h"
#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/casefold.h"
#include "runtime/text/format.h"
#include "runtime/text/number.h"
#include "runtime/text/tis620.h"
#include "weighing/entry_text.h"
#include "weighing/on_site_list.h"
#include "weighing/search_line.h"
#include "weighing/ticket_printer.h"
#include "weighing/weight_reader.h"

namespace quiln::weighing {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
std::string tis(const char* utf8) { return text::utf8ToTis620(utf8); }

// An empty setting matches no letter, and whatever follows the first letter is ignored.
bool startsWith(const std::string& setting, char c) { return !setting.empty() && setting[0] == c; }

// True for an empty string as well as for one made of spaces, since find_first_not_of gives npos
// for both.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Only lengthens: a text longer than width comes back uncut. The count is in bytes, which in
// TIS-620 are also characters.
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A failed read goes to raiseTableError before the value is touched, so callers can take the
// result as the field's content. numberOf and dateOf work the same way for the other value types.
std::string textOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) data::raiseTableError(v.status(), "FIELDGET");
  return v.value().text;
}
double numberOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) data::raiseTableError(v.status(), "FIELDGET");
  return v.value().number;
}
text::Date dateOf(rdd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  if (!v) data::raiseTableError(v.status(), "FIELDGET");
  return v.value().date;
}
void put(rdd::WorkArea& a, const char* field, const dbf::Value& v) {
  if (Status s = a.put(field, v); !s) data::raiseTableError(s, "REPLACE");
}

using data::check;

// Fixed width and decimals give equal weights equal texts, so the old and new sides of saveLine's
// audit entries are in the same form.
std::string weightText(double v) { return text::STR(v, kWeightWidth, kWeightDecimals); }

// Widths of the screen's text variables: those of the fields they edit.
constexpr size_t kCodeWidth = 10, kRemarkWidth = 40, kLineCode = 20, kLineRemark = 20;

const char* const kTitleRecording = "  ส่วนการบันทึกข้อมูล";
const char* const kTitleOnSite = "  รถในลาน";
const char* const kTitleTare = "  ส่วนน้ำหนักรถเปล่า";
// Two workstations weighed the same truck: the later save is refused.
const char* const kWeighedElsewhere = "รายการนี้มีการบันทึกน้ำหนักจากเครื่องอื่นไปแล้ว การแก้ไขนี้ไม่ได้บันทึก";

}  // namespace

// Position 12 of 340 with 3 lines gives "12/340 (3)" after the Thai word; with no ticket the
// position is 0.
std::string recordStatus(uint64_t position, uint64_t count, int lines) {
  return tis("ข้อมูล ") + std::to_string(position) + "/" + std::to_string(count) + " (" + std::to_string(lines) +
         ")";
}

WeighingScreen::WeighingScreen(ScreenServices services)
    : s_(services), conditions_(services.settings, services.session.env(), services.session.tables(), services.picker) {
  // The hook ignores the text it is given and announces the whole screen as changed.
  conditions_.setRepaint([this](const std::string&) { notify(); });
}

// The line variables are bound by address into the session's environment, which lives on after
// this object, so the names have to go before the members do. After a normal close() both calls
// find nothing left to remove.
WeighingScreen::~WeighingScreen() {
  unbindLineVariables();
  unbindVariables();
}

const core::Settings& WeighingScreen::settings() const { return s_.settings; }

// Looked up by alias on each call, since the tables are closed and reopened with the screen.
// Finding the table does not select it.
rdd::WorkArea& WeighingScreen::head() {
  rdd::WorkArea* a = s_.session.tables().find("Head");
  if (!a) data::raiseTableError(Status(ErrorCode::NotFound, "Head"), "SELECT");
  return *a;
}
rdd::WorkArea& WeighingScreen::detail() {
  rdd::WorkArea* a = s_.session.tables().find("Detail");
  if (!a) data::raiseTableError(Status(ErrorCode::NotFound, "Detail"), "SELECT");
  return *a;
}
void WeighingScreen::selectHead() { check(s_.session.tables().select("Head"), "SELECT"); }
void WeighingScreen::selectDetail() { check(s_.session.tables().select("Detail"), "SELECT"); }

void WeighingScreen::notify() {
  if (changed_) changed_();
}

void WeighingScreen::tone(double hz) const { s_.sound.tone(hz, 1); }

// The name passed in is not used: the lock falls on the current record of whichever table is
// selected. A caller therefore selects the table first, as PRODISP does with selectDetail() before
// it corrects a line.
void WeighingScreen::lockCurrent(const char*) { data::REC_LOCK(s_.session.tableContext(), 0); }
// Works on the selected table as well and leaves the cursor on the new record, which the caller
// then fills with put().
void WeighingScreen::appendCurrent(const char*) { data::ADD_REC(s_.session.tableContext(), 0); }

// bound_ keeps a repeated call from binding the names twice; unbindVariables() clears it again.
void WeighingScreen::bindVariables() {
  if (bound_) return;
  bindScreenVariables(s_.session.env(), vars_);
  bound_ = true;
}

void WeighingScreen::unbindVariables() {
  if (!bound_) return;
  removeScreenVariables(s_.session.env());
  bound_ = false;
}

// The names point straight at the members of line_, so an expression sees a code or weight as soon
// as it is entered. PRODTEDIT binds them before its loop and removes them when it returns.
void WeighingScreen::bindLineVariables() {
  if (lineBound_) return;
  expr::Environment& env = s_.session.env();
  LineVars& l = line_;
  for (auto [name, ptr] : {std::pair{"cdItem", &l.cdItem}, {"cdProduct", &l.cdProduct}, {"cdProName", &l.cdProName},
                           {"cdRemark1", &l.cdRemark1}, {"cdRemark2", &l.cdRemark2}})
    env.bindString(name, ptr);
  for (auto [name, ptr] : {std::pair{"cdTare", &l.cdTare}, {"cdGross", &l.cdGross}, {"cdNet", &l.cdNet}})
    env.bindNumber(name, ptr);
  lineBound_ = true;
}

void WeighingScreen::unbindLineVariables() {
  if (!lineBound_) return;
  // This list must match the names in bindLineVariables: one left out would stay in the
  // environment, pointing into line_ after the screen is gone.
  for (const char* name : {"cdItem", "cdProduct", "cdProName", "cdRemark1", "cdRemark2", "cdTare", "cdGross", "cdNet"})
    s_.session.env().remove(name);
  lineBound_ = false;
}

// ---- Opening and closing

bool WeighingScreen::open() {
  // Tables the session still has open are closed first, so the aliases below are free.
  s_.session.closeAll();
  data::TableContext& ctx = s_.session.tableContext();
  const std::string& table = s_.settings.CDRV1;
  const std::string& exe = s_.settings.CDRV2;
  // alias is the name the other methods find the table by: WData is opened as Detail and Data as
  // Head. key sets the walking order, lines by INDENT then RECORD and tickets by date, time and
  // number; the seeks further down rely on it.
  struct Spec {
    const std::string& folder;
    const char* file;
    const char* key;
    const char* alias;
  } specs[] = {
      {exe, "Audit", "dtos(date)+time", "Audit"},       {table, "Company", "code", "Company"},
      {table, "Product", "code", "Product"},            {table, "Cartype", "code", "Cartype"},
      {table, "Subcon", "code", "Subcon"},              {table, "Userlist", "code", "Userlist"},
      {exe, "WData", "indent+record", "Detail"},        {exe, "Data", "dtos(date)+time+ticket", "Head"},
  };
  for (const Spec& sp : specs) {
    // One table that cannot be opened undoes the rest: the ones opened so far are closed and the
    // caller gets false, so no half-opened set remains.
    if (!data::OPEN(ctx, sp.folder, sp.file, sp.key, false, sp.file, sp.file, sp.alias)) {
      s_.session.closeAll();
      return false;
    }
  }
  rdd::Workspace& ws = s_.session.tables();
  // With the relation set, moving to a line also moves Product to that line's code.
  check(detail().setRelation(*ws.find("Product"), "PRODUCT"), "DBSETRELATION");
  setHeadRelations();
  // Bound before PROBOTTOM(), because the PRODISP it ends in runs the conditions on this same
  // environment.
  bindVariables();
  positions_.forget();
  // lExit is true while tickets are merely browsed. PROEDIT, PRODTEDIT, the search button and
  // trucksOnSite clear it for as long as their own work lasts.
  vars_.lExit = true;
  selectHead();
  PROBOTTOM();
  return true;
}

// Each unbind checks its own flag, so this also works when no line entry was ever started.
void WeighingScreen::close() {
  unbindLineVariables();
  s_.session.closeAll();
  unbindVariables();
}

// Clearing first makes this repeatable: ticketTaken calls it once directly and once more through
// Relink, and the relations are not doubled.
void WeighingScreen::setHeadRelations() {
  rdd::Workspace& ws = s_.session.tables();
  head().clearRelations();
  check(head().setRelation(*ws.find("Company"), "COMPANY"), "DBSETRELATION");
  check(head().setRelation(*ws.find("Cartype"), "CARTYPE"), "DBSETRELATION");
  check(head().setRelation(*ws.find("Subcon"), "SUBCON"), "DBSETRELATION");
}

// ---- Display

uint64_t WeighingScreen::headPosition() {
  rdd::WorkArea& h = head();
  // No ticket counts as position 0, so an empty table shows 0/0. Otherwise positions_ supplies the
  // place and is told the answer for the next display.
  if (h.eof()) return 0;
  auto position = positions_.positionOf(h);
  if (!position) data::raiseTableError(position.status(), "ORDKEYNO");
  positions_.remember(h, *position);
  return *position;
}

void WeighingScreen::knowPosition(uint64_t position) { positions_.remember(head(), position); }

// from is the record that was left, 0 when there was none; delta is the number of steps in index
// order, negative towards the first ticket.
void WeighingScreen::setPositionAfterMove(uint32_t from, int64_t delta) { positions_.moved(head(), from, delta); }

// Shows the ticket under the Head cursor. readTicket fills vars_ from the ticket and its lines,
// stored totals that differ are corrected, Detail is scoped to the ticket, and then the status
// text and the conditions are brought up to date. Nearly every action ends here, so it must cope
// with Head standing past the end.
void WeighingScreen::PRODISP(bool keepLine) {
  selectHead();
  rdd::WorkArea& h = head();
  rdd::WorkArea& d = detail();
  const std::string indent = textOf(h, "INDENT");
  // Taken before the lines are read, because reading them moves the Detail cursor. Record numbers
  // start at 1, so 0 can stand for no line.
  const uint32_t remembered = d.eof() ? 0 : d.recno();
  // The scope may still be that of the ticket shown before, which would hide this ticket's lines
  // from readTicket.
  d.clearScope();
  // Lines moved to another day with their ticket, or renumbered, are put right as they are read.
  readTicket(s_.session.tables(), vars_, [&](rdd::WorkArea& line, int items) {
    const std::string item = data::ZERO(items, 4);
    // A line that is already right is neither locked nor written, so plain browsing leaves it
    // alone. With items at 3 the expected ITEM is "0003".
    if (dateOf(line, "DATE") == vars_.cDate && textOf(line, "ITEM") == item) return;
    selectDetail();
    lockCurrent("WData");
    put(line, "DATE", dbf::Value::ofDate(vars_.cDate));
    put(line, "ITEM", dbf::Value::character(item));
    check(line.unlockAll(), "DBUNLOCK");
    // The lock needed Detail selected; Head is selected again before readTicket goes on.
    selectHead();
  });
  // Compared without a lock, so a ticket whose totals agree costs no write. correctHeadTotals
  // counts again under the lock before it acts on a difference.
  if (!h.eof() && (numberOf(h, "GROSS") != vars_.cGross || numberOf(h, "TARE") != vars_.cTare)) correctHeadTotals();
  check(d.setScope(indent), "ORDSCOPE");
  // The remembered line is useful only while the ticket stays the same. Navigation methods leave
  // keepLine off and so start at the first line of the new ticket.
  if (keepLine && remembered != 0) {
    check(d.goTo(remembered), "DBGOTO");
  } else {
    check(d.goTop(), "DBGOTOP");
  }
  auto count = h.recordCount();
  if (!count) data::raiseTableError(count.status(), "LASTREC");
  vars_.cRecStat = recordStatus(headPosition(), *count, static_cast<int>(vars_.nItem));
  conditions_.VARDEFINE();
  mode_ = Mode::Browsing;
  focus_.clear();
  notify();
}

// Past the last ticket (the blank a new entry starts from). Not the last ticket and one skip on:
// another workstation's ticket saved in between would be the one shown.
void WeighingScreen::toNoTicket() { check(head().goTo(0), "DBGOTO"); }

// The shown ticket's totals put right from its lines. Counted again under the ticket's lock:
// another workstation may be saving a line of this very ticket, and totals counted before its
// save would overwrite the ones it writes after. A ticket locked elsewhere is left to its writer.
void WeighingScreen::correctHeadTotals() {
  selectHead();
  rdd::WorkArea& h = head();
  rdd::WorkArea& d = detail();
  if (!data::REC_LOCK(s_.session.tableContext(), -1)) return;
  const std::string indent = textOf(h, "INDENT");
  double gross = 0, tare = 0;
  // The index key is INDENT followed by RECORD, so seeking INDENT alone lands on the ticket's
  // first line and the loop runs until INDENT changes. PRODISP has cleared the scope by now and
  // sets it after this call.
  auto found = d.seek(indent);
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  for (; !d.eof() && textOf(d, "INDENT") == indent; check(d.skip(1), "DBSKIP")) {
    // Marked lines do not count: with 24000 on a plain line and 8000 on a marked one, the gross
    // total is 24000.
    if (d.deleted()) continue;
    gross += numberOf(d, "GROSS");
    tare += numberOf(d, "TARE");
  }
  // Tested again with the lock held, since another workstation may have stored the right totals in
  // the meantime.
  if (numberOf(h, "GROSS") != gross || numberOf(h, "TARE") != tare) {
    put(h, "GROSS", dbf::Value::numeric(gross));
    put(h, "TARE", dbf::Value::numeric(tare));
  }
  check(h.unlockAll(), "DBUNLOCK");
  // vars_ takes the fresh sums even when nothing had to be written, so the display matches the
  // lines just counted.
  vars_.cGross = gross;
  vars_.cTare = tare;
}

// Stores the running totals that saveLine keeps in vars_, without counting the lines again.
// PRODTEDIT leaves this out after a refused save, when those totals may be out of date.
void WeighingScreen::writeHeadTotals() {
  selectHead();
  rdd::WorkArea& h = head();
  lockCurrent("Data");
  put(h, "GROSS", dbf::Value::numeric(vars_.cGross));
  put(h, "TARE", dbf::Value::numeric(vars_.cTare));
  check(h.unlockAll(), "DBUNLOCK");
}

// ---- Navigation

void WeighingScreen::PRONEXT() {
  selectHead();
  rdd::WorkArea& h = head();
  const uint32_t before = h.eof() ? 0 : h.recno();
  check(h.skip(1), "DBSKIP");
  // From the last ticket the skip runs past the end, so goBottom() comes back and the display
  // stays on the last ticket.
  if (h.eof()) {
    tone(900);
    check(h.goBottom(), "DBGOBOTTOM");
  } else {
    // One skip in index order shifts the position by one, so it can be derived from the position
    // of the ticket just left.
    setPositionAfterMove(before, +1);
  }
  PRODISP();
}

void WeighingScreen::PROPREV() {
  selectHead();
  rdd::WorkArea& h = head();
  const uint32_t before = h.eof() ? 0 : h.recno();
  check(h.skip(-1), "DBSKIP");
  // At the first ticket the step back sets bof; going to the same record again keeps that ticket.
  // In an empty table before is 0 and there is no record to return to.
  if (h.bof()) {
    tone(900);
    if (before) check(h.goTo(before), "DBGOTO");
  } else {
    setPositionAfterMove(before, -1);
  }
  PRODISP();
}

void WeighingScreen::PROTOP() {
  selectHead();
  check(head().goTop(), "DBGOTOP");
  // In an empty table the status still shows 0, because headPosition tests for the end of the
  // table first.
  knowPosition(1);
  PRODISP();
}

void WeighingScreen::PROBOTTOM() {
  selectHead();
  rdd::WorkArea& h = head();
  check(h.goBottom(), "DBGOBOTTOM");
  auto count = h.recordCount();
  // The last ticket's position is the record count, 340 of 340 for example, so it need not be
  // worked out from the index.
  if (count) knowPosition(*count);
  PRODISP();
}

// ---- Header entry

void WeighingScreen::PROEDIT(bool isNew) {
  // Opens the header for entry, either blank for a new ticket or filled from the current one. It
  // writes nothing to the ticket: PROGETU stores the entry and PROGETC ends it.
  selectHead();
  rdd::WorkArea& h = head();
  if (!isNew && h.eof()) return;  // an empty table: no ticket to edit
  vars_.lExit = false;
  // PROGETU reads this to tell an append from a change to an existing record.
  vars_.nStep = isNew;
  // PROGETC returns to this record when the entry ends without a save, and 0 sends it to no
  // ticket. It has to be read before toNoTicket() moves the cursor.
  vars_.nOldRec = h.eof() ? 0 : h.recno();
  if (isNew) toNoTicket();
  PRODISP();
  vars_.lExit = false;
  if (isNew) {
    // 'R' looks at the next number without taking it, so the number shown is provisional. PROGETU
    // takes the real one with 'A' on saving, and it can be higher if another workstation saved
    // first.
    vars_.cTicket = CONSEC('R').value_or(std::string(10, '0'));
    vars_.cDate = s_.session.tableContext().clock.today();
    vars_.cTime = s_.session.tableContext().clock.timeText();
  }
  for (std::string* code : {&vars_.cCarType, &vars_.cCompany, &vars_.cSubcon}) *code = padded(*code, kCodeWidth);
  for (std::string* r : {&vars_.cRemark1, &vars_.cRemark2, &vars_.cRemark3}) *r = padded(*r, kRemarkWidth);
  // Set after PRODISP, which puts the mode back to Browsing and clears the focus.
  mode_ = isNew ? Mode::NewEntry : Mode::HeaderEdit;
  focus_ = isNew ? "cCarType" : "cTicket";
  notify();
}

bool WeighingScreen::fieldEnabled(const std::string& variable) const {
  if (mode_ == Mode::Browsing) return false;
  // A new ticket gets its number on saving, so the number can be typed only when an existing
  // ticket is edited.
  if (variable == "cTicket") return mode_ == Mode::HeaderEdit;
  if (variable == "cCarType" || variable == "cCompany" || variable == "cSubcon") return true;
  // CCONDV lists the remark numbers that are open for entry: "13" enables cRemark1 and cRemark3
  // and leaves cRemark2 closed.
  for (int n = 1; n <= 3; ++n)
    if (variable == "cRemark" + std::to_string(n)) return s_.settings.CCONDV.find(char('0' + n)) != std::string::npos;
  return false;
}

// Looks up the code just entered and passes the focus on: vehicle type, company, subcon, then the
// first remark.
void WeighingScreen::leaveCodeField(CodeKind kind) {
  conditions_.CDPOP(kind);
  focus_ = kind == CodeKind::CarType ? "cCompany" : kind == CodeKind::Company ? "cSubcon" : "cRemark1";
  conditions_.PCOND(0);
  notify();
}

// Refuses a blank number and nothing more; digits and duplicates are checked in PROGETU.
bool WeighingScreen::ticketFieldAccepts() const { return !blank(vars_.cTicket); }

// Walks Head until another record carries the number, then returns to the ticket it started from.
// number must come without trailing blanks, since only the stored side is trimmed here. The cursor
// has to be on a ticket, because its record is the one left out of the comparison.
bool WeighingScreen::ticketTaken(const std::string& number) {
  rdd::WorkArea& h = head();
  const uint32_t own = h.recno();
  bool taken = false;
  // Only the number is read: the related names need not follow every step.
  h.clearRelations();
  // Puts the relations back even when a read in the scan raises an error.
  struct Relink {
    WeighingScreen* s;
    ~Relink() { s->setHeadRelations(); }
  } relink{this};
  {
    rdd::ReadScan scan(h);
    check(h.goTop(), "DBGOTOP");
    while (!h.eof() && !taken) {
      taken = h.recno() != own && text::trimTrailingBlanks(textOf(h, "TICKET")) == number;
      check(h.skip(1), "DBSKIP");
    }
  }
  // Set again before the move, so that Company, Cartype and Subcon follow Head back to its ticket.
  // The destructor alone would run after the move.
  setHeadRelations();
  check(h.goTo(own), "DBGOTO");
  return taken;
}

// Stores the header entry. The checks run first, and the header is written only after they pass:
// codes filled in, number valid for an existing ticket, then COMPCHK. A new ticket is appended and
// an old one locked, and both then share the same field writes.
void WeighingScreen::PROGETU() {
  selectHead();
  // The entry stays open with its values, so the operator can fill in the missing code.
  if (blank(vars_.cCarType) || blank(vars_.cCompany) || blank(vars_.cSubcon)) {
    s_.ui.information(u("กรุณาระบุข้อมูลเพิ่มเติม"), u(kTitleRecording));
    return;
  }
  rdd::WorkArea& h = head();
  std::optional<data::OnSiteHold> onSite;  // rows copy the ticket's number, plate and company
  if (!vars_.nStep) {
    if (h.eof()) {  // no ticket to write to
      PROGETC();
      return;
    }
    // The number is the field's "@9": digits, and not blank. Two tickets never share one.
    const std::string number = text::trimTrailingBlanks(vars_.cTicket);
    const char* refusal = nullptr;
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      refusal = "กรุณาระบุเลขที่บัตรชั่งเป็นตัวเลข";
    } else if (number != text::trimTrailingBlanks(textOf(h, "TICKET")) && ticketTaken(number)) {
      refusal = "เลขที่บัตรชั่งนี้มีในข้อมูลแล้ว !";
    }
    if (refusal) {
      tone(900);
      s_.ui.warning(u(refusal), u(kTitleRecording));
      focus_ = "cTicket";
      notify();
      return;
    }
  }
  // Unlike the refusals above, this one drops the entry: PROGETC returns to the ticket shown
  // before.
  if (!conditions_.COMPCHK(s_.ui)) {
    s_.sounds.TSOUND(11);
    PROGETC();
    return;
  }
  if (vars_.nStep) {
    // Taken as late as possible, after every check, because 'A' moves the counter on and an entry
    // refused earlier would leave a gap.
    std::optional<std::string> number = CONSEC('A');
    if (!number) {
      // The number could not be had: nothing is written and the entry stays open with its values.
      s_.ui.information(u("ไม่สามารถออกเลขที่บัตรชั่งได้ กรุณาบันทึกใหม่อีกครั้ง"), u(kTitleRecording));
      return;
    }
    vars_.cTicket = *number;
    // INDENT() works on Detail while Head still stands at no ticket; the key it returns will join
    // the new ticket to its lines.
    const std::string key = INDENT();
    selectHead();
    appendCurrent("Data");
    put(h, "STAFF", dbf::Value::character(s_.user.CUSER));
    put(h, "INDENT", dbf::Value::character(key));
    // PROGETC goes to nOldRec, so after a save it shows the ticket just appended.
    vars_.nPos = vars_.nOldRec = h.recno();
  } else {
    // Must come before the puts below: auditHeader reads the old values from the record itself.
    if (startsWith(s_.settings.CAUDITR, 'Y')) auditHeader();
    // The hold is taken before the record lock, the same order as in PRODEL, saveLine and
    // PRODTDEL. Two workstations taking them in opposite orders could wait for each other.
    if (twoPass()) onSite.emplace(s_.session.tableContext(), s_.settings.CDRV2);
    selectHead();
    lockCurrent("Data");
    positions_.forget();  // the date, time or number may move the ticket in the order
  }
  put(h, "CARTYPE", dbf::Value::character(vars_.cCarType));
  put(h, "COMPANY", dbf::Value::character(vars_.cCompany));
  put(h, "SUBCON", dbf::Value::character(vars_.cSubcon));
  put(h, "REMARK1", dbf::Value::character(vars_.cRemark1));
  put(h, "REMARK2", dbf::Value::character(vars_.cRemark2));
  put(h, "REMARK3", dbf::Value::character(vars_.cRemark3));
  put(h, "TICKET", dbf::Value::character(vars_.cTicket));
  put(h, "DATE", dbf::Value::ofDate(vars_.cDate));
  put(h, "TIME", dbf::Value::character(vars_.cTime));
  put(h, "GROSS", dbf::Value::numeric(vars_.cGross));
  put(h, "TARE", dbf::Value::numeric(vars_.cTare));
  // Committed while still locked, so the next workstation to get the lock reads the new values.
  check(h.commit(), "DBCOMMIT");
  check(h.unlockAll(), "DBUNLOCK");
  if (onSite) {
    // Run after the header is stored, since the rows are built from the records and not from
    // vars_. The hold is released straight afterwards.
    syncOnSite(*onSite);
    onSite.reset();
    selectHead();
  }
  knowPosition(0);
  s_.sounds.TSOUND(10);
  PROGETC();
}

// Pairs each stored field with its entry in vars_ and hands every pair to AUDITADD, changed or
// not. Entries are filed under the number the ticket had before, even when the number itself is
// being changed.
void WeighingScreen::auditHeader() {
  rdd::WorkArea& h = head();
  audit::AuditRecorder rec(s_.session.tableContext(), s_.user.CUSER);
  const std::string ticket = textOf(h, "TICKET");
  struct Pair {
    std::string oldText, newText, description;
  };
  const Pair pairs[] = {
      {textOf(h, "CARTYPE"), vars_.cCarType, tis(audit::label::kCarType)},
      {textOf(h, "COMPANY"), vars_.cCompany, tis(audit::label::kCompany)},
      {textOf(h, "SUBCON"), vars_.cSubcon, s_.settings.CTABLE},
      {textOf(h, "REMARK1"), vars_.cRemark1, s_.settings.CRMK1},
      {textOf(h, "REMARK2"), vars_.cRemark2, s_.settings.CRMK2},
      {textOf(h, "REMARK3"), vars_.cRemark3, s_.settings.CRMK3},
      {ticket, vars_.cTicket, tis(audit::label::kTicket)},
      {text::dtoc(dateOf(h, "DATE")), text::dtoc(vars_.cDate), tis(audit::label::kDate)},
      {textOf(h, "TIME"), vars_.cTime, tis(audit::label::kTime)},
  };
  for (const Pair& p : pairs) rec.AUDITADD(ticket, p.oldText, p.newText, p.description);
}

void WeighingScreen::PROGETC() {
  // Ends an entry, whether it was saved, dropped or had no ticket to write to, and displays the
  // record PROEDIT or PROGETU left in nOldRec.
  selectHead();
  rdd::WorkArea& h = head();
  if (vars_.nOldRec > 0) {
    check(h.goTo(uint32_t(vars_.nOldRec)), "DBGOTO");
  } else {
    toNoTicket();
  }
  PRODISP();
  vars_.lExit = true;
  notify();
}

// ---- Numbers and link keys

std::optional<std::string> WeighingScreen::CONSEC(char mode) {
  // Gives the next ticket number: 'R' only reads it, 'A' also moves the counter on. A common
  // counter above 0 is used first; at 0 or below the number comes from QIN of the current vehicle
  // type. An empty result means that no number could be had.
  std::optional<std::string> result;
  const bool opened = data::withCounter(s_.session.tableContext(), s_.settings.CDRV1, [&](rdd::WorkArea& c) {
    const double counter = std::floor(text::VAL(data::counterText(c)));
    if (counter <= 0) return;
    // A counter of 125 gives "0000000125", and in mode 'A' 126 is stored for the next ticket.
    result = data::ZERO(counter, 10);
    if (mode == 'A') data::setCounterText(c, core::numberText(counter + 1));
  });
  // A counter that could not be opened returns empty and does not fall through to QIN, which would
  // draw from a different series.
  if (!opened || result) {
    selectHead();
    return result;
  }
  // The weighing type's own counter.
  rdd::Workspace& ws = s_.session.tables();
  check(ws.select("Cartype"), "SELECT");
  rdd::WorkArea& t = ws.current();
  auto found = t.seek(vars_.cCarType);
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  if (!*found) {
    selectHead();
    // Without its record there is no counter to take a number from.
    if (mode == 'A') return std::nullopt;
    return std::string(10, '0');
  }
  // Locked before QIN is read, so two workstations cannot read the same value and both use it.
  if (mode == 'A') lockCurrent("Cartype");
  const double qin = numberOf(t, "QIN");
  result = data::ZERO(qin, 10);
  if (mode == 'A') {
    put(t, "QIN", dbf::Value::numeric(qin + 1));
    check(t.commit(), "DBCOMMIT");
    check(t.unlockAll(), "DBUNLOCK");
  }
  selectHead();
  return result;
}

std::string WeighingScreen::INDENT() {
  // The look-up must see every line, not only the grid's ticket.
  rdd::WorkArea& d = detail();
  d.clearScope();
  std::string key = data::makeLinkKey(d, s_.session.tableContext().clock);
  // Puts the grid's scope back. With no ticket there is nothing to scope to, as when PROGETU makes
  // the key for a new one.
  if (!head().eof()) check(d.setScope(textOf(head(), "INDENT")), "ORDSCOPE");
  selectHead();
  return key;
}

// ---- Deletion mark

void WeighingScreen::PRODEL() {
  // Switches the ticket's deletion mark on or off after a question and carries the same mark to
  // its lines. The records stay in the tables, so the mark can be taken off again the same way.
  selectHead();
  rdd::WorkArea& h = head();
  s_.sound.tone(900, 1);
  s_.sound.tone(800, 1);
  s_.sounds.TSOUND(8);
  if (h.eof()) {  // no ticket to mark
    PRODISP();
    return;
  }
  const bool marked = h.deleted();
  const QString question = marked ? u("ยกเลิกการสั่งลบข้อมูลนี้") : u("สั่งทำเครื่องหมายลบข้อมูลนี้");
  if (!s_.ui.question(question, u("กรุณายืนยันการทำงาน"), platform::DefaultButton::No)) {
    PRODISP();
    return;
  }
  const bool audit = startsWith(s_.settings.CAUDITR, 'Y');
  const std::string ticket = textOf(h, "TICKET");
  // Marking is recorded as the number changing to blanks, unmarking as blanks changing to the
  // number.
  const std::string blank(20, ' ');
  std::optional<data::OnSiteHold> onSite;
  if (twoPass()) onSite.emplace(s_.session.tableContext(), s_.settings.CDRV2);
  lockCurrent("Data");
  check(h.setDeleted(!marked), "DBDELETE");
  check(h.commit(), "DBCOMMIT");
  check(h.unlockAll(), "DBUNLOCK");
  if (audit) {
    audit::AuditRecorder rec(s_.session.tableContext(), s_.user.CUSER);
    if (marked) {
      rec.AUDITADD(ticket, blank, ticket, tis(audit::label::kUnmarked));
    } else {
      rec.AUDITADD(ticket, ticket, blank, tis(audit::label::kMarked));
    }
  }
  // The lines come before syncOnSite, because an on-site row is built from both the ticket and its
  // line.
  markLines(!marked);
  if (onSite) {
    syncOnSite(*onSite);
    onSite.reset();
  }
  selectHead();
  PRODISP();
}

// Goes through the ticket's lines and gives the hold the present row of each, or an empty one
// where waitingRow returns none. It leaves Detail without a scope and past the ticket's lines; the
// PRODISP that follows in both callers restores that.
void WeighingScreen::syncOnSite(data::OnSiteHold& hold) {
  rdd::WorkArea& d = detail();
  const std::string indent = textOf(head(), "INDENT");
  d.clearScope();
  auto found = d.seek(indent);
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  while (!d.eof() && textOf(d, "INDENT") == indent) {
    hold.put(textOf(d, "RECORD"), onSiteRow());
    check(d.skip(1), "DBSKIP");
  }
}

// Both cursors must be on the right records, Head on the ticket and Detail on its line. The row is
// stamped with the present date and time, not the ticket's.
std::optional<data::OnSiteRow> WeighingScreen::onSiteRow() {
  auto row = data::waitingRow(detail(), head(), s_.settings.CPLATEF);
  if (row) {
    row->date = s_.session.tableContext().clock.today();
    row->time = s_.session.tableContext().clock.timeText();
  }
  return row;
}

// Gives the lines of the ticket one common mark. A line marked on its own earlier is not
// remembered: after the ticket is marked and unmarked, that line is unmarked too.
void WeighingScreen::markLines(bool mark) {
  rdd::WorkArea& d = detail();
  const std::string indent = textOf(head(), "INDENT");
  selectDetail();
  d.clearScope();
  auto found = d.seek(indent);
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  while (!d.eof() && textOf(d, "INDENT") == indent) {
    // Lines that already carry the wanted mark are passed over without a lock.
    if (d.deleted() != mark) {
      lockCurrent("WData");
      check(d.setDeleted(mark), "DBDELETE");
      check(d.unlockAll(), "DBUNLOCK");
    }
    check(d.skip(1), "DBSKIP");
  }
  selectHead();
}

// ---- Buttons

bool WeighingScreen::allowed(int right) {
  // Right 0 stands for an action that needs none. A refusal tells the operator itself, so callers
  // just stop.
  if (right == 0 || s_.user.hasRight(right)) return true;
  s_.ui.information(QString::fromUtf8(core::kNoRightMessage), platform::Ui::informationTitle());
  return false;
}

void WeighingScreen::press(ImageButton button, bool rightClick) {
  switch (button) {
    case ImageButton::Prev: PROPREV(); break;
    case ImageButton::Next: PRONEXT(); break;
    case ImageButton::Top: PROTOP(); break;
    case ImageButton::Bottom: PROBOTTOM(); break;
    case ImageButton::New: PROEDIT(true); break;
    case ImageButton::Edit:
      if (allowed(7)) PROEDIT(false);
      break;
    case ImageButton::Delete:
      if (allowed(8)) PRODEL();
      break;
    case ImageButton::AddLine: {
      const double limit = text::VAL(s_.settings.CDLIMIT);
      // A limit of 0, which VAL also gives for text that is not a number, means no limit. With a
      // limit of 5 a line can be added while the ticket has 0 to 4.
      if (limit == 0 || vars_.nItem < limit) {
        PRODTEDIT(true);
        // Reads the ticket again from the tables after the dialog, keeping the line cursor, so the
        // totals also take in lines saved elsewhere.
        PRODISP(true);
      } else {
        s_.ui.information(u("ห้ามบันทึกเกิน ") + platform::fromTis620(s_.settings.CDLIMIT) + u(" รายการ"),
                          platform::Ui::informationTitle());
      }
      break;
    }
    case ImageButton::EditLine:
      if (allowed(7)) {
        PRODTEDIT(false);
        PRODISP(true);
      }
      break;
    case ImageButton::DeleteLine:
      if (allowed(8)) {
        PRODTDEL();
        PRODISP(true);
      }
      break;
    case ImageButton::Search:
      vars_.lExit = false;
      PROCSEEK();
      vars_.lExit = true;
      break;
    case ImageButton::Print: s_.printer.PROPRN(rightClick ? 2 : 1, true); break;
    case ImageButton::Door: break;  // the view closes the screen
  }
  notify();
}

// ---- Lines

bool WeighingScreen::tareEditable() const { return s_.user.hasRight(8) && startsWith(s_.settings.CWEDIT, '2'); }
// The gross weight asks for right 9 on top of what the tare needs.
bool WeighingScreen::grossEditable() const {
  return s_.user.hasRight(8) && s_.user.hasRight(9) && startsWith(s_.settings.CWEDIT, '2');
}
bool WeighingScreen::twoPass() const { return startsWith(s_.settings.CTWOPASS, 'Y'); }

// missing is the second weighing of a truck: a line opened with gross 24000 and tare 0 may take
// its tare even when CWEDIT does not allow edits. It tests the weights the line was opened with,
// so the button stays usable after a first reading.
bool WeighingScreen::tareButtonEnabled(bool isNew) const {
  const bool missing = twoPass() && openedTare_ == 0 && openedGross_ != 0;
  return startsWith(s_.settings.CBTNW1, '0') && (isNew || startsWith(s_.settings.CWEDIT, '2') || missing);
}
bool WeighingScreen::grossButtonEnabled(bool isNew) const {
  const bool missing = twoPass() && openedGross_ == 0 && openedTare_ != 0;
  return startsWith(s_.settings.CBTNW2, '0') && (isNew || startsWith(s_.settings.CWEDIT, '2') || missing);
}

bool WeighingScreen::simulatedWeights() const { return s_.reader.simulated(); }

// 1 reads the tare and any other number the gross. After a gross reading MACTARE may replace the
// tare. No reading leaves both weights as they were; the net is worked out anyway, so gross 24000
// and tare 9000 give 15000.
void WeighingScreen::weigh(int n) {
  std::optional<double> w = s_.reader.read(n);
  if (w) {
    if (n == 1) {
      line_.cdTare = *w;
    } else {
      line_.cdGross = *w;
      line_.cdTare = conditions_.MACTARE(line_.cdTare);
    }
  }
  line_.cdNet = line_.cdGross - line_.cdTare;
}

bool WeighingScreen::canStoreTare() const { return s_.user.hasRight(3); }

// Keeps the line's tare as the vehicle's own, under the plate found on the stored ticket. It
// returns true only when the weight was stored or a new vehicle added; each refusal shows its
// reason, apart from the last case, which has no message.
bool WeighingScreen::storeTare() {
  if (!allowed(3)) return false;
  const std::string& field = s_.settings.CPLATEF;
  // Read from the Head record, so a plate has to be saved with the ticket before it counts here.
  const std::string plate = head().eof() ? std::string() : data::ticketPlate(head(), field);
  const auto key = data::plateKey(plate);
  if (!key) {
    // The caption the operator knows the field by: the remark's, else the field's own name.
    std::string caption = field.empty() ? std::string("[Misc] PlateField") : field;
    const std::string* remarks[] = {&s_.settings.CRMK1, &s_.settings.CRMK2, &s_.settings.CRMK3};
    // With the field set to REMARK2, the message shows the caption from CRMK2, which is what the
    // operator sees on the ticket.
    for (int n = 1; n <= 3; ++n)
      if (text::equalsNoCase(field, "REMARK" + std::to_string(n))) caption = text::trimTrailingBlanks(*remarks[n - 1]);
    s_.ui.warning(u("บัตรชั่งนี้ไม่มีทะเบียนรถ: ใส่ทะเบียนในช่อง \"") + platform::fromTis620(caption) + u("\" ของบัตรชั่งก่อน"),
                  u(kTitleTare));
    return false;
  }
  const QString shownPlate = platform::fromTis620(text::trimTrailingBlanks(*key));
  const auto weight = [this](double w) { return QString::fromLatin1(showWeight(w, s_.settings.CWFORMAT)).trimmed(); };
  if (line_.cdTare <= 0) {
    s_.ui.warning(u("รายการนี้ยังไม่มีน้ำหนักภาชนะ (รถเปล่า) ที่จะเก็บเป็นน้ำหนักรถของทะเบียน ") + shownPlate,
                  u(kTitleTare));
    return false;
  }
  data::TableContext& ctx = s_.session.tableContext();
  const auto stored = data::findVehicle(ctx, s_.settings.CDRV2, *key);
  // Asks only when a usable tare would be replaced by a different one. A vehicle marked as deleted
  // skips the question, and storeVehicleTare reports it as Marked below.
  if (stored && !stored->deleted && stored->tare > 0 && stored->tare != line_.cdTare &&
      !s_.ui.question(u("ทะเบียน ") + shownPlate + u(" มีน้ำหนักรถเปล่า ") + weight(stored->tare) + u(" (ชั่งวันที่ ") +
                          QString::fromLatin1(text::dtoc(stored->date)) + u(") แทนด้วย ") + weight(line_.cdTare) + u(" ?"),
                      u(kTitleTare), platform::DefaultButton::No))
    return false;
  switch (data::storeVehicleTare(ctx, s_.settings.CDRV2, *key, line_.cdTare, ctx.clock.today(), vars_.cComName)) {
    case data::TareStore::Stored:
    case data::TareStore::Added:
      s_.ui.information(u("เก็บน้ำหนักรถเปล่า ") + weight(line_.cdTare) + u(" ของทะเบียน ") + shownPlate + u(" แล้ว"),
                        u(kTitleTare));
      return true;
    case data::TareStore::Marked:
      s_.ui.warning(u("ทะเบียน ") + shownPlate + u(" ถูกทำเครื่องหมายลบในตารางทะเบียนรถ จึงไม่ได้เก็บน้ำหนัก"), u(kTitleTare));
      return false;
    case data::TareStore::Busy:
      s_.ui.warning(u("เปิดตารางทะเบียนรถไม่ได้ (มีเครื่องอื่นใช้อยู่) จึงไม่ได้เก็บน้ำหนัก"), u(kTitleTare));
      return false;
    case data::TareStore::NoPlate: break;
  }
  return false;
}

void WeighingScreen::leaveProductField() {
  conditions_.CDPOP(CodeKind::Product);
  focus_ = "cdRemark1";
  conditions_.DCOND();
}

// Runs the line dialog on the current ticket. Editing goes round the loop once; adding opens a
// further line after each save, until the dialog is cancelled, a save is refused or the line limit
// is reached.
void WeighingScreen::PRODTEDIT(bool isNew) {
  rdd::WorkArea& h = head();
  rdd::WorkArea& d = detail();
  // The line to return to on cancel. It moves on with each save, so cancelling the third new line
  // leaves the cursor on the second.
  uint32_t origin = d.eof() ? 0 : d.recno();
  // Lines cannot be entered without a ticket or on one marked as deleted.
  if (h.eof() || h.deleted()) {
    selectHead();
    vars_.lExit = true;
    return;
  }
  vars_.lExit = false;
  selectDetail();
  bindLineVariables();
  rdd::WorkArea* product = s_.session.tables().find("Product");
  bool repeat = true, stale = false;
  while (repeat) {
    const bool onLine = !d.eof();
    // A new line also starts with the current line's product and remarks. As a save leaves the
    // cursor on the appended line, the next one inherits its values; only the weights start at 0.
    line_.cdProduct = padded(onLine ? textOf(d, "PRODUCT") : std::string(), kLineCode);
    line_.cdProName.clear();
    if (onLine && product) {  // sought here: a line just appended has not moved its relation yet
      auto found = product->seek(textOf(d, "PRODUCT"));
      if (found && *found) line_.cdProName = textOf(*product, "NAME");
    }
    line_.cdRemark1 = padded(onLine ? textOf(d, "REMARK1") : std::string(), kLineRemark);
    line_.cdRemark2 = padded(onLine ? textOf(d, "REMARK2") : std::string(), kLineRemark);
    openedGross_ = openedTare_ = 0;
    if (isNew) {
      line_.cdItem = data::ZERO(vars_.nItem + 1, 4);
      line_.cdGross = line_.cdTare = line_.cdNet = 0;
    } else {
      if (!onLine) {
        s_.ui.information(u("ไม่มีข้อมูลในตารางรหัส !"), u("  ส่วนแก้ไขข้อมูลในตารางรหัส"));
        unbindLineVariables();
        selectHead();
        vars_.lExit = true;
        return;
      }
      line_.cdItem = textOf(d, "ITEM");
      line_.cdGross = numberOf(d, "GROSS");
      line_.cdTare = numberOf(d, "TARE");
      line_.cdNet = line_.cdGross - line_.cdTare;
      // Kept apart from line_, which the dialog changes. saveLine compares them with the record to
      // notice another workstation's save, and the weigh buttons use them to see which weight is
      // missing.
      openedGross_ = line_.cdGross;
      openedTare_ = line_.cdTare;
      repeat = false;
    }
    // Without a dialog attached the entry counts as cancelled, so the loop ends.
    const LineDialogEnd end = lineDialog_ ? lineDialog_->run(*this, isNew) : LineDialogEnd::Cancel;
    const bool refused = end != LineDialogEnd::Cancel && !saveLine(isNew);
    if (refused) stale = true;  // the display after the dialog takes the totals from the lines
    if (end != LineDialogEnd::Cancel && !refused) {
      origin = d.recno();
      if (isNew) {
        const double limit = text::VAL(s_.settings.CDLIMIT);
        // saveLine has already counted the new line: with a limit of 3, the third save brings
        // nItem to 3 and no fourth dialog opens.
        if (limit > 0 && vars_.nItem >= limit) repeat = false;
      }
      // Brought up to date before the printing, because saveLine changes only gross and tare.
      vars_.cNet = vars_.cGross - vars_.cTare;
      if (end == LineDialogEnd::SaveAndPrint) {
        if (s_.settings.CBARCODE == 0) {
          s_.printer.PROPRN2(false);
        } else {
          s_.printer.BARPRN();
        }
      }
    } else {
      repeat = false;
      if (origin) check(d.goTo(origin), "DBGOTO");
    }
    notify();
    selectDetail();
  }
  openedGross_ = openedTare_ = 0;
  // Both values are compared so that a ticket whose totals did not change is not locked and
  // written.
  if (!stale && (numberOf(h, "GROSS") != vars_.cGross || numberOf(h, "TARE") != vars_.cTare)) writeHeadTotals();
  unbindLineVariables();
  selectHead();
  vars_.lExit = true;
  notify();
}

// Stores line_ in Detail and keeps the running totals in vars_ in step. It returns false, with
// nothing written, when the weights on record are no longer those the dialog was opened with.
bool WeighingScreen::saveLine(bool isNew) {
  rdd::WorkArea& h = head();
  rdd::WorkArea& d = detail();
  std::optional<data::OnSiteHold> onSite;
  // An edited line may have an on-site row to change or remove, so it takes the hold in any case.
  // A new line needs it only when it is half weighed.
  if (twoPass() && (!isNew || data::halfWeighed(line_.cdGross, line_.cdTare))) {
    onSite.emplace(s_.session.tableContext(), s_.settings.CDRV2);
    // Read again what other workstations wrote before the hold was had.
    check(h.goTo(h.recno()), "DBGOTO");
    if (!isNew) {
      check(d.goTo(d.recno()), "DBGOTO");
      // Opened at 24000 and 0, then given a tare of 9000 elsewhere, the line no longer matches and
      // this save is refused. Going on would overwrite that second weighing.
      if (numberOf(d, "GROSS") != openedGross_ || numberOf(d, "TARE") != openedTare_) {
        // Released before the message, so other workstations do not wait until the operator closes
        // it.
        onSite.reset();
        tone(900);
        s_.ui.warning(u(kWeighedElsewhere), u(kTitleRecording));
        return false;
      }
    }
  }
  const std::string headIndent = textOf(h, "INDENT");
  const text::Date headDate = dateOf(h, "DATE");
  if (isNew) {
    // Made before the append, while the look-up in Detail sees just the finished lines. INDENT()
    // leaves Head selected, hence the selectDetail() that follows.
    const std::string key = INDENT();
    selectDetail();
    appendCurrent("WData");
    put(d, "INDENT", dbf::Value::character(headIndent));
    put(d, "RECORD", dbf::Value::character(key));
    vars_.nItem += 1;
    vars_.cGross += line_.cdGross;
    vars_.cTare += line_.cdTare;
  } else {
    selectDetail();
    // The old weights come off before the new ones go on: a total of 40000 with a line changed
    // from 24000 to 24500 becomes 40500. The old values are read from the record, so this has to
    // precede the puts.
    vars_.cGross -= numberOf(d, "GROSS");
    vars_.cTare -= numberOf(d, "TARE");
    audit::AuditRecorder rec(s_.session.tableContext(), s_.user.CUSER);
    const std::string ticket = textOf(h, "TICKET");
    rec.AUDITADD(ticket, textOf(d, "PRODUCT"), line_.cdProduct, tis(audit::label::kProduct));
    rec.AUDITADD(ticket, textOf(d, "REMARK1"), line_.cdRemark1, s_.settings.CRMK4);
    rec.AUDITADD(ticket, textOf(d, "REMARK2"), line_.cdRemark2, s_.settings.CRMK5);
    rec.AUDITADD(ticket, weightText(numberOf(d, "GROSS")), weightText(line_.cdGross), tis(audit::label::kGross));
    rec.AUDITADD(ticket, weightText(numberOf(d, "TARE")), weightText(line_.cdTare), tis(audit::label::kTare));
    // Selected again after the audit entries, so the lock falls on the line whichever table the
    // recorder left selected.
    selectDetail();
    lockCurrent("WData");
    vars_.cGross += line_.cdGross;
    vars_.cTare += line_.cdTare;
  }
  put(d, "ITEM", dbf::Value::character(line_.cdItem));
  put(d, "DATE", dbf::Value::ofDate(headDate));
  put(d, "PRODUCT", dbf::Value::character(line_.cdProduct));
  put(d, "REMARK1", dbf::Value::character(line_.cdRemark1));
  put(d, "REMARK2", dbf::Value::character(line_.cdRemark2));
  put(d, "GROSS", dbf::Value::numeric(line_.cdGross));
  put(d, "TARE", dbf::Value::numeric(line_.cdTare));
  check(d.commit(), "DBCOMMIT");
  check(d.unlockAll(), "DBUNLOCK");
  // After the puts, because onSiteRow reads the weights from the record.
  if (onSite) onSite->put(textOf(d, "RECORD"), onSiteRow());
  return true;
}

// Switches the mark of one line. The ticket's totals are not touched here: the PRODISP(true) that
// press() runs next finds the difference and corrects them.
void WeighingScreen::PRODTDEL() {
  rdd::WorkArea& d = detail();
  if (!head().eof() && !d.eof()) {
    selectDetail();
    const bool marked = d.deleted();
    if (s_.ui.question(marked ? u("ยกเลิกเครื่องหมายลบ") : u("สั่งทำเครื่องหมายลบ"), u("  กรุณายืนยันการทำงาน"),
                       platform::DefaultButton::No)) {
      std::optional<data::OnSiteHold> onSite;
      if (twoPass()) {
        onSite.emplace(s_.session.tableContext(), s_.settings.CDRV2);
        check(head().goTo(head().recno()), "DBGOTO");  // its mark as it is now
        selectDetail();
      }
      lockCurrent("WData");
      check(d.setDeleted(!marked), "DBDELETE");
      check(d.unlockAll(), "DBUNLOCK");
      if (onSite) onSite->put(textOf(d, "RECORD"), onSiteRow());
      notify();
    }
  }
  selectHead();
}

void WeighingScreen::printLine() {
  if (s_.settings.CBARCODE == 0) {
    s_.printer.PROPRN2(true);
  } else {
    s_.printer.BARPRN();
  }
}

// ---- Search

void WeighingScreen::PROCSEEK() {
  // The display runs even without a match, since PROCSEEKS moves the Head cursor and leaves the
  // loading of vars_ to this call.
  if (search_) search_->run(*this);
  PRODISP();
}

std::string WeighingScreen::searchLine() { return SearchLine(head(), s_.settings.CWFORMAT).line(); }

// The ticket the forward search stops at, found by one pass over the tickets in file order: a
// search that finds nothing reads the records once and walks no index, and of the tickets whose
// line holds the text only the keys are compared. Two tickets with one key leave their order to the
// index: the walk decides then, as it does when the index does not hold the ticket chosen.
WeighingScreen::NextMatch WeighingScreen::nextMatchInFileOrder(const std::string& text, uint32_t from) {
  rdd::WorkArea& h = head();
  // Needs the cursor on the starting ticket, so it is read before the order is changed and the
  // pass begins.
  auto fromKey = h.keyFor(0);
  if (!fromKey) data::raiseTableError(fromKey.status(), "ORDKEYVAL");
  NextMatch next;
  next.walk = false;
  std::string bestKey;
  bool tie = false;
  {
    // Restores the index order on leaving the block, also when a read raises an error. gotoKey
    // below and the caller's skips depend on it.
    struct Reorder {
      rdd::WorkArea& h;
      int order;
      ~Reorder() { (void)h.setOrder(order); }
    } reorder{h, h.order()};
    check(h.setOrder(0), "ORDSETFOCUS");
    rdd::ReadScan scan(h);
    SearchLine line(h, s_.settings.CWFORMAT);
    check(h.goTop(), "DBGOTOP");
    for (; !h.eof(); check(h.skip(1), "DBSKIP")) {
      if (!line.contains(text)) continue;
      auto key = h.keyFor(0);
      if (!key) data::raiseTableError(key.status(), "ORDKEYVAL");
      if (*key == *fromKey) {
        if (h.recno() != from) tie = true;
        continue;
      }
      // A smaller key comes before the starting ticket in index order, so a forward search would
      // not meet it.
      if (*key < *fromKey) continue;
      if (next.recno != 0 && *key == bestKey) tie = true;
      if (next.recno == 0 || *key < bestKey) {
        bestKey = std::move(*key);
        next.recno = h.recno();
        tie = false;
      }
    }
  }
  if (tie) return NextMatch{};
  if (next.recno != 0) {
    ntx::Index* order = h.index(0);
    auto held = order->gotoKey(bestKey, next.recno);
    if (!held) data::raiseTableError(held.status(), "DBSEEK");
    if (!*held) return NextMatch{};
  }
  return next;
}

// Moves Head to the next ticket after the current one whose search line holds the text, or stays
// where it was and says so. The pass in file order is tried first; the walk along the index is
// used when that pass cannot decide.
bool WeighingScreen::PROCSEEKS(const std::string& text) {
  selectHead();
  rdd::WorkArea& h = head();
  const uint32_t remembered = h.eof() ? 0 : h.recno();
  // Counts steps in index order, starting with the skip before the loop: a match on the third
  // ticket after the start gives 3.
  int64_t moved = 1;
  // The search line holds codes only: the related names need not follow every step.
  h.clearRelations();
  struct Relink {
    WeighingScreen* s;
    ~Relink() { s->setHeadRelations(); }
  } relink{this};
  // Without a starting ticket there is no key to compare with, so the default NextMatch, which
  // asks for the walk, is used.
  const NextMatch next = remembered ? nextMatchInFileOrder(text, remembered) : NextMatch{};
  if (next.walk) {
    if (remembered) check(h.goTo(remembered), "DBGOTO");  // the pass in file order moved it
    rdd::ReadScan scan(h);
    SearchLine line(h, s_.settings.CWFORMAT);
    check(h.skip(1), "DBSKIP");
    while (!h.eof()) {
      if (line.contains(text)) break;
      check(h.skip(1), "DBSKIP");
      ++moved;
    }
  } else {
    check(h.goTo(next.recno), "DBGOTO");  // 0: past the end, nothing found
    // The pass in file order does not tell how many tickets lie between, so -1 marks the distance
    // as unknown.
    moved = -1;
  }
  const bool found = !h.eof();
  if (!found && remembered) check(h.goTo(remembered), "DBGOTO");
  setHeadRelations();
  if (!h.eof()) check(h.goTo(h.recno()), "DBGOTO");  // the names follow the ticket found
  if (!found) {
    s_.ui.information(u("ไม่พบข้อมูลที่ระบุ"), u("ส่วนค้นหาข้อมูลการชั่ง"));
  } else if (moved > 0) {
    setPositionAfterMove(remembered, moved);
  } else {
    // There is no step count to derive the position from, so 0 is given in place of one.
    knowPosition(0);
  }
  notify();
  return true;
}

// ---- Trucks on site

void WeighingScreen::trucksOnSite() {
  if (!onSiteEnabled() || !onSite_) return;
  data::TableContext& ctx = s_.session.tableContext();
  OnSiteList list;
  // The status is kept and tested after PRODISP, because the display has to be put right even when
  // the loading failed partway.
  Status loaded = list.load(s_.settings.CDRV2, s_.session.tables(), ctx.clock.today(), ctx.clock.timeText());
  PRODISP(true);  // the names looked up moved the code tables off the ticket's
  if (!loaded) {
    s_.ui.warning(u("อ่านรายการรถในลานไม่ได้: ") + QString::fromStdString(loaded.message()), u(kTitleOnSite));
    return;
  }
  vars_.lExit = false;
  const std::optional<size_t> chosen = onSite_->run(*this, list);
  vars_.lExit = true;
  // Closing the list without a choice leaves the ticket that was shown before.
  if (!chosen || *chosen >= list.entries().size()) {
    notify();
    return;
  }
  const data::OnSiteRow& row = list.entries()[*chosen].row;
  if (!showLine(row.indent, row.record)) {
    s_.ui.information(u("ไม่พบบัตรชั่งหรือรายการนี้แล้ว"), u(kTitleOnSite));
    notify();
    return;
  }
  rdd::WorkArea& d = detail();
  if (d.deleted() || head().deleted() || !data::halfWeighed(numberOf(d, "GROSS"), numberOf(d, "TARE"))) {
    // Another workstation weighed it out since the list was read.
    s_.ui.information(u("รายการนี้ชั่งน้ำหนักครบแล้ว"), u(kTitleOnSite));
    notify();
    return;
  }
  // Goes through press() so that the check for right 7 and the display after the edit apply here
  // as well.
  press(ImageButton::EditLine);
}

// Brings Head and Detail to the given ticket and line and displays them. When either is gone it
// returns false and shows the earlier ticket and line again.
bool WeighingScreen::showLine(const std::string& indent, const std::string& record) {
  selectHead();
  rdd::WorkArea& h = head();
  rdd::WorkArea& d = detail();
  const uint32_t lineBefore = d.eof() ? 0 : d.recno();
  d.clearScope();
  auto line = d.seek(indent + record);
  if (!line) data::raiseTableError(line.status(), "DBSEEK");
  // The key is two fields run together, so each is compared by itself before the match is
  // accepted.
  const uint32_t lineAt =
      *line && textOf(d, "INDENT") == indent && textOf(d, "RECORD") == record ? d.recno() : 0;
  uint32_t ticketAt = 0;
  if (lineAt) {
    const uint32_t headBefore = h.eof() ? 0 : h.recno();
    h.clearRelations();
    struct Relink {
      WeighingScreen* s;
      ~Relink() { s->setHeadRelations(); }
    } relink{this};
    {
      rdd::ReadScan scan(h);
      // The link key begins with the day the ticket was saved, its DATE the day its entry began: the
      // same day or the one before. A ticket not there (a date changed elsewhere) is walked for.
      auto part = [&](size_t at, size_t n) { return int(text::VAL(indent.substr(std::min(at, indent.size()), n))); };
      const text::Date day = indent.size() >= 8 ? text::fromYmd(part(0, 4), part(4, 2), part(6, 2)) : text::kEmptyDate;
      if (day != text::kEmptyDate) {
        // The soft seek lands on the first ticket from that day on. A key beginning 20240315
        // starts the walk at 14 March and ends it after 15 March, so two days are read instead of
        // the whole table.
        auto near = h.seek(text::dtos(day - 1), true);
        if (!near) data::raiseTableError(near.status(), "DBSEEK");
        while (!ticketAt && !h.eof() && dateOf(h, "DATE") <= day) {
          if (textOf(h, "INDENT") == indent) ticketAt = h.recno();
          check(h.skip(1), "DBSKIP");
        }
      }
      // Also reached when the key is too short to hold a date, as day is then empty.
      if (!ticketAt) {
        check(h.goTop(), "DBGOTOP");
        while (!ticketAt && !h.eof()) {
          if (textOf(h, "INDENT") == indent) ticketAt = h.recno();
          check(h.skip(1), "DBSKIP");
        }
      }
    }
    if (!ticketAt && headBefore) check(h.goTo(headBefore), "DBGOTO");
  }
  if (ticketAt) {
    // The relations are back by now, so this move takes the company, vehicle type and subcon
    // along.
    check(h.goTo(ticketAt), "DBGOTO");
    check(d.goTo(lineAt), "DBGOTO");
    knowPosition(0);
  } else if (lineBefore) {
    check(d.goTo(lineBefore), "DBGOTO");
  }
  // Keeps the line cursor set just above, either on the line asked for or on the earlier one; with
  // neither, the first line is shown.
  PRODISP(ticketAt || lineBefore);
  return ticketAt != 0;
}

}  // namespace quiln::weighing

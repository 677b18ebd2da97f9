/*
 * Drives a weighing screen end to end through the fixture: a test opens the screen, presses
 * buttons or calls the entry procedures, then checks the screen variables, the header and line
 * records, the audit rows, the messages and the printer calls. Line entry is scripted: steps
 * queued in the fake dialog beforehand are consumed when the screen runs it, and yes/no answers
 * are likewise set before the press that asks. Settings and rights are shared with the open
 * screen, so a change takes effect at the next action. A second workspace on the same tables plays
 * another workstation.
 */
#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "weighing/search_line.h"
#include "weighing/tests/screen_fixture.h"

namespace quiln::weighing::testing {
namespace {

// Writes the ticket counter through a workspace of its own, leaving the screen's work areas and
// current record alone. The table is opened exclusively, so nobody else may have it open at that
// moment, and it is closed again so the screen can take it. A failed assertion leaves only this
// helper; the calling test goes on.
void setConsec(const data::SiteFolders& f, const char* code) {
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock;
  data::TableContext c{ws, ui, clock};
  ASSERT_TRUE(data::NET_USE(c, f.table + "consec", true, 1));
  ASSERT_TRUE(ws.current().goTo(1));
  ASSERT_TRUE(ws.current().put("CODE", dbf::Value::character(code)));
  ASSERT_TRUE(ws.current().close());
}

// With no header record both line buttons must return before the dialog runs, because a line needs
// a ticket to belong to.
TEST_F(ScreenTest, AnEmptyTableShowsABlankTicketAndAddsNoLine) {
  WeighingScreen& s = open();
  EXPECT_EQ(var("cRecStat"), "ข้อมูล 0/0 (0)");
  EXPECT_EQ(var("cTicket"), "");
  s.press(ImageButton::AddLine);
  s.press(ImageButton::EditLine);
  EXPECT_TRUE(lineDialog.seen.empty());
  EXPECT_TRUE(s.canClose());
}

// Starting from 12, the preview pads the counter to ten digits and leaves it at 12. Only the save
// takes the number: the record gets 0000000012 and the counter moves on to 13. Without that split,
// an abandoned entry would leave a gap in the numbering.
TEST_F(ScreenTest, ANewTicketTakesTheCounterAndWritesItsHeaderOnly) {
  setConsec(folders, "12");
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  EXPECT_EQ(s.mode(), Mode::NewEntry);
  EXPECT_FALSE(s.canClose());
  EXPECT_EQ(var("cTicket"), "0000000012");  // the preview changes no counter
  EXPECT_EQ(consecCode(), "12");
  EXPECT_EQ(s.focusField(), "cCarType");
  newTicket();
  EXPECT_EQ(s.mode(), Mode::Browsing);
  EXPECT_TRUE(s.canClose());
  EXPECT_EQ(consecCode(), "13");
  rdd::WorkArea& h = s.head();
  EXPECT_EQ(trim(h.get("TICKET").value().text), "0000000012");
  EXPECT_EQ(trim(h.get("STAFF").value().text), "OP1");
  EXPECT_EQ(h.get("INDENT").value().text.size(), 15u);
  EXPECT_EQ(h.get("INDENT").value().text.substr(0, 8), "20240501");
  EXPECT_EQ(var("cComName"), "Alpha");
  EXPECT_EQ(var("cRecStat"), "ข้อมูล 1/1 (0)");
}

// The saved ticket takes number 1 and leaves the counter at 2. The second entry is abandoned
// through PROGETC, so the counter is still 2, one record exists, and the typed B2 gives way to the
// stored A1.
TEST_F(ScreenTest, ACancelledEntryWritesNothingAndConsumesNoNumber) {
  WeighingScreen& s = open();
  newTicket();
  const std::string shown = var("cTicket");
  s.press(ImageButton::New);
  s.vars().cCompany = "B2";
  s.PROGETC();
  EXPECT_EQ(consecCode(), "2");
  EXPECT_EQ(*s.head().recordCount(), 1u);
  EXPECT_EQ(var("cTicket"), shown);
  EXPECT_EQ(var("cCompany"), "A1");
}

// Only the type is filled in, so the save stops at the check for required codes: one message, no
// record, and the mode stays NewEntry so that the user can complete the entry.
TEST_F(ScreenTest, MissingCodesKeepTheEntryOpen) {
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  s.vars().cCarType = "IN";
  s.PROGETU();
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("กรุณาระบุข้อมูลเพิ่มเติม"));
  EXPECT_EQ(s.mode(), Mode::NewEntry);
  EXPECT_EQ(*s.head().recordCount(), 0u);
}

// A counter of 0 hands numbering over to the weighing type's record. The preview can show only
// zeros; the save takes 5 from QIN of type IN as 0000000005 and leaves 6 there.
TEST_F(ScreenTest, TheWeighingTypeCounterServesWhenTheTicketCounterIsZero) {
  setConsec(folders, "0");
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  EXPECT_EQ(var("cTicket"), "0000000000");
  newTicket("IN");
  EXPECT_EQ(trim(s.head().get("TICKET").value().text), "0000000005");
  rdd::WorkArea* t = session.tables().find("Cartype");
  ASSERT_TRUE(t->seek("IN"));
  EXPECT_EQ(t->get("QIN").value().number, 6);
}

// The number is obtained before anything is appended, so a failure to get it must leave the table
// without a half-made ticket and the typed values in place for another try.
TEST_F(ScreenTest, ACounterThatCannotBeHadIsToldAndNothingIsWritten) {
  WeighingScreen& s = open();
  rdd::Workspace other;
  platform::FakeUi otherUi;
  data::TableContext c{other, otherUi, clock};
  ASSERT_TRUE(data::NET_USE(c, folders.table + "consec", true, 1));  // held exclusively elsewhere
  newTicket();
  EXPECT_EQ(s.mode(), Mode::NewEntry);
  EXPECT_EQ(var("cCompany"), "A1");
  EXPECT_EQ(*s.head().recordCount(), 0u);
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.shown().back().title, QString::fromUtf8("  ส่วนการบันทึกข้อมูล"));
  // The exclusive hold has to end first, since setConsec needs the table exclusively itself.
  ASSERT_TRUE(other.current().close());
  // With the counter set to 0 the type's own record is the source; an unknown type has none.
  setConsec(folders, "0");
  s.vars().cCarType = "NONE";
  s.PROGETU();
  EXPECT_EQ(s.mode(), Mode::NewEntry);
  EXPECT_EQ(*s.head().recordCount(), 0u);
  // The same entry is still open after the refusals, and a type code padded with blanks is found
  // as well, so this save goes through and adds the single record.
  s.vars().cCarType = "IN        ";
  s.PROGETU();
  EXPECT_EQ(s.mode(), Mode::Browsing);
  EXPECT_EQ(*s.head().recordCount(), 1u);
}

// Totals are recomputed from the lines and also stored in the header: gross 5000 + 9000 = 14000,
// tare 1000 + 2000 = 3000. Once the first line is marked, gross is 9000, tare 2000 and net 7000,
// while the item count stays 2.
TEST_F(ScreenTest, LinesGiveTheTotalsAndTheirNumbersAtEveryDisplay) {
  WeighingScreen& s = open();
  newTicket();
  weighLine(1000, 5000, "P1");
  weighLine(2000, 9000, "P2");
  s.press(ImageButton::AddLine);  // the dialog reopens after each saved line until cancelled
  EXPECT_EQ(lineDialog.seen.size(), 3u);
  EXPECT_EQ(s.vars().nItem, 2);
  EXPECT_EQ(s.vars().cGross, 14000);
  EXPECT_EQ(s.vars().cTare, 3000);
  EXPECT_EQ(s.head().get("GROSS").value().number, 14000);
  EXPECT_EQ(var("cRecStat"), "ข้อมูล 1/1 (2)");
  // Mark the first line: it still counts and keeps its number, but leaves the totals.
  rdd::WorkArea& d = s.detail();
  ASSERT_TRUE(d.goTop());
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);
  EXPECT_EQ(s.vars().nItem, 2);
  EXPECT_EQ(s.vars().cGross, 9000);
  EXPECT_EQ(s.vars().cNet, 7000);
  EXPECT_EQ(s.head().get("TARE").value().number, 2000);
  ASSERT_TRUE(d.goBottom());
  // The second line keeps 0002 because the marked line before it still holds 0001.
  EXPECT_EQ(d.get("ITEM").value().text, "0002");
  EXPECT_EQ(d.get("DATE").value().date, text::fromYmd(2024, 5, 1));
}

// Totals that disagree with the lines are put right at the next display, but never over a
// ticket another workstation holds locked (it is saving a line and writes its own totals after):
// the screen shows the lines' totals and leaves the record to its writer until it is free.
TEST_F(ScreenTest, TheDisplayPutsTotalsRightOnlyOnATicketNobodyHoldsLocked) {
  // The lines give a gross of 5000 throughout. While the other side holds the lock, its 7000 must
  // survive the display; after the unlock, the next display replaces it with 5000.
  WeighingScreen& s = open();
  newTicket();
  weighLine(1000, 5000, "P1");
  s.press(ImageButton::AddLine);
  const uint32_t ticket = s.head().recno();

  rdd::Workspace other;
  platform::FakeUi otherUi;
  data::TableContext c{other, otherUi, clock};
  ASSERT_TRUE(data::OPEN(c, folders.data, "Data", "dtos(date)+time+ticket", false, "Data", "Data"));
  rdd::WorkArea& elsewhere = other.current();
  ASSERT_TRUE(elsewhere.goTo(ticket));
  // The lock is kept across the commit and the screen's redisplay. Releasing it earlier would let
  // the display overwrite 7000 and the test would prove nothing.
  ASSERT_TRUE(elsewhere.lockRecord());
  ASSERT_TRUE(elsewhere.put("GROSS", N(7000)));
  ASSERT_TRUE(elsewhere.commit());

  s.press(ImageButton::New);  // a display of the blank ticket, then back to this one
  s.PROGETC();
  ASSERT_EQ(s.head().recno(), ticket);
  EXPECT_EQ(s.vars().cGross, 5000);
  ASSERT_TRUE(elsewhere.goTo(ticket));
  EXPECT_EQ(elsewhere.get("GROSS").value().number, 7000);

  ASSERT_TRUE(elsewhere.unlockAll());
  s.PRODISP();
  EXPECT_EQ(s.vars().cGross, 5000);
  ASSERT_TRUE(elsewhere.goTo(ticket));
  EXPECT_EQ(elsewhere.get("GROSS").value().number, 5000);
}

// What print-ticket binds for a ticket is what the screen shows for it, with the condition values
// computed from those variables; a value that fails leaves no name behind.
TEST_F(ScreenTest, TheTicketOnScreenElsewhereHoldsWhatTheScreenShows) {
  // The names go into a separate environment, so each can be compared with the one the screen has
  // bound in the session. The ticket uses B2 and a marked line, so both a looked-up name and
  // totals that skip a line are covered.
  WeighingScreen& s = open();
  newTicket("IN", "B2");
  weighLine(1000, 5000, "P1");
  weighLine(2000, 9000, "P2");
  s.press(ImageButton::AddLine);
  ASSERT_TRUE(s.detail().goTop());
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);
  settings.CPVAR1 = "'T' + cTicket";
  // Two lines, one of them marked, give nItem 2 and cNet 9000 - 2000 = 7000, hence 2 * 10 + 7000 =
  // 7020.
  settings.CPVAR3 = "nItem * 10 + cNet";
  expr::Environment env;
  {
    // The names last as long as this object; the inner block ends its life so that their removal
    // can be checked.
    TicketOnScreen t(env, session.tables(), settings);
    for (const char* name : {"cTicket", "cCarName", "cComName", "cSubName", "cTime", "cDisStat"})
      EXPECT_EQ(env.get(name).string(), session.env().get(name).string()) << name;
    for (const char* name : {"nItem", "cGross", "cTare", "cNet", "nPos"})
      EXPECT_EQ(env.get(name).number(), session.env().get(name).number()) << name;
    EXPECT_EQ(env.get("cDate").dateValue(), s.vars().cDate);
    EXPECT_EQ(trim(env.get("cComName").string()), "Beta");
    EXPECT_EQ(env.get("cNet").number(), 7000);
    EXPECT_EQ(env.get("CVAR1").string(), "T" + s.vars().cTicket);
    // No expression was set for the second condition value, and its name is still bound, as 0.
    EXPECT_EQ(env.get("CVAR2").number(), 0);
    EXPECT_EQ(env.get("CVAR3").number(), 20 + 7000);
    EXPECT_EQ(trim(s.detail().get("ITEM").value().text), "0001");  // on the first line, as the screen shows it
  }
  EXPECT_FALSE(env.has("cTicket"));
  // Adding a number to a character value raises a runtime error during construction. The
  // destructor of an object that was never completed does not run, so the names already bound have
  // to be removed on the failure path too.
  settings.CPVAR2 = "cTicket + 1";
  auto shown = [&] { TicketOnScreen t(env, session.tables(), settings); };
  EXPECT_THROW(shown(), expr::RuntimeError);
  EXPECT_FALSE(env.has("cTicket"));
  EXPECT_FALSE(env.has("nItem"));
}

// One step is queued, yet the dialog is seen twice: the saved line reopens it, and the second run
// ends for want of a step. That second run shows what is carried over: the product with its
// looked-up name and both remarks, but not the weight of 700.
TEST_F(ScreenTest, ANewLineTakesOverProductAndRemarksWithWeightsZero) {
  WeighingScreen& s = open();
  newTicket();
  lineDialog.steps.push_back({[](WeighingScreen& w) {
    w.line().cdProduct = "P2";
    w.line().cdRemark1 = "R1";
    w.line().cdRemark2 = "R2";
    w.line().cdGross = 700;
  }});
  s.press(ImageButton::AddLine);
  ASSERT_EQ(lineDialog.seen.size(), 2u);
  const LineVars& second = lineDialog.seen[1];
  EXPECT_EQ(trim(second.cdProduct), "P2");
  EXPECT_EQ(trim(second.cdRemark1), "R1");
  EXPECT_EQ(trim(second.cdRemark2), "R2");
  EXPECT_EQ(text::tis620ToUtf8(trim(second.cdProName)), "Stone");
  EXPECT_EQ(second.cdItem, "0002");
  EXPECT_EQ(second.cdGross, 0);
  EXPECT_FALSE(session.env().has("cdGross"));  // released with the dialog
}

// Three steps are queued and only two are used, because the limit is checked before the dialog
// reopens. Marking a line makes no room: nItem stays 2 and the next attempt brings a message
// instead of a dialog.
TEST_F(ScreenTest, TheLineLimitCountsMarkedLines) {
  settings.CDLIMIT = "2";
  WeighingScreen& s = open();
  newTicket();
  weighLine(0, 10);
  weighLine(0, 20);
  weighLine(0, 30);
  s.press(ImageButton::AddLine);
  EXPECT_EQ(lineDialog.seen.size(), 2u);  // stops at the limit
  EXPECT_EQ(s.vars().nItem, 2);
  ASSERT_TRUE(s.detail().goTop());
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);
  s.press(ImageButton::AddLine);
  EXPECT_EQ(lineDialog.seen.size(), 2u);
  EXPECT_EQ(ui.shown().back().text, QString::fromUtf8("ห้ามบันทึกเกิน 2 รายการ"));
}

// An audit row holds the ticket number, the field's label, the old value and the new one. Line
// edits write rows although header auditing is off here, and one row is written for each changed
// value, so saving unchanged writes none.
TEST_F(ScreenTest, EditingALineAuditsOnlyWhatChangedWhateverTheAuditSetting) {
  WeighingScreen& s = open();
  newTicket();
  weighLine(100, 500, "P1");
  s.press(ImageButton::AddLine);
  ASSERT_TRUE(s.detail().goTop());
  lineDialog.steps.push_back({});  // saved unchanged
  s.press(ImageButton::EditLine);
  EXPECT_TRUE(auditRows().empty());
  lineDialog.steps.push_back({[](WeighingScreen& w) { w.line().cdGross = 650; }});
  s.press(ImageButton::EditLine);
  auto rows = auditRows();
  ASSERT_EQ(rows.size(), 1u);
  // Weights are audited as formatted text, ten wide with three decimals, so the leading blanks are
  // part of the expected value.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0000000001", "น้ำหนักรวม", "   500.000", "   650.000"}));
  EXPECT_EQ(s.vars().cGross, 650);
  EXPECT_EQ(s.vars().nItem, 1);
}

// Three edits in turn: A1 to B2 with auditing off, one without a change, then B2 back to A1
// together with a new ticket number. Only the last leaves rows.
TEST_F(ScreenTest, AHeaderEditAuditsChangedValuesUnderTheOldNumber) {
  WeighingScreen& s = open();
  newTicket();
  s.press(ImageButton::Edit);
  EXPECT_EQ(s.focusField(), "cTicket");
  s.vars().cCompany = "B2";
  s.PROGETU();
  EXPECT_TRUE(auditRows().empty());  // [Misc] Audit "N"
  settings.CAUDITR = "Y";
  s.press(ImageButton::Edit);
  s.PROGETU();
  EXPECT_TRUE(auditRows().empty());  // nothing changed
  s.press(ImageButton::Edit);
  s.vars().cCompany = "A1";
  s.vars().cTicket = "0000000099";
  s.PROGETU();
  auto rows = auditRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0000000001", "รหัสบริษัท", "B2", "A1"}));
  // Both rows are filed under 0000000001, the number before the edit, so the trail of a renumbered
  // ticket can be followed from its old number to 0000000099.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0000000001", "เลขลำดับเข้า", "0000000001", "0000000099"}));
  EXPECT_EQ(var("cTicket"), "0000000099");
}

// Two barriers are tested: the button does not enter edit mode without a record, and a direct call
// of the save with every code filled in neither appends a record nor writes an audit row.
TEST_F(ScreenTest, AHeaderEditOnAnEmptyTableIsNotStartedAndWritesNothing) {
  settings.CAUDITR = "Y";
  WeighingScreen& s = open();
  s.press(ImageButton::Edit);
  EXPECT_EQ(s.mode(), Mode::Browsing);
  EXPECT_TRUE(s.canClose());
  // Saving anyway (the button would be disabled): still nothing to write to.
  s.vars().cCarType = "IN";
  s.vars().cCompany = "A1";
  s.vars().cSubcon = "S1";
  s.vars().nStep = false;
  s.PROGETU();
  EXPECT_EQ(*s.head().recordCount(), 0u);
  EXPECT_TRUE(auditRows().empty());
}

TEST_F(ScreenTest, AHeaderEditRefusesANumberThatIsBlankNotDigitsOrAnotherTicketsOwn) {
  settings.CAUDITR = "Y";
  WeighingScreen& s = open();
  newTicket();
  newTicket();  // 0000000002, shown
  // Typed numbers and whether the save takes them. The ticket's own number is no duplicate of
  // itself. The one real change comes last because the refused cases expect the record still to
  // hold 0000000002.
  struct Case {
    const char* typed;
    bool stored;
  } cases[] = {{"          ", false}, {"AB        ", false}, {"12 3      ", false},
               {"0000000001", false}, {"0000000002", true},  {"0000000077", true}};
  for (const Case& c : cases) {
    // Messages of the previous case are dropped, so the count below belongs to this one alone.
    ui.clear();
    s.press(ImageButton::Edit);
    s.vars().cTicket = c.typed;
    // The field check turns away only a blank number. Non-digits such as "12 3" and a number used
    // by another ticket pass it and are caught by the save.
    EXPECT_EQ(s.ticketFieldAccepts(), std::string(c.typed).find_first_not_of(' ') != std::string::npos) << c.typed;
    s.PROGETU();
    if (c.stored) {
      EXPECT_EQ(s.mode(), Mode::Browsing) << c.typed;
      EXPECT_EQ(trim(s.head().get("TICKET").value().text), trim(c.typed));
    } else {
      EXPECT_EQ(s.mode(), Mode::HeaderEdit) << c.typed;  // the entry stays open
      EXPECT_EQ(s.focusField(), "cTicket");
      EXPECT_EQ(ui.shown().size(), 1u) << c.typed;
      // The refused entry is still open, so it is cancelled here; the next case has to start from
      // browsing.
      s.PROGETC();
      EXPECT_EQ(trim(s.head().get("TICKET").value().text), "0000000002") << c.typed;
    }
  }
  // Only the number that changed was audited.
  auto rows = auditRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0000000002", "เลขลำดับเข้า", "0000000002", "0000000077"}));
}

TEST_F(ScreenTest, EditingWithoutTheRightIsRefused) {
  // A blank in each position of the rights string means no right is granted.
  user.cTrustee = std::string(20, ' ');
  WeighingScreen& s = open();
  newTicket();
  // Clears earlier messages, so that exactly one refusal for Edit and one for Delete remain.
  ui.clear();
  s.press(ImageButton::Edit);
  s.press(ImageButton::Delete);
  EXPECT_EQ(s.mode(), Mode::Browsing);
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("คุณไม่มีอำนาจในหัวข้อนี้"));
  EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Information"));
}

// Marking the ticket marks its lines as well, so the gross drops to 0. Unmarking reaches each
// line, including the one marked beforehand, which gives 10 + 20 = 30 rather than 20: the ticket
// does not remember which lines were marked alone.
TEST_F(ScreenTest, TheDeletionMarkGoesToTheTicketAndItsLinesAndBack) {
  settings.CAUDITR = "Y";
  WeighingScreen& s = open();
  newTicket();
  weighLine(0, 10);
  weighLine(0, 20);
  s.press(ImageButton::AddLine);
  ASSERT_TRUE(s.detail().goTop());
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);  // one line marked on its own first
  ui.answerQuestion(true);
  s.press(ImageButton::Delete);
  EXPECT_TRUE(s.head().deleted());
  EXPECT_EQ(var("cDisStat"), "สั่งลบข้อมูล");
  EXPECT_EQ(s.vars().cGross, 0);
  ui.answerQuestion(true);
  s.press(ImageButton::Delete);
  EXPECT_FALSE(s.head().deleted());
  EXPECT_EQ(s.vars().cGross, 30);  // the line marked alone is unmarked too
  auto rows = auditRows();
  // Three marks were switched but only two rows exist: marking a single line is not audited. The
  // number stands as the old value on deletion and as the new value on recall.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0000000001", "สั่งลบข้อมูล", "0000000001", ""}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0000000001", "ยกเลิกการสั่งลบ", "", "0000000001"}));
  // A marked ticket opens no line dialog.
  ui.answerQuestion(true);
  s.press(ImageButton::Delete);
  const size_t runs = lineDialog.seen.size();
  s.press(ImageButton::AddLine);
  EXPECT_EQ(lineDialog.seen.size(), runs);
}

TEST_F(ScreenTest, NavigationBeepsAtEitherEndAndTheStatusFollows) {
  WeighingScreen& s = open();
  for (int i = 0; i < 3; ++i) {
    newTicket(i == 1 ? "OUT" : "IN");
    // The time is part of the index key. Moving the clock between tickets gives each its own key
    // and makes the index order the order of entry.
    clock.advance(std::chrono::seconds(5));
  }
  EXPECT_EQ(var("cRecStat"), "ข้อมูล 3/3 (0)");
  // At the last ticket Next only beeps; the position and the displayed ticket stay as they are.
  s.press(ImageButton::Next);
  EXPECT_EQ(sound.tones, (std::vector<platform::FakeSound::Tone>{{900, 1}}));
  EXPECT_EQ(var("cTicket"), "0000000003");
  s.press(ImageButton::Top);
  EXPECT_EQ(var("cRecStat"), "ข้อมูล 1/3 (0)");
  s.press(ImageButton::Prev);
  EXPECT_EQ(sound.tones.size(), 2u);
  EXPECT_EQ(var("cTicket"), "0000000001");
  s.press(ImageButton::Next);
  EXPECT_EQ(var("cRecStat"), "ข้อมูล 2/3 (0)");
  EXPECT_EQ(var("cCarName"), "ชั่งออก");
}

// A search begins after the current ticket and does not wrap round. A hit moves the screen; a miss
// shows a message and leaves it where it was, which is why the test returns to the top before each
// new search.
TEST_F(ScreenTest, TheSearchRunsForwardAcrossFieldsAndStopsAtTheEnd) {
  WeighingScreen& s = open();
  newTicket("IN", "A1");
  clock.advance(std::chrono::seconds(5));
  newTicket("IN", "B2");
  s.press(ImageButton::Top);
  ui.clear();
  EXPECT_EQ(s.searchLine().substr(0, 22), "0000000001,01/05/2024,");
  ASSERT_TRUE(s.PROCSEEKS("0002,01/05"));  // end of a number, a comma, the start of a date
  EXPECT_EQ(trim(s.head().get("TICKET").value().text), "0000000002");
  EXPECT_TRUE(ui.shown().empty());
  s.PROCSEEKS("0000000002");  // from the last ticket: not found at once
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่พบข้อมูลที่ระบุ"));
  EXPECT_EQ(trim(s.head().get("TICKET").value().text), "0000000002");
  s.press(ImageButton::Top);
  s.PROCSEEKS("");  // an empty text matches the next ticket
  EXPECT_EQ(trim(s.head().get("TICKET").value().text), "0000000002");
  s.press(ImageButton::Top);
  s.PROCSEEKS("Beta");  // names are not in the search line
  EXPECT_EQ(trim(s.head().get("TICKET").value().text), "0000000001");
}

// The search goes in the index's order from the current ticket, whatever order the records have
// in the file; tickets with one key take the index's own order between them.
TEST_F(ScreenTest, TheSearchGoesInIndexOrderFromTheCurrentTicket) {
  // Ticket 2 has company B2 and the others A1, so after record 1 moves to the end, searching for
  // A1 from ticket 2 must visit 3, 4 and 1, and then report that nothing was found.
  WeighingScreen& s = open();
  for (int i = 0; i < 4; ++i) {
    newTicket("IN", i == 1 ? "B2" : "A1");
    clock.advance(std::chrono::seconds(5));
  }
  rdd::Workspace other;
  platform::FakeUi otherUi;
  data::TableContext c{other, otherUi, clock};
  ASSERT_TRUE(data::OPEN(c, folders.data, "Data", "dtos(date)+time+ticket", false, "Data", "Data"));
  rdd::WorkArea& elsewhere = other.current();
  // Changes one field as the other workstation would: position, lock, write, unlock. The index
  // follows the write, so the screen meets the new order at its next move.
  auto rewrite = [&](uint32_t recno, const char* field, const char* value) {
    ASSERT_TRUE(elsewhere.goTo(recno));
    ASSERT_TRUE(elsewhere.lockRecord());
    ASSERT_TRUE(elsewhere.put(field, C(value)));
    ASSERT_TRUE(elsewhere.unlockAll());
  };
  rewrite(1, "TIME", "23:00:00");  // index order now 2, 3, 4, 1
  auto ticket = [&] { return trim(s.head().get("TICKET").value().text); };
  s.press(ImageButton::Top);
  ASSERT_EQ(ticket(), "0000000002");
  s.PROCSEEKS("A1");
  EXPECT_EQ(ticket(), "0000000003");
  s.PROCSEEKS("A1");
  EXPECT_EQ(ticket(), "0000000004");
  s.PROCSEEKS("A1");
  EXPECT_EQ(ticket(), "0000000001");  // first in the file, last in the index
  ui.clear();
  s.PROCSEEKS("A1");
  EXPECT_EQ(ticket(), "0000000001");
  ASSERT_EQ(ui.shown().size(), 1u);  // nothing after the last

  // Records 3 and 4 with one key: the search stops where a walk of the index stops.
  rewrite(3, "TIME", "10:00:15");
  rewrite(3, "TICKET", "0000000004");
  ASSERT_TRUE(elsewhere.goTop());
  ASSERT_TRUE(elsewhere.skip(1));
  // The order of equal keys is not assumed. The second entry is read from a walk of the index, and
  // the search from the top has to land on that same record.
  const uint32_t walked = elsewhere.recno();
  s.press(ImageButton::Top);
  s.PROCSEEKS("A1");
  EXPECT_EQ(s.head().recno(), walked);
}

TEST_F(ScreenTest, TheSearchFindsEveryPieceOfTheLineAndNothingElse) {
  // The weight is formatted only when a text could end in it: every piece of the line, the weight's
  // included, must still be found, and nothing that is not in it.
  WeighingScreen& s = open();
  s.press(ImageButton::New);
  s.vars().cCarType = "IN";
  s.vars().cCompany = "A1";
  s.vars().cSubcon = "S1";
  s.vars().cRemark1 = "R-7";
  s.PROGETU();
  weighLine(4000, 20000.5);
  s.press(ImageButton::AddLine);
  const std::string line = s.searchLine();
  // Net weight is 20000.5 - 4000 = 16000.5, formatted with grouping and three decimals to twelve
  // characters; with the comma before it, the tail is thirteen long.
  ASSERT_EQ(line.substr(line.size() - 13), ",  16,000.500");
  SearchLine search(s.head(), settings.CWFORMAT);
  // The lengths run from one character to pieces longer than the thirteen-character tail, so some
  // windows lie inside the weight, some straddle the comma before it and some never reach it.
  for (size_t length : {1, 2, 5, 9, 14, 40}) {
    for (size_t at = 0; at + length <= line.size(); ++at)
      EXPECT_TRUE(search.contains(line.substr(at, length))) << "[" << line.substr(at, length) << "]";
  }
  // Near misses: wrong letter case, one character past the end of the line, a wrong last digit, a
  // name instead of its code, and separators in places where the line has none.
  for (const char* absent : {"a1", "16,000.5001", " 16,000.501", "R-7,", "Alpha", "x,  16", ",,"})
    EXPECT_FALSE(search.contains(absent)) << absent;
  EXPECT_TRUE(search.contains(""));
}

// Calls are recorded in order, so the list also proves that nothing prints twice. Both forms of
// the Print button, the line print and the barcode after a line saved with printing are covered.
TEST_F(ScreenTest, ThePrintButtonsReachThePrinter) {
  WeighingScreen& s = open();
  newTicket();
  s.press(ImageButton::Print);
  s.press(ImageButton::Print, true);
  s.printLine();
  settings.CBARCODE = 1;
  weighLine(0, 5);
  // weighLine only queues its step, so the way that step ends can still be changed before AddLine
  // runs the dialog.
  lineDialog.steps.back().end = LineDialogEnd::SaveAndPrint;
  s.press(ImageButton::AddLine);
  EXPECT_EQ(printer.calls, (std::vector<std::string>{"PROPRN(1,T)", "PROPRN(2,T)", "PROPRN2(T)", "BARPRN()"}));
}

// With CWEDIT "2" the right at position 8 opens the tare field but not the gross field; with "0"
// the tare field is closed despite that right. CBTNW1 "1" disables the tare button and leaves the
// gross button usable.
TEST_F(ScreenTest, TheWeighButtonsFollowTheSettingsAndRights) {
  WeighingScreen& s = open();
  settings.CWEDIT = "2";
  user.cTrustee = std::string(20, ' ');
  user.cTrustee[7] = core::kRightGranted;  // position 8 only
  EXPECT_TRUE(s.tareEditable());
  EXPECT_FALSE(s.grossEditable());
  settings.CWEDIT = "0";
  EXPECT_FALSE(s.tareEditable());
  EXPECT_TRUE(s.tareButtonEnabled(true));
  EXPECT_FALSE(s.tareButtonEnabled(false));
  settings.CBTNW1 = "1";
  EXPECT_FALSE(s.tareButtonEnabled(true));
  EXPECT_TRUE(s.grossButtonEnabled(true));
}

// The first reading, 1234, becomes the tare. The second, 5000, becomes the gross and triggers the
// expression, so the tare turns into 5000 / 10 = 500 and the net into 4500. The tare must be
// computed after the gross is set, or it would use the earlier gross.
TEST_F(ScreenTest, ThePresetTareReplacesTheContainerAfterATotalWeighing) {
  settings.CMTARE = "cdGross / 10";
  WeighingScreen& s = open();
  newTicket();
  reader.readings = {1234.0, 5000.0};
  lineDialog.steps.push_back({[](WeighingScreen& w) {
    w.weigh(1);
    EXPECT_EQ(w.line().cdTare, 1234);
    w.weigh(2);
    EXPECT_EQ(w.line().cdGross, 5000);
    EXPECT_EQ(w.line().cdTare, 500);
    EXPECT_EQ(w.line().cdNet, 4500);
  }});
  s.press(ImageButton::AddLine);
  EXPECT_EQ(s.vars().cNet, 4500);
}

// Closing has to remove the variables from the session's environment, which outlives the screen,
// and close every table the session had open.
TEST_F(ScreenTest, ScreenVariablesLiveOnlyWhileTheScreenIsOpen) {
  WeighingScreen& s = open();
  EXPECT_TRUE(session.env().has("cTicket"));
  EXPECT_TRUE(session.env().has("lExit"));
  s.close();
  EXPECT_FALSE(session.env().has("cTicket"));
  EXPECT_TRUE(session.openTables().empty());
}

}  // namespace
}  // namespace quiln::weighing::testing

// Two-pass weighing: which lines wait for their second weighing, their rows in OnSite through
// completion, line and ticket marks and header edits, the weigh buttons of a saved line, two
// workstations completing the same truck, and the list of trucks on site that recalls a line.
#include <gtest/gtest.h>

#include "data/on_site.h"
#include "weighing/on_site_list.h"
#include "weighing/tests/screen_fixture.h"

namespace quiln::weighing::testing {
namespace {

class OnSiteTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    settings.CTWOPASS = "Y";
    settings.CPLATEF = "REMARK1";
  }
  std::vector<data::OnSiteRow> rows() {
    if (!std::filesystem::exists(data::onSitePath(folders.data))) return {};
    auto r = data::readOnSite(folders.data);
    EXPECT_TRUE(r) << r.status().message();
    return r ? *r : std::vector<data::OnSiteRow>{};
  }
  // A ticket whose first remark is the plate.
  void ticketWithPlate(const char* plate) {
    screen->press(ImageButton::New);
    screen->vars().cCarType = "IN";
    screen->vars().cCompany = "A1";
    screen->vars().cSubcon = "S1";
    screen->vars().cRemark1 = plate;
    screen->PROGETU();
  }
  // A ticket with one line weighed once (gross); its number.
  std::string truckIn(const std::string& plate, double gross = 30000) {
    ticketWithPlate(text::utf8ToTis620(plate).c_str());
    weighLine(0, gross, "P1");
    screen->press(ImageButton::AddLine);
    return screen->vars().cTicket;
  }
  // The line under the grid cursor opened in the dialog; edit runs inside it.
  void editLine(std::function<void(WeighingScreen&)> edit, LineDialogEnd end = LineDialogEnd::Save) {
    lineDialog.steps.push_back({std::move(edit), end});
    screen->press(ImageButton::EditLine);
  }
};

TEST_F(OnSiteTest, ALineWaitsWhenExactlyOneWeightIsTaken) {
  struct Case {
    const char* name;
    double tare, gross;
    bool waits;
    char taken;
    double weight;
  };
  const Case cases[] = {
      {"tare only", 1200, 0, true, 'T', 1200},
      {"gross only", 0, 25000, true, 'G', 25000},
      {"both", 1200, 25000, false, ' ', 0},
      {"neither", 0, 0, false, ' ', 0},
  };
  WeighingScreen& s = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ticketWithPlate("70-1234");
    weighLine(c.tare, c.gross, "P2");
    s.press(ImageButton::AddLine);
    const std::string ticket = s.vars().cTicket;
    std::vector<data::OnSiteRow> mine;
    for (const data::OnSiteRow& r : rows())
      if (r.ticket == ticket) mine.push_back(r);
    ASSERT_EQ(mine.size(), c.waits ? 1u : 0u);
    if (!c.waits) continue;
    EXPECT_EQ(trim(mine[0].plate), "70-1234");
    EXPECT_EQ(trim(mine[0].company), "A1");
    EXPECT_EQ(trim(mine[0].product), "P2");
    EXPECT_EQ(mine[0].taken, c.taken);
    EXPECT_EQ(mine[0].weight, c.weight);
    EXPECT_EQ(mine[0].date, clock.today());
    EXPECT_EQ(mine[0].record, s.detail().get("RECORD")->text);
  }
}

TEST_F(OnSiteTest, TheSettingOffKeepsNoTable) {
  settings.CTWOPASS = "N";
  WeighingScreen& s = open();
  ticketWithPlate("70-1234");
  weighLine(1200, 0);
  s.press(ImageButton::AddLine);
  ASSERT_TRUE(s.detail().goTop());
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);
  EXPECT_FALSE(std::filesystem::exists(data::onSitePath(folders.data)));
  EXPECT_FALSE(s.onSiteEnabled());
  // And a saved line's weigh buttons stay off without [Misc] Update "2".
  editLine([](WeighingScreen& w) {
    EXPECT_FALSE(w.tareButtonEnabled(false));
    EXPECT_FALSE(w.grossButtonEnabled(false));
  });
}

TEST_F(OnSiteTest, OnlyTheMissingWeighButtonOpensOnASavedLine) {
  struct Case {
    const char* name;
    double tare, gross;
    const char* update;
    bool tareOn, grossOn;
  };
  const Case cases[] = {
      {"tare taken", 1200, 0, "0", false, true},
      {"gross taken", 0, 25000, "0", true, false},
      {"both taken", 1200, 25000, "0", false, false},
      {"neither taken", 0, 0, "0", false, false},
      {"Update 2 as before", 1200, 0, "2", true, true},
  };
  WeighingScreen& s = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.CWEDIT = c.update;
    ticketWithPlate("70-1234");
    weighLine(c.tare, c.gross);
    s.press(ImageButton::AddLine);
    editLine([&](WeighingScreen& w) {
      EXPECT_EQ(w.tareButtonEnabled(false), c.tareOn);
      EXPECT_EQ(w.grossButtonEnabled(false), c.grossOn);
    }, LineDialogEnd::Cancel);
    EXPECT_EQ(s.tareButtonEnabled(false), c.update[0] == '2');  // outside the dialog: today's rule
  }
}

TEST_F(OnSiteTest, RowsFollowCompletionMarksAndHeaderEdits) {
  settings.CAUDITR = "Y";
  WeighingScreen& s = open();
  ticketWithPlate("70-1234");
  weighLine(1200, 0, "P1");
  weighLine(0, 30000, "P2");
  s.press(ImageButton::AddLine);
  ASSERT_EQ(rows().size(), 2u);
  const std::string moment = rows()[0].time;

  // A header edit: the rows show the new plate and keep the moment of their first weighing.
  clock.advance(std::chrono::minutes(5));
  s.press(ImageButton::Edit);
  s.vars().cRemark1 = "80-5678";
  s.PROGETU();
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(trim(rows()[0].plate), "80-5678");
  EXPECT_EQ(rows()[0].time, moment);

  // Marking a line removes its row, unmarking brings it back; likewise the ticket's mark.
  ASSERT_TRUE(s.detail().goTop());
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(trim(rows()[0].product), "P2");
  ui.answerQuestion(true);
  s.press(ImageButton::DeleteLine);
  EXPECT_EQ(rows().size(), 2u);
  ui.answerQuestion(true);
  s.press(ImageButton::Delete);
  EXPECT_TRUE(rows().empty());
  ui.answerQuestion(true);
  s.press(ImageButton::Delete);
  EXPECT_EQ(rows().size(), 2u);

  // The second weighing of the first line: only the gross button, then the row goes.
  ASSERT_TRUE(s.detail().goTop());
  reader.readings = {25000.0};
  editLine([](WeighingScreen& w) {
    ASSERT_TRUE(w.grossButtonEnabled(false));
    w.weigh(2);
  });
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(trim(rows()[0].product), "P2");
  ASSERT_TRUE(s.detail().goTop());
  EXPECT_EQ(s.detail().get("GROSS")->number, 25000);
  EXPECT_EQ(s.vars().cGross, 55000);
  EXPECT_EQ(s.vars().cTare, 1200);

  // Setting a weight back to 0 (with Update "2") makes the line wait again.
  settings.CWEDIT = "2";
  editLine([](WeighingScreen& w) { w.line().cdGross = 0; });
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(OnSiteTest, TwoWorkstationsCompletingOneTruckTheLaterIsToldAndWritesNothing) {
  WeighingScreen& a = open();
  ticketWithPlate("70-1234");
  weighLine(1200, 0);
  a.press(ImageButton::AddLine);
  ASSERT_EQ(rows().size(), 1u);

  // The second workstation: a session of its own on the same site, on the same ticket and line.
  platform::FakeUi ui2;
  core::ProgramSession session2{settings, user, ui2, clock};
  ScriptedReader reader2;
  ScriptedLineDialog dialog2;
  WeighingScreen b(ScreenServices{session2, settings, user, ui2, sound, sounds, picker, reader2, printer});
  b.setLineDialog(&dialog2);
  ASSERT_TRUE(b.open());
  ASSERT_EQ(b.vars().cTicket, a.vars().cTicket);
  reader.readings = {25000.0};
  reader2.readings = {26000.0};
  // b's dialog is open on the line while a weighs the truck and saves.
  dialog2.steps.push_back({[&](WeighingScreen& w) {
    ASSERT_TRUE(a.detail().goTop());
    lineDialog.steps.push_back({[](WeighingScreen& x) { x.weigh(2); }});
    a.press(ImageButton::EditLine);
    w.weigh(2);
  }});
  ASSERT_TRUE(b.detail().goTop());
  b.press(ImageButton::EditLine);

  EXPECT_TRUE(ui.shown().empty());
  ASSERT_EQ(ui2.shown().size(), 1u);
  EXPECT_EQ(ui2.shown()[0].kind, platform::FakeUi::Kind::Warning);
  EXPECT_EQ(ui2.shown()[0].text, QString::fromUtf8("รายการนี้มีการบันทึกน้ำหนักจากเครื่องอื่นไปแล้ว การแก้ไขนี้ไม่ได้บันทึก"));
  ASSERT_TRUE(b.detail().goTop());
  EXPECT_EQ(b.detail().get("GROSS")->number, 25000);  // the first save stands
  EXPECT_EQ(b.vars().cGross, 25000);                   // and the second screen shows it
  EXPECT_TRUE(rows().empty());
  int grossAudits = 0;
  for (const auto& r : auditRows()) grossAudits += r[1] == "น้ำหนักรวม";
  EXPECT_EQ(grossAudits, 1);
  b.close();
}

// The list as the dialog would use it: the entry the typed text finds alone is chosen.
struct TypingRunner : OnSiteRunner {
  std::string typed;
  std::vector<OnSiteEntry> listed;
  int runs = 0;
  std::optional<size_t> run(WeighingScreen&, const OnSiteList& list) override {
    ++runs;
    listed = list.entries();
    const std::vector<size_t> found = list.matching(text::utf8ToTis620(typed));
    if (found.size() != 1) return std::nullopt;
    return found[0];
  }
};

TEST_F(OnSiteTest, TheListFindsATruckByTicketNumberOrByThePlatesBeginning) {
  WeighingScreen& s = open();
  const std::string a = truckIn("70-1234"), b = truckIn("ab-55"), c = truckIn("กข 123");
  ticketWithPlate("70-9999");  // weighed out: not listed
  weighLine(1000, 30000, "P1");
  s.press(ImageButton::AddLine);
  clock.advance(std::chrono::minutes(95));

  OnSiteList list;
  ASSERT_TRUE(list.load(folders.data, session.tables(), clock.today(), clock.timeText()));
  ASSERT_EQ(list.entries().size(), 3u);
  EXPECT_EQ(trim(list.entries()[0].companyName), "Alpha");
  EXPECT_EQ(trim(list.entries()[0].productName), "Sand");
  EXPECT_EQ(list.entries()[0].minutes, 95);
  auto tickets = [&](const std::string& typed) {
    std::vector<std::string> t;
    for (size_t i : list.matching(text::utf8ToTis620(typed))) t.push_back(list.entries()[i].row.ticket);
    return t;
  };
  const std::string shortA = trim(a).substr(a.find_first_not_of('0'));
  const struct {
    std::string typed;
    std::vector<std::string> found;
  } cases[] = {
      {"", {a, b, c}},
      {trim(a), {a}},                   // as scanned, all ten digits
      {shortA, {a}},                    // as typed, without the zeros
      {" " + shortA + " ", {a}},
      {"0" + trim(a), {a}},
      {shortA + "0", {}},               // a number is never a prefix of another
      {"70", {a}},                      // the plate's beginning; not the weighed-out one
      {"AB", {b}},
      {"Ab-5", {b}},
      {"กข", {c}},
      {"ข", {}},                        // the beginning only
      {"x", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(tickets(k.typed), k.found) << "typed: [" << k.typed << "]";
}

TEST_F(OnSiteTest, ChoosingATruckOpensItsLineForTheMissingWeightAndTheRowGoes) {
  WeighingScreen& s = open();
  TypingRunner list;
  s.setOnSiteList(&list);
  // Weighed in at midnight: the entry began the day before the link key's day.
  clock.set(text::fromYmd(2024, 5, 1), {23, 59, 58, 0});
  s.press(ImageButton::New);
  s.vars().cCarType = "IN";
  s.vars().cCompany = "A1";
  s.vars().cSubcon = "S1";
  s.vars().cRemark1 = "70-1234";
  clock.set(text::fromYmd(2024, 5, 2), {0, 0, 3, 0});
  s.PROGETU();
  weighLine(0, 30000, "P1");
  s.press(ImageButton::AddLine);
  const std::string first = s.vars().cTicket;
  ASSERT_EQ(s.vars().cDate, text::fromYmd(2024, 5, 1));
  truckIn("ab-55");
  ticketWithPlate("80-1");  // another ticket in between, weighed out
  weighLine(1000, 20000, "P2");
  s.press(ImageButton::AddLine);

  list.typed = trim(first).substr(first.find_first_not_of('0'));
  reader.readings = {12000.0};
  lineDialog.steps.push_back({[&](WeighingScreen& w) {
    EXPECT_EQ(w.vars().cTicket, first);
    EXPECT_EQ(w.line().cdGross, 30000);
    EXPECT_TRUE(w.tareButtonEnabled(false));
    EXPECT_FALSE(w.grossButtonEnabled(false));
    w.weigh(1);
  }});
  s.trucksOnSite();
  EXPECT_EQ(list.runs, 1);
  EXPECT_EQ(list.listed.size(), 2u);
  EXPECT_TRUE(lineDialog.steps.empty());
  EXPECT_EQ(s.vars().cTicket, first);
  EXPECT_EQ(s.detail().get("TARE")->number, 12000);
  EXPECT_EQ(s.vars().cNet, 18000);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(trim(rows()[0].plate), "ab-55");
  EXPECT_TRUE(s.canClose());
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(OnSiteTest, AChosenTruckTheOperatorMayNotEditOrAlreadyWeighedOutOnlyShowsItsTicket) {
  WeighingScreen& s = open();
  TypingRunner list;
  s.setOnSiteList(&list);
  const std::string first = truckIn("70-1234");
  truckIn("ab-55");
  list.typed = "70";
  const size_t dialogs = lineDialog.seen.size();

  user.cTrustee[6] = ' ';  // no right 7: the edit-line button's refusal
  s.trucksOnSite();
  EXPECT_EQ(s.vars().cTicket, first);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8(core::kNoRightMessage));
  EXPECT_EQ(lineDialog.seen.size(), dialogs);
  user.cTrustee[6] = core::kRightGranted;

  // Weighed out by another workstation after the list was read.
  s.PROBOTTOM();
  ui.clear();
  list.typed = "70";
  struct WeighOutFirst : OnSiteRunner {
    TypingRunner& inner;
    OnSiteTest& t;
    WeighOutFirst(TypingRunner& i, OnSiteTest& test) : inner(i), t(test) {}
    std::optional<size_t> run(WeighingScreen& w, const OnSiteList& l) override {
      auto chosen = inner.run(w, l);
      rdd::WorkArea& d = w.detail();
      d.clearScope();
      EXPECT_TRUE(d.seek(l.entries()[*chosen].row.indent));
      EXPECT_TRUE(d.lockRecord());
      EXPECT_TRUE(d.put("TARE", dbf::Value::numeric(1000)));
      EXPECT_TRUE(d.commit());
      EXPECT_TRUE(d.unlockAll());
      return chosen;
    }
  } weighOut{list, *this};
  s.setOnSiteList(&weighOut);
  s.trucksOnSite();
  EXPECT_EQ(s.vars().cTicket, first);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("รายการนี้ชั่งน้ำหนักครบแล้ว"));
  EXPECT_EQ(lineDialog.seen.size(), dialogs);
}

TEST(OnSiteWaited, MinutesAndTheirText) {
  const text::Date d = text::fromYmd(2024, 5, 1);
  const struct {
    text::Date date;
    const char* from;
    text::Date today;
    const char* now;
    int64_t minutes;
    const char* shown;
  } cases[] = {
      {d, "10:00:00", d, "10:35:59", 35, "35 นาที"},
      {d, "23:50:00", d + 1, "01:05:00", 75, "1 ชม. 15 นาที"},
      {d, "08:00:00", d + 3, "12:30:00", 3 * 1440 + 270, "3 วัน 4 ชม."},
      {d, "10:00:00", d, "09:59:00", 0, "0 นาที"},  // another workstation's clock ahead
      {text::kEmptyDate, "", d, "10:00:00", 0, "0 นาที"},
  };
  for (const auto& c : cases) {
    const int64_t m = minutesBetween(c.date, c.from, c.today, c.now);
    EXPECT_EQ(m, c.minutes) << c.from << " " << c.now;
    EXPECT_EQ(waitedText(m), c.shown);
  }
}

}  // namespace
}  // namespace quiln::weighing::testing

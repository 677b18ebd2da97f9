// Two-pass weighing: which lines wait for their second weighing, their rows in OnSite through
// completion, line and ticket marks and header edits, the weigh buttons of a saved line, and two
// workstations completing the same truck.
#include <gtest/gtest.h>

#include "data/on_site.h"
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

}  // namespace
}  // namespace quiln::weighing::testing

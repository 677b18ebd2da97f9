// The report screen's logic: opening, the code checks and OK.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/report_screen.h"
#include "reports/tests/recording_canvas.h"
#include "reports/tests/report_fixture.h"
#include "runtime/rdd/workarea.h"
#include "runtime/testing/support.h"

namespace quiln::reports {
namespace {

using testing::day;

// Records what each list was opened on and moves to a scripted code, or stays (the close box).
struct ScriptedList : CodeList {
  std::vector<std::string> openedOn;
  std::string choose;
  void pick(int, rdd::WorkArea& area) override {
    openedOn.push_back(area.eof() ? "" : area.get("CODE").value().text);
    if (!choose.empty()) (void)area.seek(choose);
  }
};

class ReportScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.addReport("COMPANY", "By company",
                   {"INDEX company+ticket", "GROUP company", "CT 01 Ticket", "CD101 TICKET", "CT 02 Net",
                    "CD302 GROSS-TARE"});
    site.addReport("DLIST", "List", {"D LF SAYR1 00100 REPDATA->TICKET"});
    site.addReport("SALL", "Summary", {"INDEX company", "GROUP company", "GFOOT 'Company '+company", "CT 01 Company",
                                       "CD101 COMPANY", "CSZ01 20", "CT 02 Net", "CD302 GROSS-TARE"});
    site.addTickets({{"0000000001", day(9), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
    site.session = std::make_unique<core::ProgramSession>(site.settings, site.user, site.ui, site.clock);
    screen = std::make_unique<ReportScreen>(*site.session, site.settings, site.user, device, list);
    ASSERT_TRUE(screen->open());
  }
  testing::ReportSite site;
  testing::ReportDevice device;
  ScriptedList list;
  std::unique_ptr<ReportScreen> screen;
};

TEST_F(ReportScreenTest, OpensWithEveryCodeAndToday) {
  const ReportSelection& s = screen->selection();
  EXPECT_EQ(s.cTypBeg, "IN        ");
  EXPECT_EQ(s.cTypEnd, "OUT       ");
  EXPECT_EQ(s.cComEnd, "C3        ");
  EXPECT_EQ(s.dDayBeg, day(10));
  EXPECT_EQ(s.cRepNam, "        ");
  EXPECT_EQ(site.session->env().evaluate("cTimEnd").string(), "24:00:00");
}

TEST_F(ReportScreenTest, ExistingCodesStayOthersComeFromTheList) {
  screen->selection().cTypBeg = "OUT       ";
  screen->CDPOPUP(1, "cTypBeg");
  EXPECT_TRUE(list.openedOn.empty());

  // A type that does not exist: the list opens on its first record, and closing it keeps that one.
  screen->selection().cTypEnd = "XX        ";
  screen->CDPOPUP(1, "cTypEnd");
  EXPECT_THAT(list.openedOn, ::testing::ElementsAre("IN        "));
  EXPECT_EQ(screen->selection().cTypEnd, "IN        ");

  // The first letters of a report code: the list opens there, and the code chosen replaces them.
  list.choose = "DLIST";
  screen->selection().cRepNam = "CO      ";
  screen->CDPOPUP(5, "cRepNam");
  EXPECT_EQ(list.openedOn.back(), "COMPANY ");
  EXPECT_EQ(screen->selection().cRepNam, "DLIST   ");
  EXPECT_EQ(site.session->env().evaluate("ALIAS()").string(), "WDATA");
}

TEST_F(ReportScreenTest, OkOnADayWithoutTicketsGivesTheNoDataOutcome) {
  list.choose = "DLIST";
  screen->selection().cRepNam = "D       ";
  screen->CDPOPUP(5, "cRepNam");
  EXPECT_EQ(screen->ok(), RunOutcome::NoData);
  EXPECT_EQ(site.ui.shown().back().text.toStdString(), "ไม่มีข้อมูลตามรายการที่ระบุ");
  screen->close();
  EXPECT_FALSE(site.session->env().has("cRepNam"));
  EXPECT_EQ(site.session->tables().find("Data"), nullptr);
}

// OK checks the report field as leaving it does: a field never touched opens the report list.
TEST_F(ReportScreenTest, OkChecksTheReportField) {
  screen->selection().dDayBeg = day(9);
  list.choose = "SALL";
  EXPECT_EQ(screen->ok(), RunOutcome::Printed);
  EXPECT_THAT(list.openedOn, ::testing::ElementsAre("COMPANY "));
  EXPECT_EQ(screen->selection().cRepNam, "SALL    ");
  // The summary of the code chosen: its two title lines and a line for the company.
  const auto texts = testing::texts(*device.jobs.at(0).canvas);
  EXPECT_THAT(texts, ::testing::Contains("Summary"));
  EXPECT_THAT(texts, ::testing::Contains("  Company C1"));
  EXPECT_THAT(texts, ::testing::Not(::testing::Contains(::testing::HasSubstr("ตั้งแต่"))));
}

// A job that ends without output, a preview closed unprinted or a file not written, says so.
TEST_F(ReportScreenTest, AJobWithoutOutputIsNotPrinted) {
  screen->selection().dDayBeg = day(9);
  device.printed = false;
  for (const char* code : {"COMPANY ", "DLIST   "}) {
    screen->selection().cRepNam = code;
    EXPECT_EQ(screen->ok(), RunOutcome::NotPrinted) << code;
  }
  ASSERT_EQ(device.jobs.size(), 2u);
  EXPECT_TRUE(device.jobs[1].canvas->ended);
}

// Save as Excel beside the preview: a columnar report's file, or a message saying why not.
TEST_F(ReportScreenTest, SaveAsExcel) {
  quiln::testing::TempFolder folder;
  screen->selection().dDayBeg = day(9);
  struct Case {
    const char* code;
    std::string path;
    RunOutcome outcome;
    const char* says;  // "": nothing
  };
  const Case cases[] = {
      {"COMPANY ", folder.file("r.xlsx"), RunOutcome::Printed, ""},
      {"DLIST   ", folder.file("d.xlsx"), RunOutcome::Stopped, "รายงาน DLIST เป็นรายงานแบบกำหนดรูปแบบ บันทึกเป็น Excel ไม่ได้"},
      {"COMPANY ", folder.file("none/r.xlsx"), RunOutcome::NotPrinted, "none/r.xlsx ไม่ได้: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    site.ui.clear();
    screen->selection().cRepNam = c.code;
    EXPECT_EQ(screen->saveExcel(c.path), c.outcome);
    EXPECT_EQ(std::filesystem::exists(c.path), c.outcome == RunOutcome::Printed);
    if (*c.says == 0) {
      EXPECT_TRUE(site.ui.shown().empty());
    } else {
      ASSERT_EQ(site.ui.shown().size(), 1u);
      EXPECT_THAT(site.ui.shown()[0].text.toStdString(), ::testing::HasSubstr(c.says));
    }
  }
  EXPECT_TRUE(device.jobs.empty());
}

}  // namespace
}  // namespace quiln::reports

// Layout reports drawn on a recording canvas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/report_run.h"
#include "reports/tests/recording_canvas.h"
#include "reports/tests/report_fixture.h"
#include "runtime/rdd/workarea.h"

namespace quiln::reports {
namespace {

using testing::day;
using testing::ReportSite;
using testing::TestLine;
using ::testing::Contains;
using ::testing::ElementsAre;

// Each test adds its tickets, calls run() once and reads what the canvas recorded. The tickets
// come first because run() opens the session on the tables as they then stand.
class LayoutReportTest : public ::testing::Test {
 protected:
  // Changes to the selection go through narrow, which runs after open() because open() assigns a
  // fresh selection and would undo anything set earlier. The report name is set after narrow, so
  // narrow cannot choose another report.
  RunOutcome run(const std::vector<std::string>& layout, const std::function<void(ReportSelection&)>& narrow = {}) {
    site.addReport("DLIST", "Daily list", layout);
    site.open();
    if (narrow) narrow(site.selection);
    site.selection.cRepNam = "DLIST   ";
    // Besides checking that the record exists, the seek leaves RepList standing on it for
    // runReport.
    EXPECT_TRUE(site.session->tables().find("RepList")->seek(site.selection.cRepNam).value());
    // The printable page of the job: letter at 300 dots per inch.
    device.pageDotsX = 2550;
    device.pageDotsY = 3300;
    return runReport(*site.context, site.settings, {&device, {}, nullptr});
  }
  // Looks at the first job; at() throws when the run ended before starting one, so a test of such
  // a run has to look at device.jobs.
  const platform::RecordingCanvas& canvas() { return *device.jobs.at(0).canvas; }
  // The texts of each page.
  std::vector<std::vector<std::string>> pages() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& c : canvas().calls) {
      if (c == "page") out.emplace_back();
      if (c.rfind("text ", 0) == 0) {
        // The text runs from the first quote to the last, so quotes inside it survive.
        size_t q = c.find('"');
        out.back().push_back(c.substr(q + 1, c.rfind('"') - q - 1));
      }
    }
    return out;
  }

  ReportSite site;
  testing::ReportDevice device;
};

TEST_F(LayoutReportTest, LineSpacingFromPageHeightLinesAndFeed) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
  ASSERT_EQ(run({"H LF SAYR1 00100 LTRIM(STR(nLSpace))+'/'+LTRIM(STR(nVert))+'/'+LTRIM(STR(nMaxL))"}), RunOutcome::Printed);
  EXPECT_THAT(testing::texts(canvas()), ElementsAre("41/3300/45"));
  // The first LF line stands on line 1, 41 dots down; a = 100 is one inch from the left.
  EXPECT_EQ(canvas().calls[1], "text 300 41 L \"41/3300/45\" Tahoma/-32/0");
  EXPECT_EQ(device.jobs[0].printer.toStdString(), "Report");
  EXPECT_EQ(device.jobs[0].document.toStdString(), "  Weighing Report");
  EXPECT_TRUE(device.jobs[0].preview);
}

// The number of an SM line gives the slot in hundredths: 00100 is slot 1 and 02000 slot 20, while
// 00050 and 02100 fall outside and add nothing. The nets are 4 and 2.5, so slot 1 ends at 6.5 and
// slot 20, fed twice the net, at 13.
TEST_F(LayoutReportTest, SumSlotsOutsideOneToTwentyAreIgnored) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 2, 4.5}}}});
  ASSERT_EQ(run({"D SM       00100 nNet", "D SM       00050 100", "D SM       02000 nNet * 2", "D SM       02100 1000",
                 "D LF SAYR1 00100 STR(nNet,6,3)",
                 "T LF SAYR1 00100 STR(cTot[1],6,3)+'/'+STR(cTot[20],6,3)+'/'+STR(cSub[1],6,3)"}),
            RunOutcome::Printed);
  EXPECT_THAT(testing::texts(canvas()), ElementsAre("4.000", "2.500", "6.500/13.000/ 6.500"));
}

TEST_F(LayoutReportTest, VerticalRuleBetweenTheMiddlesOfTwoLines) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
  ASSERT_EQ(run({"I    LEFTM       00010", "H LX LINE2 00300 00500 01000"}), RunOutcome::Printed);
  EXPECT_THAT(canvas().calls, Contains("line 930 225 930 430 pen 2"));
}

// CPAGEL is 45, so a page holds the header and 44 ticket lines, and the footer comes on top of
// those 45. A hundred lines thus split into 44, 44 and 12.
TEST_F(LayoutReportTest, FullPagesEndWithTheirFooter) {
  std::vector<TestLine> hundred(100, TestLine{"P1", 1, 2});
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", hundred}});
  ASSERT_EQ(run({"H LF SAYR1 00100 'head '+LTRIM(STR(nPage))", "D LF SAYR1 00100 REPDATA->ITEM",
                 "F LF SAYR1 00100 'foot'", "T LF SAYR1 00100 'total '+LTRIM(STR(nItem))"}),
            RunOutcome::Printed);
  const auto p = pages();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].size(), 1u + 44 + 1);
  EXPECT_EQ(p[0].back(), "foot");
  EXPECT_EQ(p[1].size(), 1u + 44 + 1);
  EXPECT_EQ(p[1][1], "0045");
  EXPECT_EQ(p[1].back(), "foot");
  // The last page is not full and closes with the total, without a footer.
  EXPECT_EQ(p[2].size(), 1u + 12 + 1);
  EXPECT_EQ(p[2].front(), "head 3");
  EXPECT_EQ(p[2].back(), "total 100");
  EXPECT_TRUE(canvas().ended);
}

TEST_F(LayoutReportTest, NewPageForEveryGroupWithoutFooter) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000002", day(10), "09:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000003", day(10), "10:00:00", "IN", "C3", "S1", "ADMIN", {{"P1", 1, 5}}}});
  // BLOCK is the company because a group change is noticed only where the block changes; with the
  // default date block the three tickets of one day would stay in one group. nPgNo and nSum are 1
  // again for each company.
  ASSERT_EQ(run({"I    INDEX       COMPANY+TICKET", "I    GROUP       COMPANY", "I    BLOCK       COMPANY",
                 "G LF SAYR1 00100 'group '+TRIM(REPDATA->COMPANY)+' page '+LTRIM(STR(nPgNo))",
                 "S LF SAYR1 00100 'sum '+LTRIM(STR(nSum))", "F LF SAYR1 00100 'foot'"},
                [](ReportSelection& s) { s.cEject = "Y"; }),
            RunOutcome::Printed);
  EXPECT_THAT(pages(), ElementsAre(ElementsAre("group C1 page 1", "sum 1"), ElementsAre("group C2 page 1", "sum 1"),
                                   ElementsAre("group C3 page 1", "sum 1")));
}

// The nets of the 10th are 4 + 2 for C1 and 1 for C2, so that block gives 7; the 11th gives 10 and
// the total is 17. NA stores the name in cDName when a group starts, for the S line at its end.
TEST_F(LayoutReportTest, BlockAndGroupSumsAndStoredNames) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 3}}},
                   {"0000000002", day(10), "09:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 1, 2}}},
                   {"0000000003", day(11), "09:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 0, 10}}}});
  ASSERT_EQ(run({"I    GROUP       REPDATA->COMPANY", "G NA       00100 TRIM(COMPANY->NAME)",
                 "D SM       00100 nNet", "E LF SAYR1 00100 'day '+STR(cSub[1],6,3)",
                 "S LF SAYR1 00100 TRIM(cDName[1])+STR(cSum[1],6,3)", "T LF SAYR1 00100 'all '+STR(cTot[1],6,3)"},
                [](ReportSelection& s) { s.dDayEnd = day(11); }),
            RunOutcome::Printed);
  // The group is looked at only when the date block changes: both companies of the 10th stay in
  // the first group, named after its first line.
  EXPECT_THAT(testing::texts(canvas()), ElementsAre("day  7.000", "First Co 7.000", "day 10.000", "Second Co10.000", "all 17.000"));
}

// A page header that fills the page leaves no room for a ticket line: the run stops and names
// the file, where it would start pages for ever.
TEST_F(LayoutReportTest, AHeaderThatFillsThePageStops) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 3}}}});
  site.settings.CPAGEL = "3";
  ASSERT_EQ(run({"H LF SAYR1 00100 'a'", "H LF SAYR1 00100 'b'", "H LF SAYR1 00100 'c'", "D LF SAYR1 00100 REPDATA->ITEM"}),
            RunOutcome::Stopped);
  EXPECT_FALSE(canvas().ended);
  ASSERT_EQ(site.ui.shown().size(), 1u);
  EXPECT_THAT(site.ui.shown()[0].text.toStdString(), ::testing::HasSubstr("DLIST.txt"));
  EXPECT_THAT(site.ui.shown()[0].text.toStdString(), ::testing::HasSubstr("3 of the page's 3 lines"));
  // The work table that held the layout must not stay open after a stopped run.
  EXPECT_EQ(site.session->tables().find("RepPrn"), nullptr);
}

TEST_F(LayoutReportTest, NoDataSaysSoAndPrintsNothing) {
  ASSERT_EQ(run({"H LF SAYR1 00100 'head'"}), RunOutcome::NoData);
  EXPECT_FALSE(canvas().ended);
  EXPECT_TRUE(canvas().calls.empty());
  ASSERT_EQ(site.ui.shown().size(), 1u);
  EXPECT_EQ(site.ui.shown()[0].text.toStdString(), "ไม่มีข้อมูลตามรายการที่ระบุ");
  EXPECT_EQ(site.ui.shown()[0].title.toStdString(), "  ส่วนจัดทำรายงาน");
}

// Adds the RepList record by hand, since run() would also write the layout file that has to be
// absent here. No job is started for it.
TEST_F(LayoutReportTest, MissingLayoutNamesTheCode) {
  site.addCodes("RepList", {{"DGONE", "x"}});
  site.open();
  site.selection.cRepNam = "DGONE   ";
  ASSERT_TRUE(site.session->tables().find("RepList")->seek(site.selection.cRepNam).value());
  EXPECT_EQ(runReport(*site.context, site.settings, {&device, {}, nullptr}), RunOutcome::Stopped);
  EXPECT_TRUE(device.jobs.empty());
  EXPECT_EQ(site.ui.shown().at(0).text.toStdString(), "ไม่พบแฟ้มรูปแบบรายงาน DGONE");
}

}  // namespace
}  // namespace quiln::reports

// The report work table: which ticket lines the scan copies, in the report's order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/tests/report_fixture.h"
#include "runtime/expr/error.h"

namespace quiln::reports {
namespace {

using testing::day;
using testing::ReportSite;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests add codes and tickets first, then call site.open(), adjust site.selection if they need to,
// and run the scan through fill(). As the cases show, the selection the site starts with covers
// the whole of day(10), so tickets on day(9) and day(11) fall outside it.
class WorkTableTest : public ::testing::Test {
 protected:
  // Runs REPCREATE and returns the copied rows as ticket, item and product, such as "0000000001
  // 0002 P2". EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a
  // value. The filter lives for this call alone; its destructor takes cFCond out of the
  // environment again.
  std::vector<std::string> fill(const std::string& condition = {}, const std::string& index = "ticket+item") {
    ReportFilter filter(site.session->env(), condition, "TEST.txt line 4");
    EXPECT_TRUE(REPCREATE(*site.context, filter, index));
    return site.workRows();
  }
  ReportSite site;
};

// An empty result is a success, not a failure: REPCREATE still returns true, and the user is shown
// no message.
TEST_F(WorkTableTest, NoTicketsOnTheDayGivesAnEmptyTable) {
  site.addTickets({{"0000000001", day(9), "10:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
  site.open();
  EXPECT_THAT(fill(), IsEmpty());
  EXPECT_TRUE(site.ui.shown().empty());
}

// Date and time form one span, not a daily window. Tickets 3 and 4, at 03:00 and 23:30 on the
// middle day, lie outside 08:00 to 17:00 yet are taken. Tickets 1 and 6 miss the two ends by one
// second each.
TEST_F(WorkTableTest, TimeRangeOverTwoDatesCoversTheDaysBetween) {
  site.addTickets({{"0000000001", day(5), "07:59:59", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000002", day(5), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000003", day(6), "03:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000004", day(6), "23:30:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000005", day(7), "17:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000006", day(7), "17:00:01", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
  site.open();
  site.selection.dDayBeg = day(5);
  site.selection.dDayEnd = day(7);
  site.selection.cTimBeg = "08:00:00";
  site.selection.cTimEnd = "17:00:00";
  // Ticket 1 is passed over by the opening seek and ticket 6 ends the loop before it is counted,
  // which leaves four counted tickets.
  EXPECT_THAT(fill(), ElementsAre("0000000002 0001 P1", "0000000003 0001 P1", "0000000004 0001 P1",
                                  "0000000005 0001 P1"));
  // The scan stopped at the first ticket after the end.
  EXPECT_EQ(lastScanCount(), 4);
}

// Both ends belong to the range: the key of ticket 2 equals the end key and is kept, while
// midnight of the next day is already greater.
TEST_F(WorkTableTest, DefaultTimesTakeTheLastSecondOfTheEndDate) {
  site.addTickets({{"0000000001", day(10), "00:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000002", day(10), "23:59:59", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000003", day(11), "00:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
  site.open();
  EXPECT_THAT(fill(), ElementsAre("0000000001 0001 P1", "0000000002 0001 P1"));
}

// The scan looks at the deletion mark of the ticket and of the line. A deleted record in Userlist
// plays no part, so ticket 3 keeps its row.
TEST_F(WorkTableTest, MarkedLinesAndTicketsStayOutButADeletedUsersTicketsStay) {
  site.addCodes("Userlist", {{"GONE", "Former clerk"}}, {"GONE"});
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 6, true}}},
                   {"0000000002", day(10), "09:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}, true},
                   {"0000000003", day(10), "10:00:00", "IN", "C1", "S1", "GONE", {{"P3", 1, 7}}}});
  site.open();
  EXPECT_THAT(fill(), ElementsAre("0000000001 0001 P1", "0000000003 0001 P3"));
}

// One site serves all the cases because REPCREATE builds the work table anew on each call.
TEST_F(WorkTableTest, EveryRangeSelects) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 6}, {"P3", 1, 7}}},
                   {"0000000002", day(10), "09:00:00", "OUT", "C1", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000003", day(10), "10:00:00", "IN", "C3", "S1", "ADMIN", {{"P1", 1, 7}}},
                   {"0000000004", day(10), "11:00:00", "IN", "C2", "S1", "ADMIN", {{"P2", 1, 7}}}});
  site.open();
  struct Case {
    const char* name;
    std::function<void(ReportSelection&)> narrow;
    std::vector<std::string> rows;
  };
  // Only the product range can drop some lines of a ticket and keep others; the other ranges take
  // or leave the ticket as a whole. In the last case no company is both at least C3 and at most
  // C1.
  const std::vector<Case> cases = {
      {"products P1..P2 drop a line of a ticket", [](ReportSelection& s) { s.cProEnd = "P2"; },
       {"0000000001 0001 P1", "0000000001 0002 P2", "0000000002 0001 P1", "0000000003 0001 P1", "0000000004 0001 P2"}},
      {"type IN only", [](ReportSelection& s) { s.cTypEnd = s.cTypBeg; },
       {"0000000001 0001 P1", "0000000001 0002 P2", "0000000001 0003 P3", "0000000003 0001 P1", "0000000004 0001 P2"}},
      {"companies C2..C3", [](ReportSelection& s) { s.cComBeg = "C2"; },
       {"0000000003 0001 P1", "0000000004 0001 P2"}},
      {"numbers 2..3", [](ReportSelection& s) { s.cNumBeg = "0000000002"; s.cNumEnd = "0000000003"; },
       {"0000000002 0001 P1", "0000000003 0001 P1"}},
      {"begin above end selects nothing", [](ReportSelection& s) { s.cComBeg = "C3"; s.cComEnd = "C1"; }, {}},
  };
  // Each case starts from this copy, so that one narrowing does not carry over into the next.
  const ReportSelection initial = site.selection;
  for (const Case& c : cases) {
    site.selection = initial;
    c.narrow(site.selection);
    EXPECT_EQ(fill(), c.rows) << c.name;
  }
}

// REPCREATE seeks the code tables for every line before it evaluates the condition, so
// PRODUCT->NAME differs between two lines of one ticket.
TEST_F(WorkTableTest, FilterSeesTheCodeRecordsOfEachLine) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 6}}},
                   {"0000000002", day(10), "09:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 1, 5}}}});
  site.open();
  // The company is named "First Co", yet = 'First' matches, since this comparison ends with the
  // right-hand text. In the second condition P1 weighs 5 - 1 = 4 and fails, P2 weighs 6 - 1 = 5
  // and passes.
  EXPECT_THAT(fill("COMPANY->NAME = 'First' .AND. PRODUCT->NAME = 'Stone'"), ElementsAre("0000000001 0002 P2"));
  EXPECT_THAT(fill("WDATA->GROSS - WDATA->TARE > 4.5 .AND. DATA->TICKET = '0000000001'"),
              ElementsAre("0000000001 0002 P2"));
}

// The condition is evaluated only for a line that passes the ranges, so the ticket is needed to
// provoke the error.
TEST_F(WorkTableTest, FilterThatIsNotLogicalNamesItsFileAndLine) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}}}});
  site.open();
  ReportFilter filter(site.session->env(), "WDATA->GROSS", "TEST.txt line 4");
  try {
    REPCREATE(*site.context, filter, "ticket");
    FAIL() << "no error";
  } catch (const expr::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("TEST.txt line 4"), std::string::npos) << e.what();
  }
}

// Company C1 sorts before C2, so the later ticket comes first.
TEST_F(WorkTableTest, WorkTableInOrderOfTheIndexAndRelated) {
  site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 1, 5}}},
                   {"0000000002", day(10), "09:00:00", "IN", "C1", "S1", "ADMIN", {{"P2", 1, 5}}}});
  site.open();
  EXPECT_THAT(fill({}, "company+ticket"), ElementsAre("0000000002 0001 P2", "0000000001 0001 P1"));
  // DBGOTOP() and ALIAS() act on the current area, so these checks also prove that REPCREATE
  // leaves RepData selected. Going to the first row moves the related records to C1 and P2.
  site.session->env().evaluate("DBGOTOP()");
  EXPECT_EQ(site.session->env().evaluate("TRIM(COMPANY->NAME) + '/' + TRIM(PRODUCT->NAME)").string(), "First Co/Stone");
  EXPECT_EQ(site.session->env().evaluate("ALIAS()").string(), "REPDATA");
}

}  // namespace
}  // namespace quiln::reports

// Columnar reports from their definitions, drawn on a recording canvas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "reports/report_export.h"
#include "reports/report_run.h"
#include "reports/tests/recording_canvas.h"
#include "reports/tests/report_fixture.h"
#include "runtime/expr/error.h"
#include "runtime/rdd/workarea.h"
#include "runtime/testing/support.h"

namespace quiln::reports {
namespace {

using testing::day;
using testing::ReportSite;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = PrintedLine::Kind;

std::vector<std::string> cells(const PrintedLine& l) {
  std::vector<std::string> out;
  for (const QString& c : l.cells) out.push_back(c.toStdString());
  return out;
}

// One file of an Excel workbook, through unzip.
std::string zipped(const std::string& book, const std::string& member) {
  std::string out;
  FILE* p = ::popen(("unzip -p '" + book + "' " + member).c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The first sheet's cells row by row: "A=text" for texts (shared or inline), "B=12.5[#,##0.0]" for
// numbers and dates with their number format, and a "*" after a bold cell.
std::vector<std::string> sheetRows(const std::string& book) {
  const std::string styles = zipped(book, "xl/styles.xml");
  std::vector<std::string> strings, fonts, xfs;
  const std::string shared = zipped(book, "xl/sharedStrings.xml");
  const std::regex si("<si><t[^>]*>([^<]*)</t></si>"), font("<font>(.*?)</font>"), xf("<xf [^>]*>");
  for (std::sregex_iterator i(shared.begin(), shared.end(), si), end; i != end; ++i) strings.push_back((*i)[1]);
  for (std::sregex_iterator i(styles.begin(), styles.end(), font), end; i != end; ++i) fonts.push_back((*i)[1]);
  const size_t cellXfs = styles.find("<cellXfs");
  for (std::sregex_iterator i(styles.begin() + static_cast<long>(cellXfs), styles.end(), xf), end; i != end; ++i)
    xfs.push_back((*i)[0]);
  std::smatch m;
  auto attr = [&](const std::string& text, const std::string& name) {
    return std::regex_search(text, m, std::regex(name + "=\"([^\"]*)\"")) ? m[1].str() : std::string();
  };
  std::vector<std::string> rows;
  const std::string sheet = zipped(book, "xl/worksheets/sheet1.xml");
  const std::regex row("<row r=\"(\\d+)\"[^>]*>(.*?)</row>"),
      cell("<c r=\"([A-Z]+)\\d+\"([^>]*)>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>");
  for (std::sregex_iterator r(sheet.begin(), sheet.end(), row), end; r != end; ++r) {
    std::string line = (*r)[1].str() + ":";
    const std::string cells = (*r)[2];
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c) {
      const std::string attrs = (*c)[2], style = attr(attrs, "s");
      const std::string x = style.empty() ? xfs.at(0) : xfs.at(std::stoul(style));
      const std::string t = attr(attrs, "t");
      std::string value = t == "s" ? strings.at(std::stoul((*c)[3])) : t == "inlineStr" ? (*c)[4].str() : (*c)[3].str();
      const std::string format = attr(x, "numFmtId");
      if (format != "0") {
        const std::regex code("numFmtId=\"" + format + "\" formatCode=\"([^\"]*)\"");
        value += "[" + (std::regex_search(styles, m, code) ? std::regex_replace(m[1].str(), std::regex("&quot;"), "\"")
                                                            : format) + "]";
      }
      if (fonts.at(std::stoul(attr(x, "fontId"))).find("<b/>") != std::string::npos) value += "*";
      line += " " + (*c)[1].str() + "=" + value;
    }
    rows.push_back(line);
  }
  return rows;
}

class ColumnarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 6}}},
                     {"0000000002", day(10), "09:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 1, 3}, {"P3", 1, 4}}},
                     {"0000000003", day(10), "10:00:00", "IN", "C1", "S1", "ADMIN", {{"P3", 2, 9}}}});
  }
  const std::vector<std::string> detailed = {
      "* net weight by company",     "INDEX company+ticket+item", "GROUP company",
      "GHEAD TRIM(COMPANY->NAME)",   "CT 01 Ticket",              "CD101 TICKET",
      "CT 02 Product",               "CD102 TRIM(PRODUCT->NAME)", "CT 03 Net",
      "CD303 GROSS-TARE",            "CP 03 999,999.999",         "CSZ03 12"};

  RunOutcome run(const std::string& code) {
    site.selection.cRepNam = code + std::string(8 - code.size(), ' ');
    rdd::WorkArea* list = site.session->tables().find("RepList");
    EXPECT_TRUE(list->seek(site.selection.cRepNam).value());
    printed = {};
    return REPSTART(*site.context, site.settings, {&device, {}, &printed});
  }
  // A report of its own on the site as opened now, run.
  RunOutcome runDefinition(const std::string& code, const std::vector<std::string>& definition) {
    site.addReport(code, "x", definition);
    site.open();
    return run(code);
  }
  std::vector<std::vector<std::string>> ofKind(Kind kind) const {
    std::vector<std::vector<std::string>> out;
    for (const PrintedLine& l : printed.lines)
      if (l.kind == kind) out.push_back(cells(l));
    return out;
  }

  ReportSite site;
  testing::ReportDevice device;
  PrintedReport printed;
};

TEST_F(ColumnarTest, GroupFootersCountTheirLinesAndTheGrandTotalAddsThemUp) {
  site.addReport("NET", "Net by company", detailed);
  site.open();
  ASSERT_EQ(run("NET"), RunOutcome::Printed);
  EXPECT_THAT(ofKind(Kind::Detail),
              ElementsAre(ElementsAre("0000000001", "Sand", "4.000"), ElementsAre("0000000001", "Stone", "5.000"),
                          ElementsAre("0000000003", "Gravel", "7.000"), ElementsAre("0000000002", "Sand", "2.000"),
                          ElementsAre("0000000002", "Gravel", "3.000")));
  EXPECT_THAT(ofKind(Kind::GroupTotal), ElementsAre(ElementsAre("Subtotal  3 รายการ", "", "16.000"),
                                                    ElementsAre("Subtotal  2 รายการ", "", "5.000")));
  EXPECT_THAT(ofKind(Kind::GrandTotal), ElementsAre(ElementsAre("ยอดรวมทั้งหมด  ", "", "21.000")));
  EXPECT_THAT(ofKind(Kind::PageTotal), ElementsAre(ElementsAre("ยอดรวมสะสม  ", "", "21.000")));
  ASSERT_EQ(device.jobs.size(), 1u);
  EXPECT_EQ(device.jobs[0].document.toStdString(), "Weighing report");
  const platform::RecordingCanvas& canvas = *device.jobs[0].canvas;
  EXPECT_TRUE(canvas.ended);
  // Title lines, headings, and the running totals and page number at the foot.
  const auto texts = testing::texts(canvas);
  EXPECT_THAT(texts, Contains("Test Weighbridge"));
  EXPECT_THAT(texts, Contains("Net by company"));
  EXPECT_THAT(texts, Contains("ตั้งแต่ 10/03/2024,00:00:00 - 10/03/2024,24:00:00"));
  EXPECT_THAT(texts, Contains("บริษัท C1 - C3  สินค้า P1 - P3"));
  EXPECT_THAT(texts, Contains("First Co"));
  EXPECT_THAT(texts, Contains("Second Co"));
  EXPECT_THAT(texts, Contains("หน้า 1"));
  EXPECT_EQ(testing::count(canvas, "page"), 1);
  // A group starts with a blank line: GROUPN of a detailed report.
  EXPECT_EQ(ofKind(Kind::Blank).size(), 2u);
}

TEST_F(ColumnarTest, FooterLabelGivenAfterGroupCountsBeforeItDoesNot) {
  std::vector<std::string> after = detailed;
  after.push_back("GFOOT Total");
  site.addReport("AFTER", "x", after);
  std::vector<std::string> before = detailed;
  before.insert(before.begin(), "GFOOT Total");
  site.addReport("BEFORE", "x", before);
  site.open();
  ASSERT_EQ(run("AFTER"), RunOutcome::Printed);
  EXPECT_EQ(ofKind(Kind::GroupTotal)[0][0], "Total  3 รายการ");
  ASSERT_EQ(run("BEFORE"), RunOutcome::Printed);
  EXPECT_EQ(ofKind(Kind::GroupTotal)[0][0], "Subtotal  3 รายการ");
}

TEST_F(ColumnarTest, ConditionFiltersWhereverItStands) {
  std::vector<std::string> def = detailed;
  def.insert(def.begin() + 1, "CONDI WDATA->PRODUCT = 'P3'");
  site.addReport("COND", "x", def);
  site.open();
  ASSERT_EQ(run("COND"), RunOutcome::Printed);
  EXPECT_EQ(ofKind(Kind::Detail).size(), 2u);
  EXPECT_THAT(ofKind(Kind::GrandTotal), ElementsAre(ElementsAre("ยอดรวมทั้งหมด  ", "", "10.000")));
}

TEST_F(ColumnarTest, SummaryGivesOneLinePerCompany) {
  site.addReport("SCOMP", "Summary by company",
                 {"INDEX company", "GROUP company", "GFOOT TRIM(COMPANY->NAME)", "CT 01 Company", "CD101 COMPANY",
                  "CT 02 Gross", "CD202 GROSS", "CT 03 Net", "CD303 GROSS-TARE"});
  site.open();
  ASSERT_EQ(run("SCOMP"), RunOutcome::Printed);
  EXPECT_THAT(ofKind(Kind::Summary), ElementsAre(ElementsAre("  First Co", "", "16.000"),
                                                 ElementsAre("  Second Co", "", "5.000")));
  EXPECT_TRUE(ofKind(Kind::Detail).empty());
  // A summary has only the first two title lines.
  EXPECT_THAT(testing::texts(*device.jobs[0].canvas), ::testing::Not(Contains(HasSubstr("ตั้งแต่"))));
}

TEST_F(ColumnarTest, NewPageForEveryGroup) {
  site.addReport("NET", "x", detailed);
  site.open();
  site.selection.cEject = "Y";
  ASSERT_EQ(run("NET"), RunOutcome::Printed);
  EXPECT_EQ(testing::count(*device.jobs[0].canvas, "page"), 2);
  EXPECT_THAT(testing::texts(*device.jobs[0].canvas), Contains("หน้า 2"));
}

TEST_F(ColumnarTest, NoDataShowsTitlesAndZeroTotals) {
  site.addReport("NET", "x", detailed);
  site.open();
  site.selection.dDayBeg = site.selection.dDayEnd = day(11);
  ASSERT_EQ(run("NET"), RunOutcome::Printed);
  EXPECT_TRUE(ofKind(Kind::Detail).empty());
  EXPECT_THAT(ofKind(Kind::GrandTotal), ElementsAre(ElementsAre("ยอดรวมทั้งหมด  ", "", "0.000")));
  EXPECT_THAT(testing::texts(*device.jobs[0].canvas), Contains("Ticket"));
}

TEST_F(ColumnarTest, WideColumnsTurnThePage) {
  std::vector<std::string> def = detailed;
  def.push_back("CSZ02 90");
  site.addReport("WIDE", "x", def);
  site.open();
  ASSERT_EQ(run("WIDE"), RunOutcome::Printed);
  EXPECT_EQ(device.jobs[0].canvas->calls.front(), "paper 2969 2101");
}

TEST_F(ColumnarTest, ThePageIsTheDevicesPrintablePage) {
  std::vector<std::string> def = detailed;
  def.push_back("CSZ02 60");
  site.addReport("WIDE", "x", def);
  site.open();
  // Tabloid, 11 by 17 inches: the columns fit across it.
  device.pageDotsX = 3300;
  device.pageDotsY = 5100;
  ASSERT_EQ(run("WIDE"), RunOutcome::Printed);
  const auto& calls = device.jobs[0].canvas->calls;
  EXPECT_THAT(calls, ::testing::Not(Contains(HasSubstr("paper"))));
  // The page number stands one line (16 points and room) above the bottom margin.
  EXPECT_THAT(calls, Contains(HasSubstr(" 4863 L \"หน้า 1\"")));
  // On A4 they do not: landscape.
  device.pageDotsX = device.pageDotsY = 0;
  ASSERT_EQ(run("WIDE"), RunOutcome::Printed);
  EXPECT_EQ(device.jobs[1].canvas->calls.front(), "paper 2969 2101");
}

// Too wide even for landscape: everything smaller, no column past the right margin.
TEST_F(ColumnarTest, ColumnsTooWideForLandscapeAreDrawnSmaller) {
  std::vector<std::string> def = detailed;
  def.push_back("CSZ02 200");
  site.addReport("HUGE", "x", def);
  site.open();
  ASSERT_EQ(run("HUGE"), RunOutcome::Printed);
  const auto& calls = device.jobs[0].canvas->calls;
  EXPECT_EQ(calls.front(), "paper 2969 2101");
  int rightmost = 0;
  for (const std::string& c : calls) {
    int x1, y1, x2, y2;
    if (std::sscanf(c.c_str(), "line %d %d %d %d", &x1, &y1, &x2, &y2) == 4) rightmost = std::max({rightmost, x1, x2});
  }
  // The right margin of landscape A4 lies at 11.19 inches.
  EXPECT_LE(rightmost, 3357);
  EXPECT_GT(rightmost, 3200);
  EXPECT_THAT(calls, Contains(HasSubstr("\"Ticket\" Tahoma/-")));
  EXPECT_THAT(calls, ::testing::Not(Contains(HasSubstr("\"Ticket\" Tahoma/-67/"))));
}

// The rules between the columns leave out the labels that run across them, and the group headings.
TEST_F(ColumnarTest, ColumnRulesStopAtLabels) {
  site.addReport("NET", "x", detailed);
  site.open();
  ASSERT_EQ(run("NET"), RunOutcome::Printed);
  int labelY = -1, labelX = -1, headingY = -1;
  struct Rule {
    int x, y1, y2;
  };
  std::vector<Rule> verticals;
  for (const std::string& c : device.jobs[0].canvas->calls) {
    int x1, y1, x2, y2;
    if (std::sscanf(c.c_str(), "line %d %d %d %d", &x1, &y1, &x2, &y2) == 4 && x1 == x2) verticals.push_back({x1, y1, y2});
    if (c.find("\"ยอดรวมทั้งหมด  \"") != std::string::npos) std::sscanf(c.c_str(), "text %d %d", &labelX, &labelY);
    if (c.find("\"Second Co\"") != std::string::npos) std::sscanf(c.c_str(), "text %*d %d", &headingY);
  }
  ASSERT_GE(labelY, 0);
  // The label is 15 characters of 33 dots: it runs across the rule after the first column, which
  // is drawn beside the detail lines, and stops before the next.
  const int labelRight = labelX + 15 * 33;
  int underLabel = 0, acrossLabel = 0, past = 0;
  for (const Rule& r : verticals) {
    if (r.x <= labelX) continue;
    const bool crosses = r.y1 <= labelY && r.y2 > labelY;
    if (r.x <= labelRight) {
      ++underLabel;
      acrossLabel += crosses;
    } else {
      past += crosses;
    }
  }
  EXPECT_GT(underLabel, 0);
  EXPECT_EQ(acrossLabel, 0);
  EXPECT_EQ(past, 2);
  // Across a heading only the outer rules run.
  int acrossHeading = 0;
  for (const Rule& r : verticals) acrossHeading += r.y1 <= headingY && r.y2 > headingY;
  EXPECT_EQ(acrossHeading, 2);
}

TEST_F(ColumnarTest, IncompleteOrMissingDefinitionsPrintNothing) {
  site.addReport("NOIDX", "x", {"GROUP company", "CT 01 A", "CD101 TICKET"});
  site.addReport("GAP", "x", {"INDEX ticket", "GROUP company", "CT 01 A", "CD101 TICKET", "CD303 GROSS"});
  site.addCodes("RepList", {{"GONE", "no file"}});
  site.open();
  EXPECT_EQ(run("NOIDX"), RunOutcome::Stopped);
  EXPECT_EQ(run("GAP"), RunOutcome::Stopped);
  EXPECT_EQ(run("GONE"), RunOutcome::Stopped);
  EXPECT_TRUE(device.jobs.empty());
  ASSERT_EQ(site.ui.shown().size(), 3u);
  EXPECT_EQ(site.ui.shown()[0].text.toStdString(), "แฟ้มการทำรายงาน NOIDX.txt ไม่สมบูรณ์: no INDEX line");
  EXPECT_THAT(site.ui.shown()[1].text.toStdString(), HasSubstr("GAP.txt"));
  EXPECT_THAT(site.ui.shown()[1].text.toStdString(), HasSubstr("no CT line for column 02"));
  EXPECT_EQ(site.ui.shown()[2].text.toStdString(), "ไม่พบแฟ้มการทำรายงาน");
  EXPECT_EQ(site.ui.shown()[2].title.toStdString(), "ส่วนการจัดทำรายงาน");
}

// A formatted column (type 2) takes whatever its expression gives; the default picture is for
// numbers. A group heading that is not text prints its value.
TEST_F(ColumnarTest, FormattedColumnsAndHeadingsTakeAnyValue) {
  site.addReport("ANY", "x",
                 {"INDEX ticket+item", "GROUP company", "GHEAD date", "CT 01 Ticket", "CD101 TICKET", "CT 02 Date",
                  "CD202 DATE", "CT 03 Name", "CD203 TRIM(PRODUCT->NAME)", "CP 03 @!", "CT 04 Plain",
                  "CD204 TRIM(PRODUCT->NAME)", "CT 05 Net", "CD205 GROSS-TARE", "CSZ05 16"});
  const std::pair<const char*, const char*> headings[] = {
      {"GROUP date", "10/03/2024"}, {"GROUP YEAR(date)", "2024"}, {"GROUP date = CTOD('10/03/2024')", "T"}};
  for (size_t i = 0; i < std::size(headings); ++i)
    site.addReport("H" + std::to_string(i), "x", {"INDEX ticket+item", headings[i].first, "CT 01 Ticket", "CD101 TICKET"});
  site.open();
  ASSERT_EQ(run("ANY"), RunOutcome::Printed);
  EXPECT_THAT(ofKind(Kind::Detail)[0], ElementsAre("0000000001", "10/03/2024", "SAND", "Sand", "4.000"));
  EXPECT_THAT(ofKind(Kind::Heading), Contains(ElementsAre("10/03/2024", "", "", "", "")));
  for (size_t i = 0; i < std::size(headings); ++i) {
    ASSERT_EQ(run("H" + std::to_string(i)), RunOutcome::Printed) << headings[i].first;
    EXPECT_THAT(ofKind(Kind::Heading), ElementsAre(ElementsAre(headings[i].second))) << headings[i].first;
  }
}

TEST_F(ColumnarTest, ACellRepeatingTheValueBeforeInAnotherShapeShowsItsOwn) {
  // Cell texts are reused for values alike: 5 and 5.00 are not alike, nor are 0.1 and 0.10.
  ASSERT_EQ(runDefinition("FORM", {"INDEX ticket+item", "GROUP company", "CT 01 Ticket", "CD101 TICKET", "CT 02 N",
                                   "CD102 IIF(TICKET = '0000000002', 5.00, 5)", "CT 03 D",
                                   "CD103 IIF(TICKET = '0000000003', 0.10, 0.1)"}),
            RunOutcome::Printed);
  EXPECT_THAT(ofKind(Kind::Detail),
              ElementsAre(ElementsAre("0000000001", "5", "0.1"), ElementsAre("0000000001", "5", "0.1"),
                          ElementsAre("0000000002", "5.00", "0.1"), ElementsAre("0000000002", "5.00", "0.1"),
                          ElementsAre("0000000003", "5", "0.10")));
}

TEST_F(ColumnarTest, CellsStayInTheirColumns) {
  // Four and five digits wide: names are cut, numbers that do not fit show as stars.
  std::vector<std::string> def = detailed;
  def.push_back("CSZ02 4");
  def.push_back("CSZ03 5");
  site.addReport("NARROW", "x", def);
  site.open();
  ASSERT_EQ(run("NARROW"), RunOutcome::Printed);
  EXPECT_THAT(ofKind(Kind::Detail),
              ElementsAre(ElementsAre("0000000001", "Sand", "4.000"), ElementsAre("0000000001", "Ston", "5.000"),
                          ElementsAre("0000000003", "Grav", "7.000"), ElementsAre("0000000002", "Sand", "2.000"),
                          ElementsAre("0000000002", "Grav", "3.000")));
  // A footer label runs across the empty column beside it up to the total.
  EXPECT_THAT(ofKind(Kind::GroupTotal), ElementsAre(ElementsAre("Subtotal  3 ราย", "", "*****"),
                                                    ElementsAre("Subtotal  2 ราย", "", "5.000")));
  const auto texts = testing::texts(*device.jobs[0].canvas);
  EXPECT_THAT(texts, Contains("Grav"));
  EXPECT_THAT(texts, ::testing::Not(Contains("Gravel")));
  EXPECT_THAT(texts, ::testing::Not(Contains("16.000")));
  // The labels of the total lines still run across the columns beside them.
  EXPECT_THAT(texts, Contains("ยอดรวมทั้งหมด  "));
}

// A totalled first column keeps the label of its line beside the total, as far as the column has
// room; the total is never cut for it.
TEST_F(ColumnarTest, TotalledFirstColumnKeepsTheLabel) {
  const std::vector<std::string> columns = {"CT 01 Lines", "CD301 1",   "CP 01 999", "CSZ01 15",
                                            "CT 02 Net",   "CD302 GROSS-TARE"};
  std::vector<std::string> summary = {"INDEX company", "GROUP company", "GFOOT TRIM(COMPANY->NAME)"};
  summary.insert(summary.end(), columns.begin(), columns.end());
  site.addReport("SCOUNT", "x", summary);
  std::vector<std::string> detailedCount = {"INDEX company+ticket", "GROUP company", "GFOOT Total"};
  detailedCount.insert(detailedCount.end(), columns.begin(), columns.end());
  site.addReport("COUNT", "x", detailedCount);
  site.open();
  ASSERT_EQ(run("SCOUNT"), RunOutcome::Printed);
  EXPECT_THAT(ofKind(Kind::Summary), ElementsAre(ElementsAre("  First Co 3", "16.000"),
                                                 ElementsAre("  Second Co 2", "5.000")));
  // Thirteen characters of label, a blank and the total fill the fifteen.
  EXPECT_THAT(ofKind(Kind::GrandTotal), ElementsAre(ElementsAre("ยอดรวมทั้งหมด 5", "21.000")));
  const auto& calls = device.jobs[0].canvas->calls;
  EXPECT_THAT(calls, Contains(HasSubstr(" L \"  First Co\"")));
  EXPECT_THAT(calls, Contains(HasSubstr(" R \"3\"")));

  ASSERT_EQ(run("COUNT"), RunOutcome::Printed);
  // "Total  3 รายการ" is two characters too many beside the total.
  EXPECT_THAT(ofKind(Kind::GroupTotal)[0], ElementsAre("Total  3 รายก 3", "16.000"));
}

// The group ends whenever the key changes: an empty key, or one that begins like the previous,
// starts a group too.
TEST_F(ColumnarTest, GroupEndsWheneverItsKeyChanges) {
  struct Case {
    const char* group;
    std::vector<std::string> footers;
  };
  // In ticket order: ticket 1 (C1, two lines), ticket 2 (C2, two lines), ticket 3 (C1, one line).
  const Case cases[] = {
      {"GROUP company", {"Subtotal  2 รายการ", "Subtotal  2 รายการ", "Subtotal  1 รายการ"}},
      {"GROUP IIF(ticket = '0000000002', 'C', company)",
       {"Subtotal  2 รายการ", "Subtotal  2 รายการ", "Subtotal  1 รายการ"}},
      {"GROUP IIF(ticket = '0000000002', '', company)",
       {"Subtotal  2 รายการ", "Subtotal  2 รายการ", "Subtotal  1 รายการ"}},
      {"GROUP IIF(ticket = '0000000003', '', 'x')", {"Subtotal  4 รายการ", "Subtotal  1 รายการ"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    site.addReport("G" + std::to_string(i), "x",
                   {"INDEX ticket+item", cases[i].group, "CT 01 Ticket", "CD101 TICKET", "CSZ01 20", "CT 02 Net",
                    "CD302 GROSS-TARE"});
  site.open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(run("G" + std::to_string(i)), RunOutcome::Printed);
    std::vector<std::string> footers;
    for (const auto& l : ofKind(Kind::GroupTotal)) footers.push_back(l[0]);
    EXPECT_EQ(footers, cases[i].footers) << cases[i].group;
  }
}

TEST_F(ColumnarTest, SpreadsheetFileOfADetailedReport) {
  site.addTickets({{"0000000004", day(10), "11:00:00", "IN", "C3", "S1", "ADMIN", {{"P2", 5230, 17710.5}}}});
  site.addReport("CSV", "x",
                 {"INDEX company+ticket+item", "GROUP company", "GHEAD TRIM(COMPANY->NAME)", "GFOOT Total",
                  "CT 01 Date", "CD101 DTOC(DATE)", "CT 02 Ticket", "CD102 TICKET", "CT 03 Name, short",
                  "CD103 TRIM(PRODUCT->NAME)", "CSZ03 3", "CT 04 Net", "CD304 GROSS-TARE", "CP 04 99,999,999",
                  "CT 05 Day", "CD205 DATE", "CT 06 Gross", "CD106 GROSS"});
  site.open();
  ASSERT_EQ(run("CSV"), RunOutcome::Printed);
  EXPECT_EQ(csvOf(printed),
            "\xEF\xBB\xBF"
            "กลุ่ม,ยอดรวม,Date,Ticket,\"Name, short\",Net,Day,Gross\r\n"
            "First Co,,2024-03-10,0000000001,Sand,4,2024-03-10,5.000\r\n"
            "First Co,,2024-03-10,0000000001,Stone,5,2024-03-10,6.000\r\n"
            "First Co,,2024-03-10,0000000003,Gravel,7,2024-03-10,9.000\r\n"
            "First Co,Total  3 รายการ,,,,16,,\r\n"
            "Second Co,,2024-03-10,0000000002,Sand,2,2024-03-10,3.000\r\n"
            "Second Co,,2024-03-10,0000000002,Gravel,3,2024-03-10,4.000\r\n"
            "Second Co,Total  2 รายการ,,,,5,,\r\n"
            "Third Co,,2024-03-10,0000000004,Stone,12481,2024-03-10,17710.500\r\n"
            "Third Co,Total  1 รายการ,,,,12481,,\r\n"
            ",ยอดรวมทั้งหมด,,,,12502,,\r\n");
  // The PDF's weights, for comparison: the same sums with their separators.
  EXPECT_EQ(ofKind(Kind::GrandTotal)[0][3], "12,502");
}

TEST_F(ColumnarTest, ExcelFileOfADetailedReport) {
  site.addTickets({{"0000000004", day(11), "11:00:00", "IN", "C3", "S1", "ADMIN", {{"P2", -1.25, 1234.5}}}});
  site.addReport("XLS", "Net by company",
                 {"INDEX company+ticket+item", "GROUP company", "GHEAD TRIM(COMPANY->NAME)", "GFOOT Total",
                  "CT 01 Date", "CD101 DTOC(DATE)", "CT 02 Ticket", "CD102 TICKET", "CT 03 Net", "CD303 GROSS-TARE",
                  "CP 03 @Z 99,999.99", "CT 04 Gross", "CD104 GROSS"});
  site.open();
  site.selection.dDayEnd = day(11);
  site.selection.cComBeg = "C2        ";
  ASSERT_EQ(run("XLS"), RunOutcome::Printed);
  quiln::testing::TempFolder folder;
  const std::string book = folder.file("r.xlsx");
  std::string error;
  ASSERT_TRUE(writeXlsx(printed, book, error)) << error;
  EXPECT_THAT(sheetRows(book),
              ElementsAre("1: A=Test Weighbridge*", "2: A=Net by company*",
                          "3: A=ตั้งแต่ 10/03/2024,00:00:00 - 11/03/2024,24:00:00*", "4: A=บริษัท C2 - C3  สินค้า P1 - P3*",
                          "6: A=กลุ่ม* B=ยอดรวม* C=Date* D=Ticket* E=Net* F=Gross*",
                          "7: A=Second Co C=45361[dd/mm/yyyy] D=0000000002 E=2[#,##0.00;-#,##0.00;\"\"] F=3[0.000]",
                          "8: A=Second Co C=45361[dd/mm/yyyy] D=0000000002 E=3[#,##0.00;-#,##0.00;\"\"] F=4[0.000]",
                          "9: A=Second Co* B=Total  2 รายการ* E=5[#,##0.00;-#,##0.00;\"\"]*",
                          "10: A=Third Co C=45362[dd/mm/yyyy] D=0000000004 E=1235.75[#,##0.00;-#,##0.00;\"\"] F=1234.5[0.000]",
                          "11: A=Third Co* B=Total  1 รายการ* E=1235.75[#,##0.00;-#,##0.00;\"\"]*",
                          "12: B=ยอดรวมทั้งหมด* E=1240.75[#,##0.00;-#,##0.00;\"\"]*"));
  // A folder that is not there: the reason, no file.
  EXPECT_FALSE(writeXlsx(printed, folder.file("none/r.xlsx"), error));
  EXPECT_FALSE(error.empty());
}

TEST_F(ColumnarTest, SpreadsheetFileOfASummary) {
  site.addReport("SCOMP", "Summary by company",
                 {"INDEX company", "GROUP company", "GFOOT TRIM(COMPANY->NAME)", "CT 01 Company", "CD101 COMPANY",
                  "CT 02 Lines", "CD302 1", "CP 02 999", "CT 03 Net", "CD303 GROSS-TARE"});
  site.open();
  ASSERT_EQ(run("SCOMP"), RunOutcome::Printed);
  EXPECT_EQ(csvOf(printed),
            "\xEF\xBB\xBF"
            "กลุ่ม,ยอดรวม,Company,Lines,Net\r\n"
            "First Co,,,3,16.000\r\n"
            "Second Co,,,2,5.000\r\n"
            ",ยอดรวมทั้งหมด,,5,21.000\r\n");
}

TEST_F(ColumnarTest, AColumnOfTheWrongTypeNamesTheFileAndLine) {
  site.addReport("BAD", "x", {"INDEX ticket", "GROUP company", "CT 01 A", "CD301 COMPANY"});
  site.open();
  try {
    run("BAD");
    FAIL() << "no error";
  } catch (const expr::RuntimeError& e) {
    EXPECT_THAT(e.what(), HasSubstr("BAD.txt line 4"));
  }
}

}  // namespace
}  // namespace quiln::reports

// Report definitions and layouts as read from their fixed columns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "reports/report_file.h"
#include "reports/tests/report_fixture.h"

namespace quiln::reports {
namespace {

using ::testing::HasSubstr;

// Keywords are read in either case, and the text after them keeps its own. CD302 means type 3 for
// column 02, which is stored at index 1.
TEST(DefinitionTest, KeywordsColumnsAndDefaults) {
  const ReportDefinition def = parseDefinition({
      "index company+ticket",
      "GROUP company",
      "GHEAD COMPANY->NAME",
      "GFOOT Total",
      "* a comment line is ignored",
      "HEAD1 'from ' + DTOC(dDayBeg)",
      "CT 01 Ticket",
      "CD101 TICKET",
      "CT 02 Net",
      "CD302 GROSS-TARE",
      "CP 02 999,999.9",
      "CSZ02 14",
      "CONDI PRODUCT = 'P1'",
  });
  EXPECT_EQ(def.index.text, "company+ticket");
  EXPECT_EQ(def.group.text, "company");
  EXPECT_EQ(def.ghead.text, "COMPANY->NAME");
  EXPECT_EQ(def.gfoot.text, "Total");
  EXPECT_EQ(def.condi.text, "PRODUCT = 'P1'");
  // The comment line counts too, so the number is the line's place in the whole file.
  EXPECT_EQ(def.condi.line, 13);
  EXPECT_EQ(def.columnCount, 2);
  EXPECT_EQ(def.columns[0].type, 1);
  // Column 01 has no CP and no CSZ line, which leaves the default picture and a width of 10.
  EXPECT_EQ(def.columns[0].picture, kDefaultPicture);
  EXPECT_EQ(def.columns[0].width, 10);
  EXPECT_EQ(def.columns[1].type, 3);
  EXPECT_EQ(def.columns[1].data, "GROSS-TARE");
  EXPECT_EQ(def.columns[1].picture, "999,999.9");
  EXPECT_EQ(def.columns[1].width, 14);
  EXPECT_EQ(definitionProblem(def, true), "");
}

// A GROUP line sets the footer back to Subtotal and the heading to the group expression, so GFOOT
// and GHEAD take effect when they come after it.
TEST(DefinitionTest, GroupResetsTheFooterAndHeadingGivenBeforeIt) {
  const ReportDefinition before = parseDefinition({"GFOOT Total", "GHEAD 'x'", "INDEX ticket", "GROUP company"});
  EXPECT_EQ(before.gfoot.text, "Subtotal");
  EXPECT_EQ(before.ghead.text, "company");
  const ReportDefinition after = parseDefinition({"INDEX ticket", "GROUP company", "GFOOT Total"});
  EXPECT_EQ(after.gfoot.text, "Total");
}

TEST(DefinitionTest, WhatKeepsADefinitionFromRunning) {
  struct Case {
    std::vector<std::string> lines;
    bool summary;
    const char* problem;
  };
  // Problems are joined with semicolons, so the check below looks for a part of the text. In the
  // third case GROUP wipes the GFOOT before it, which matters because summary is true. In the
  // sixth, column 03 makes column 02 required although no line mentions it.
  const std::vector<Case> cases = {
      {{"GROUP company", "CT 01 A", "CD101 TICKET"}, false, "no INDEX line"},
      {{"INDEX ticket", "CT 01 A", "CD101 TICKET"}, false, "no GROUP line"},
      {{"INDEX ticket", "GFOOT COMPANY->NAME", "GROUP company", "CT 01 A", "CD101 TICKET"}, true,
       "no GFOOT line after GROUP"},
      {{"INDEX ticket", "GROUP company", "CT 21 A", "CD121 TICKET"}, false, "line 3: CT column number \"21\" outside 01-20"},
      {{"INDEX ticket", "GROUP company", "CT 00 A"}, false, "line 3: CT column number \"00\" outside 01-20"},
      {{"INDEX ticket", "GROUP company", "CT 01 A", "CD101 TICKET", "CD303 GROSS"}, false,
       "no CT line for column 02; no CD line for column 02; no CT line for column 03"},
      {{"INDEX ticket", "GROUP company", "CT 01 A", "CD401 TICKET"}, false, "line 4: column type \"4\" is not 1, 2 or 3"},
  };
  for (const Case& c : cases) {
    const std::string problem = definitionProblem(parseDefinition(c.lines), c.summary);
    EXPECT_THAT(problem, HasSubstr(c.problem)) << c.lines.front();
  }
}

// Unlike in definitions, index and group expressions come out in capitals. Numbers are hundredths,
// 00150 being 1.5, and the type decides how many are read: one for LF, two for LO, three for LX.
TEST(LayoutTest, SetUpLinesAndDrawingLines) {
  const ReportLayout layout = parseLayout({
      "I    index       company+dtos(date)",
      "I    GROUP       company",
      "I    LEFTM       50",
      "H LF SAYR3 00100 'Daily list'",
      "d SM       00100 nNet",
      "E LO SAYL1 00150 00200 cSub[1]",
      "T LX LINE2 00300 00500 01000",
      "X LF SAYR1 00100 'never'",
  });
  EXPECT_EQ(layout.index.text, "COMPANY+DTOS(DATE)");
  EXPECT_EQ(layout.group.text, "COMPANY");
  // No BLOCK line was given, so this is the default: a block for each date.
  EXPECT_EQ(layout.block.text, "dtos(RepData->date)");
  EXPECT_DOUBLE_EQ(layout.leftMargin, 0.5);
  ASSERT_EQ(layout.lines.size(), 4u);
  EXPECT_EQ(layout.lines[0].section, 'H');
  EXPECT_EQ(layout.lines[0].command, "SAYR3");
  EXPECT_DOUBLE_EQ(layout.lines[0].a, 1.0);
  EXPECT_EQ(layout.lines[0].expression, "'Daily list'");
  EXPECT_EQ(layout.lines[1].section, 'D');
  EXPECT_EQ(layout.lines[1].type, "SM");
  EXPECT_EQ(layout.lines[1].expression, "nNet");
  EXPECT_EQ(layout.lines[2].expression, "cSub[1]");
  EXPECT_DOUBLE_EQ(layout.lines[2].b, 2.0);
  EXPECT_DOUBLE_EQ(layout.lines[3].b, 5.0);
  EXPECT_DOUBLE_EQ(layout.lines[3].c, 10.0);
}

TEST(ReportFileTest, LoadsThroughTheWorkTableWhateverTheLineEnds) {
  testing::ReportSite site;
  site.open();
  const std::string file = site.folders.table + "LF.txt";
  // Binary mode keeps the line ends as given: LF, CR LF, and none after the last line, which still
  // has to be read. The 300 characters come back cut to 200.
  std::ofstream(file, std::ios::binary) << "INDEX ticket\nGROUP company\r\n" << std::string(300, 'x') << "\n\tTAB";
  std::vector<std::string> lines;
  ASSERT_EQ(loadReportFile(site.session->tableContext(), site.folders.work, "ADMIN", file, lines), LoadOutcome::Loaded);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "INDEX ticket");
  EXPECT_EQ(lines[1], "GROUP company");
  EXPECT_EQ(lines[2], std::string(200, 'x'));
  EXPECT_EQ(lines[3], "\tTAB");
  // Loading leaves the work table open as the current area.
  EXPECT_EQ(site.session->tables().current().alias(), "REPPRN");
  EXPECT_EQ(loadReportFile(site.session->tableContext(), site.folders.work, "ADMIN", site.folders.table + "NONE.txt", lines),
            LoadOutcome::Missing);
}

TEST(ReportFileTest, AFolderOrAPipeUnderTheFilesNameIsMissing) {
  testing::ReportSite site;
  site.open();
  const std::string folder = site.folders.table + "FOLDER.txt", pipe = site.folders.table + "PIPE.txt";
  std::filesystem::create_directory(folder);
  // Read and write rights for the owner rule out a refused open as the reason for Missing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader of the pipe would wait for a writer for ever: one stands by, only to end such a wait.
  std::atomic<bool> readerSeen{false};
  std::jthread writer([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      // With O_NONBLOCK, opening a pipe for writing fails at once while nobody reads it, so a
      // descriptor here means a reader has it open. Closing it gives that reader its end of file.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        readerSeen = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<std::string> lines;
  for (const std::string& file : {folder, pipe})
    EXPECT_EQ(loadReportFile(site.session->tableContext(), site.folders.work, "ADMIN", file, lines),
              LoadOutcome::Missing)
        << file;
  // The thread is joined before the flag is read, so its last look at the pipe counts.
  writer.request_stop();
  writer.join();
  EXPECT_FALSE(readerSeen);
}

}  // namespace
}  // namespace quiln::reports

// quiln-admin report on a demo site: the files it writes, and the runs that cannot write one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int sh(const std::string& command) { return std::system(command.c_str()); }

class ReportToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "password") << "demo12\n";
    ASSERT_EQ(sh(admin + " create-site --demo '" + (root / "site").string() + "' --password-file '" +
                 (root / "password").string() + "' >/dev/null 2>&1"),
              0);
  }
  void TearDown() override { fs::remove_all(root); }

  // The exit code of a run over every ticket of the demo (they lie in the last four weeks), with its
  // settings or a copy with one line changed.
  int report(const std::string& code, const fs::path& out, const std::string& ini = {}) {
    const std::string settings = ini.empty() ? (root / "site" / "QUILN.INI").string() : ini;
    const int status = sh("timeout 120 " + admin + " report --settings '" + settings + "' --code " + code +
              " --from 01/01/2000 --to 31/12/2099 --out '" + out.string() + "' >'" + (root / "said").string() +
              "' 2>&1");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string said() { return readAll(root / "said"); }

  const fs::path root = fs::temp_directory_path() / ("quiln-report-tool-" + std::to_string(::getpid()));
  const std::string admin = std::string("'") + QUILN_ADMIN + "'";
};

// The grand totals of the CSV and Excel files are those the PDF prints.
TEST_F(ReportToolTest, SpreadsheetTotalsAreThoseOfThePdf) {
  for (const char* code : {"COMPANY", "SPRODUCT"}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(report(code, root / "r.pdf"), 0) << said();
    ASSERT_EQ(report(code, root / "r.csv"), 0) << said();
    ASSERT_EQ(sh("pdftotext -layout '" + (root / "r.pdf").string() + "' '" + (root / "r.txt").string() + "'"), 0);
    const std::string pdf = readAll(root / "r.txt");
    const std::string csv = readAll(root / "r.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF" "กลุ่ม,ยอดรวม,", 0), 0u);
    std::smatch last;
    ASSERT_TRUE(std::regex_search(csv, last, std::regex(",ยอดรวมทั้งหมด,[^\r]*,([0-9]+),([0-9]+),([0-9]+)\r\n$")));
    // The PDF's last grand total line (pdftotext may part a Thai vowel from its letter).
    std::smatch printed;
    std::string::const_iterator from = pdf.begin();
    std::smatch m;
    const std::regex line("ยอดรวมท[^\n]*?([0-9,]+) +([0-9,]+) +([0-9,]+)\n");
    while (std::regex_search(from, pdf.end(), m, line)) {
      printed = m;
      from = m[0].second;
    }
    ASSERT_FALSE(printed.empty()) << pdf;
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(std::regex_replace(printed[i].str(), std::regex(","), ""), last[i].str());

    // The Excel file's last row: the same three totals.
    ASSERT_EQ(report(code, root / "r.xlsx"), 0) << said();
    ASSERT_EQ(sh("unzip -p '" + (root / "r.xlsx").string() + "' xl/worksheets/sheet1.xml > '" +
                 (root / "sheet.xml").string() + "'"),
              0);
    const std::string sheet = readAll(root / "sheet.xml");
    std::smatch row;
    ASSERT_TRUE(std::regex_search(sheet, row, std::regex("<v>([0-9]+)</v></c><c [^>]*><v>([0-9]+)</v></c><c [^>]*><v>([0-9]+)</v></c></row></sheetData>")));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(row[i].str(), last[i].str());
  }
}

TEST_F(ReportToolTest, AFileThatCannotBeWrittenFailsTheRun) {
  for (const char* out : {"nodir/r.pdf", "nodir/r.csv", "nodir/r.xlsx"}) {
    for (const char* code : {"COMPANY", "DDAILY"}) {
      if (!std::string(out).ends_with(".pdf") && code == std::string("DDAILY")) continue;
      SCOPED_TRACE(std::string(code) + " " + out);
      EXPECT_NE(report(code, root / out), 0);
      EXPECT_NE(said().find("cannot write"), std::string::npos) << said();
    }
  }
}

// A page header as long as the page: the run stops, naming the layout, instead of never ending.
TEST_F(ReportToolTest, AHeaderAsLongAsThePageStops) {
  std::string ini = readAll(root / "site" / "QUILN.INI");
  ini = std::regex_replace(ini, std::regex("PageL=45"), "PageL=6");
  std::ofstream(root / "short.ini") << ini;
  EXPECT_EQ(report("DDAILY", root / "r.pdf", (root / "short.ini").string()), 1);
  EXPECT_NE(said().find("DDAILY.txt"), std::string::npos) << said();
  EXPECT_FALSE(fs::exists(root / "r.pdf"));
}

}  // namespace

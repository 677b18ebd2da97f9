// The report file fuzzer's corpus replayed in the ordinary test run: every input through the
// fuzzer's reader, then run as a detailed, a summary and a layout report, where it prints, stops
// with a message naming the file, or raises the runtime error naming the file and the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fuzz/report_files/read_report_file.h"
#include "reports/report_run.h"
#include "reports/tests/recording_canvas.h"
#include "reports/tests/report_fixture.h"
#include "runtime/expr/error.h"
#include "runtime/rdd/workarea.h"

namespace quiln::reports {
namespace {

using ::testing::HasSubstr;
using testing::day;

const std::filesystem::path kCorpus = std::filesystem::path(QUILN_SOURCE_DIR) / "fuzz" / "report_files" / "corpus";

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::map<std::string, std::string> corpus() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus))
    files[entry.path().filename().string()] = bytesOf(entry.path());
  return files;
}

// A site with two tickets of two lines and every corpus file under three codes: "R" + n (detailed),
// "S" + n (summary) and "D" + n (layout).
class CorpusRun {
 public:
  CorpusRun() {
    site.addTickets({{"0000000001", day(10), "08:00:00", "IN", "C1", "S1", "ADMIN", {{"P1", 1, 5}, {"P2", 1, 6}}},
                     {"0000000002", day(10), "09:00:00", "IN", "C2", "S1", "ADMIN", {{"P1", 1, 3}, {"P3", 1, 4}}}});
    std::vector<std::pair<std::string, std::string>> codes;
    int n = 0;
    for (const auto& [name, bytes] : corpus()) {
      const std::string number = std::to_string(++n);
      for (const char* kind : {"R", "S", "D"}) {
        const std::string code = kind + number;
        std::ofstream(site.folders.table + code + ".txt", std::ios::binary) << bytes;
        codes.push_back({code, name});
        codeOf[std::string(kind) + name] = code;
      }
    }
    site.addCodes("RepList", codes);
    site.open();
  }

  // "printed", "nodata", "stopped: " + the message, or "error: " + the runtime error.
  std::string run(const std::string& code) {
    site.selection.cRepNam = code + std::string(8 - code.size(), ' ');
    rdd::WorkArea* list = site.session->tables().find("RepList");
    EXPECT_TRUE(list->seek(site.selection.cRepNam).value());
    site.ui.clear();
    try {
      switch (runReport(*site.context, site.settings, {&device, {}, nullptr})) {
        case RunOutcome::Printed: return "printed";
        case RunOutcome::NotPrinted: return "not printed";
        case RunOutcome::NoData: return "nodata";
        case RunOutcome::Stopped:
          return "stopped: " + (site.ui.shown().empty() ? std::string() : site.ui.shown().back().text.toStdString());
      }
    } catch (const expr::RuntimeError& e) {
      return std::string("error: ") + e.what();
    }
    return "?";
  }

  testing::ReportSite site;
  testing::ReportDevice device;
  std::map<std::string, std::string> codeOf;  // kind letter + file name -> code
};

TEST(ReportFuzzCorpus, EveryInputIsReadToTheEnd) {
  size_t files = 0;
  for (const auto& [name, bytes] : corpus()) {
    SCOPED_TRACE(name);
    (void)fuzz::readReportFile(bytes);
    ++files;
  }
  EXPECT_GE(files, 15u);
}

TEST(ReportFuzzCorpus, EveryInputRunsOrNamesItsFileAndLine) {
  CorpusRun corpusRun;
  for (const auto& [key, code] : corpusRun.codeOf) {
    const std::string outcome = corpusRun.run(code);
    SCOPED_TRACE(key + " as " + code + ": " + outcome);
    if (outcome.rfind("error: ", 0) == 0) {
      EXPECT_THAT(outcome, HasSubstr(code + ".txt line "));
    } else if (outcome.rfind("stopped: ", 0) == 0) {
      EXPECT_THAT(outcome, HasSubstr(code + ".txt"));
    } else {
      EXPECT_TRUE(outcome == "printed" || outcome == "nodata");
    }
  }
}

TEST(ReportFuzzCorpus, BadInputsGiveTheirOwnOutcome) {
  CorpusRun corpusRun;
  struct Case {
    const char* kind;
    const char* file;
    const char* outcome;  // how the outcome begins: printed, stopped or error
    std::vector<std::string> says;  // what it says besides, the code put where "@" stands
  };
  const std::vector<Case> cases = {
      // Columns past 200 are cut: the string constant of line 4 is left open.
      {"R", "long_lines.txt", "error", {"@.txt line 4", "Syntax error"}},
      {"R", "tabs.txt", "printed", {}},
      {"R", "lf_ends.txt", "printed", {}},
      {"R", "unknown_keywords.txt", "printed", {}},
      {"R", "cd_text_totalled.txt", "error", {"@.txt line 6: a totalled column needs a number"}},
      // A formatted column takes a date as it comes.
      {"R", "cd_date_formatted.txt", "printed", {}},
      {"R", "condi_number.txt", "error", {"@.txt line 2: CONDI is not logical"}},
      {"R", "faults.txt", "stopped", {"แฟ้มการทำรายงาน @.txt ไม่สมบูรณ์: no GROUP line; line 2: CT column number"}},
      {"R", "index_unbalanced.txt", "error", {"@.txt line 1: DBSETINDEX", "Syntax error"}},
      {"R", "index_wrong_type.txt", "error", {"@.txt line 1: DBSETINDEX", "Argument error"}},
      {"R", "bad_expressions.txt", "error", {"@.txt line 5"}},
      // Odd pictures and widths out of range are taken as they come.
      {"R", "pictures.txt", "printed", {}},
      {"R", "empty.txt", "stopped", {"แฟ้มการทำรายงาน @.txt ไม่สมบูรณ์: no INDEX line; no GROUP line; no CD line"}},
      // A summary's GFOOT is an expression: a word is not one.
      {"S", "definition.txt", "error", {"@.txt line 5", "Syntax error"}},
      {"S", "lf_ends.txt", "error", {"@.txt line 3: TOTAL", "Variable does not exist"}},
      {"D", "layout_condi_text.txt", "error", {"@.txt line 2: CONDI is not logical"}},
      {"D", "layout_number_text.txt", "error", {"@.txt line 2: a text line needs a text"}},
      {"D", "layout_unknown.txt", "printed", {}},
      {"D", "layout_header_fills_page.txt", "stopped", {"@.txt", "no room for a ticket line"}},
      {"D", "empty.txt", "printed", {}},
      {"D", "binary.txt", "printed", {}},
  };
  for (const Case& c : cases) {
    const std::string code = corpusRun.codeOf.at(std::string(c.kind) + c.file);
    const std::string outcome = corpusRun.run(code);
    SCOPED_TRACE(std::string(c.kind) + " " + c.file + ": " + outcome);
    EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u);
    for (std::string says : c.says) {
      if (size_t at = says.find('@'); at != std::string::npos) says.replace(at, 1, code);
      EXPECT_THAT(outcome, HasSubstr(says));
    }
  }
}

}  // namespace
}  // namespace quiln::reports

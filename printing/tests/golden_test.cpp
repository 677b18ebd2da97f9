// Golden cases: each folder under golden/ holds a template, the case's settings and the drawing
// calls expected of it. QUILN_UPDATE_GOLDEN=1 rewrites the expected files from what is drawn.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "printing/testing/print_fixture.h"
#include "runtime/expr/error.h"

namespace quiln::printing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  int dpi = 300;
  std::string layout = "document";  // document (form 1) or line
  std::string cartype = "TR10";
  std::vector<testing::TicketLine> lines;
};

// case.txt: "dpi N", "layout document|line", "lines N" (product Pn, gross 1000n, tare 100n),
// "remark N text", "deleted N".
Case readCase(const fs::path& folder) {
  Case c;
  std::istringstream in(readFile(folder / "case.txt"));
  std::string word;
  while (in >> word) {
    if (word == "dpi") in >> c.dpi;
    if (word == "layout") in >> c.layout;
    if (word == "lines") {
      int n = 0;
      in >> n;
      for (int i = 1; i <= n; ++i)
        c.lines.push_back({"P" + std::to_string(i), "", 1000.0 * i, 100.0 * i, false});
    }
    if (word == "remark") {
      size_t n = 0;
      std::string text;
      in >> n;
      std::getline(in, text);
      if (n >= 1 && n <= c.lines.size()) c.lines[n - 1].remark = text.substr(1);
    }
    if (word == "deleted") {
      size_t n = 0;
      in >> n;
      if (n >= 1 && n <= c.lines.size()) c.lines[n - 1].deleted = true;
    }
  }
  return c;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, DrawsTheExpectedCalls) {
  const fs::path folder = fs::path(QUILN_SOURCE_DIR) / "printing/tests/golden" / GetParam();
  const Case c = readCase(folder);
  testing::PrintFixture f;
  f.device.dpiX = f.device.dpiY = c.dpi;
  f.writeTemplate(c.layout == "line" ? "detail.txt" : "Ticket1.txt",
                  readFile(folder / "template.txt"));
  f.makeTicket(c.cartype, c.lines);
  std::string drawn;
  try {
    if (c.layout == "line") {
      PROPRN2(*f.ctx, true);
    } else {
      PROPRN(*f.ctx, 1);
    }
  } catch (const expr::RuntimeError& e) {
    drawn += std::string("error ") + e.what() + "\n";
  }
  for (const auto& job : f.device.jobs) drawn += job.canvas->log();
  for (const auto& m : f.messages) drawn += "message " + m + "\n";
  // The error names the template by its full path; keep the folder out of the expectation.
  for (size_t at; (at = drawn.find(f.folder())) != std::string::npos;)
    drawn.replace(at, f.folder().size(), "<tables>/");

  const fs::path expected = folder / "expected.txt";
  if (std::getenv("QUILN_UPDATE_GOLDEN")) std::ofstream(expected, std::ios::binary) << drawn;
  EXPECT_EQ(drawn, readFile(expected));
}

std::vector<std::string> cases() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(QUILN_SOURCE_DIR) / "printing/tests/golden"))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string n = param.param;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace quiln::printing

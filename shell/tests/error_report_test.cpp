/*
 * Checks the error report as text and as a file. formatErrorLog gets hand-built errors and
 * environments, and its result is searched for fragments, so the layout around them is free to
 * change. writeErrorLog works on a real file in the temporary folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/error_report.h"

namespace quiln::shell {
namespace {

TEST(ErrorReport, HoldsEveryListedPart) {
  RuntimeErrorInfo e;
  e.description = "Error BASE/1081 Argument error: +";
  e.arguments = {"C \"ABC\"", "N 12"};
  e.calls = {"PRINTLINE(12)", "PRODISP(40)", "MAIN(3)"};
  ErrorEnvironment env;
  env.programFile = "/opt/quiln/quiln";
  // The same instant serves as the base of the start time and as the report time, so the run lasts
  // exactly 3725 seconds: 1 hour, 2 minutes and 5 seconds, the 01:02:05 looked for below.
  const auto now = std::chrono::system_clock::now();
  env.started = now - std::chrono::seconds(3725);
  env.openTables = [] { return std::vector<std::string>{"Head: Data.DBF, index Data.NTX"}; };
  env.classesInUse = [] { return std::vector<std::string>{"QMainWindow", "LoginDialog"}; };

  const std::string log = formatErrorLog(e, env, now);
  for (const char* part : {"/opt/quiln/quiln", "01:02:05", "Error BASE/1081 Argument error: +",
                           "[1] = C \"ABC\"", "[2] = N 12", "PRINTLINE(12)", "MAIN(3)",
                           "Head: Data.DBF, index Data.NTX", "LoginDialog", "VmRSS:", "MemTotal:"}) {
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  }
  EXPECT_LT(log.find("PRINTLINE(12)"), log.find("MAIN(3)"));  // innermost call first
  EXPECT_NE(log.find(systemDescription()), std::string::npos);
}

TEST(ErrorReport, UnknownListsSaySo) {
  const std::string log = formatErrorLog({"boom", {}, {}, true, false, false}, {}, std::chrono::system_clock::now());
  EXPECT_NE(log.find("(no calls recorded)"), std::string::npos);
  EXPECT_NE(log.find("(none known)"), std::string::npos);
}

TEST(ErrorReport, WrittenFileReplacesTheOldReport) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quiln_error_" + std::to_string(::getpid()) + ".log")).string();
  ASSERT_TRUE(writeErrorLog(path, "first report\n").ok());
  // The second text is shorter than the first, so a file that was overwritten but not truncated
  // would show the old tail.
  ASSERT_TRUE(writeErrorLog(path, "second\n").ok());
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "second\n");
  std::filesystem::remove(path);
  EXPECT_FALSE(writeErrorLog("/nonexistent-folder/Error.log", "x").ok());
}

}  // namespace
}  // namespace quiln::shell

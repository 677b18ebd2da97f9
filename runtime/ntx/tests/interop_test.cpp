// An independent reader (Perl's XBase::Index) walks indexes we wrote, in our order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <random>
#include <sstream>

#include "runtime/ntx/ntx.h"
#include "runtime/ntx/tests/ntx_test_util.h"

namespace quiln::ntx {
namespace {

bool perlHasXBase() { return std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") == 0; }

std::vector<std::pair<std::string, uint32_t>> perlWalk(const std::string& path, const char* type) {
  std::string cmd = std::string("perl ") + QUILN_SOURCE_DIR + "/runtime/ntx/tests/perl/read_ntx.pl '" + path + "' " + type;
  std::vector<std::pair<std::string, uint32_t>> out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::string text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << cmd;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab = line.rfind('\t');
    out.emplace_back(line.substr(0, tab), uint32_t(std::stoul(line.substr(tab + 1))));
  }
  return out;
}

std::vector<std::pair<std::string, uint32_t>> ourWalk(Index& ix) {
  std::vector<std::pair<std::string, uint32_t>> out;
  EXPECT_TRUE(ix.goTop());
  while (!ix.eof()) {
    out.emplace_back(ix.currentKey(), ix.currentRecno());
    EXPECT_TRUE(ix.skip(1));
  }
  return out;
}

// Character keys with Thai bytes, a multi-level tree after splits, merges and free pages.
TEST(NtxInterop, PerlReadsOurCharacterIndexInOurOrder) {
  if (!perlHasXBase()) {
    if (std::getenv("QUILN_REQUIRE_INTEROP")) FAIL() << "perl with XBase::Index (libdbd-xbase-perl) is not installed";
    GTEST_SKIP() << "perl with XBase::Index (libdbd-xbase-perl) is not installed";
  }
  testing::TempDir dir;
  std::string path = dir.file("name.ntx");
  IndexInfo info;
  info.expression = "NAME";
  info.keySize = 10;
  KeyList keys(10);
  std::mt19937 rng(7);
  const std::string thai = "\xca\xc1\xa4\xc3\xd2\xc1";  // TIS-620 bytes
  for (uint32_t r = 1; r <= 600; ++r) {
    std::string k = (r % 3 == 0 ? thai : std::string("K")) + std::to_string(rng() % 400);
    keys.add(k, r);
  }
  auto ix = Index::create(os::localFileSystem(), path, info, keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  for (uint32_t r = 601; r <= 900; ++r) ASSERT_TRUE((*ix)->insert(characterKey("M" + std::to_string(rng() % 500), 10), r));
  for (uint32_t r = 1; r <= 300; r += 2) ASSERT_TRUE((*ix)->remove(keys.key(r - 1), r));
  ASSERT_TRUE((*ix)->flush());
  auto ours = ourWalk(**ix);
  auto theirs = perlWalk(path, "C");
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(theirs[i].first, ours[i].first) << i;
    EXPECT_EQ(theirs[i].second, ours[i].second) << i;
  }
}

TEST(NtxInterop, PerlDecodesOurNumericKeys) {
  if (!perlHasXBase()) {
    if (std::getenv("QUILN_REQUIRE_INTEROP")) FAIL() << "perl with XBase::Index (libdbd-xbase-perl) is not installed";
    GTEST_SKIP() << "perl with XBase::Index (libdbd-xbase-perl) is not installed";
  }
  testing::TempDir dir;
  std::string path = dir.file("amt.ntx");
  IndexInfo info;
  info.expression = "AMT";
  info.keySize = 8;
  info.keyDecimals = 2;
  KeyList keys(8);
  const double values[] = {1234.5, -7.25, 0, -0.5, 99999.99, -9999.99, 3.14, 42};
  uint32_t r = 0;
  for (double v : values) keys.add(numericKey(v, 8, 2), ++r);
  auto ix = Index::create(os::localFileSystem(), path, info, keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  auto ours = ourWalk(**ix);
  auto theirs = perlWalk(path, "N");
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(theirs[i].second, ours[i].second) << i;
    EXPECT_DOUBLE_EQ(std::stod(theirs[i].first), values[ours[i].second - 1]) << i;
  }
}

}  // namespace
}  // namespace quiln::ntx

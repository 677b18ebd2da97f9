// The table walk fuzz corpus replayed in the ordinary test run: every walk over stale or damaged
// index entries ends, passing each record once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/table_walk/table_walk_target.h"

TEST(TableWalkFuzzCorpus, EveryWalkEnds) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILN_SOURCE_DIR) + "/fuzz/table_walk/corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    EXPECT_TRUE(quiln::rdd::fuzz::runTableWalkInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
        << entry.path().filename();
    ++files;
  }
  EXPECT_GE(files, 5u);
}

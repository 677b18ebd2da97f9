// The frame fuzzer's corpus replayed in the ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/scale_frame/scale_frame_target.h"

namespace {

// The call's result is not checked: an input fails this test by crashing, hanging or raising a
// failure inside the target.
TEST(ScaleFrameFuzzCorpus, EveryInputRunsToTheEnd) {
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(std::string(QUILN_SOURCE_DIR) + "/fuzz/scale_frame/corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string s = bytes.str();
    SCOPED_TRACE(entry.path().filename().string());
    quiln::weighing::scale::fuzz::runScaleFrameInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++files;
  }
  // The floor keeps an empty corpus from passing without a single run.
  EXPECT_GE(files, 5u);
}

}  // namespace

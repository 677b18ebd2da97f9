// The template fuzzer's corpus replayed in the ordinary test run, and what a few of its bad
// templates must draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/print_template/draw_template.h"

namespace {

TEST(TemplateFuzzCorpus, EveryInputDrawsOrStopsAtTheRuntimeError) {
  const std::filesystem::path dir =
      std::filesystem::path(QUILN_SOURCE_DIR) / "fuzz" / "print_template" / "corpus";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_GE(quiln::fuzz::drawTemplate(bytes.str()), -1) << entry.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 20);
}

TEST(TemplateFuzzCorpus, BadTemplatesDrawOnlyWhatTheirLinesSay) {
  using quiln::fuzz::drawTemplate;
  using namespace std::string_view_literals;
  // A BOM spoils the first line's section letter; the second still draws.
  EXPECT_EQ(drawTemplate("\0\xef\xbb\xbfH SAYR1    10    10 \"a\"\nH SAYR1    20    10 \"b\"\n"
                         "T SAYR1    20    10 \"c\"\n"sv), 1);
  // Devices are not files: nothing is read from them, and the run ends.
  EXPECT_EQ(drawTemplate("\0H RAWIM /dev/zero\nH WMFIM /dev/zero\n"sv), 0);
  // Text after Ctrl-Z is not part of the template.
  EXPECT_EQ(drawTemplate("\0H SAYR1    10    10 \"x\"\n\x1aH SAYR1    10    10 \"y\"\n"sv), 1);
  EXPECT_EQ(drawTemplate("\0H SAYR1    10    10 1 +\n"sv), -1);
}

}  // namespace

#include <gtest/gtest.h>

#include "runtime/text/blanks.h"

namespace quiln::text {
namespace {

TEST(Blanks, TrailingOnlyOrBothEndsAndNothingButBlanks) {
  struct Case {
    std::string in, trailing, both;
  };
  const Case cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"  A B  ", "  A B", "A B"},
      {"\tA\n ", "\tA\n", "\tA\n"},  // a tab or a line end is text, not padding
      {std::string("A\0 ", 3), std::string("A\0", 2), std::string("A\0", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimTrailingBlanks(c.in), c.trailing) << '"' << c.in << '"';
    EXPECT_EQ(trimBlanksBothEnds(c.in), c.both) << '"' << c.in << '"';
  }
}

}  // namespace
}  // namespace quiln::text

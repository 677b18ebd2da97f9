#include <gtest/gtest.h>

#include "runtime/text/number.h"

using quiln::text::VAL;

TEST(Val, Cases) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"640", 640},  {" 300", 300}, {"-1.5", -1.5}, {"+2.0", 2},   {"3abc", 3},  {"abc", 0},
      {"", 0},       {"1.2.3", 1.2}, {"  -", 0},    {".5", 0.5},   {"0.5x", 0.5}, {"- 5", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(VAL(c.text), c.value) << c.text;
}

TEST(Val, SkipsLeadingTabsAndLineBreaks) {
  EXPECT_DOUBLE_EQ(VAL("\t12"), 12);
  EXPECT_DOUBLE_EQ(VAL("\r\n-1.5"), -1.5);
  EXPECT_DOUBLE_EQ(VAL("\f7"), 0);  // other control characters end the number
  EXPECT_DOUBLE_EQ(VAL("\xA1" "12"), 0);
}

TEST(Val, Shape) {
  struct Case {
    const char* text;
    int width;
    int decimals;
  } cases[] = {
      {"12", 2, 0},         {"  12.50  ", 9, 4}, {"1.2.3", 5, 3},       {"12,345.67", 9, 2},
      {".5", 3, 1},         {"-.5", 4, 1},       {"5.", 2, 0},          {"", 0, 0},
      {"1234567890", 10, 0}, {"12345678901", 0, 0}, {"12345678901.5", 0, 1}, {"08:05:30", 8, 0},
  };
  for (const auto& c : cases) {
    const auto shape = quiln::text::valShape(c.text, VAL(c.text));
    EXPECT_EQ(shape.width, c.width) << c.text;
    EXPECT_EQ(shape.decimals, c.decimals) << c.text;
  }
}

#include <gtest/gtest.h>

#include "runtime/text/decimal.h"

using quiln::text::fixedText;
using quiln::text::roundDecimal;

// The runtime's answers (STR with these decimals, or the number written to a field).
TEST(Decimal, RoundsTheShortestDecimalReading) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1.005, 2, "1.01"},
      {8.995, 2, "9.00"},
      {-9.995, 2, "-10.00"},
      {2.675 * 3, 2, "8.02"},  // 8.024999999999999: no five to round on
      {0.1 + 0.2, 17, "0.30000000000000000"},  // the seventeenth digit is noise
      {1.23456789012345678, 17, "1.23456789012345700"},
      {1152921504606846976.0, 0, "1152921504606847000"},
      {99999999999999999999999.0, 0, "100000000000000000000000"},
      {-0.004, 2, "0.00"},  // no sign on a zero
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {1234.5, -2, "1235"},  // negative decimals count as none
  };
  for (const auto& c : cases) EXPECT_EQ(fixedText(roundDecimal(c.value, c.decimals)), c.text) << c.value;
}

TEST(Decimal, ReadingBeforeTheWholePart) {
  EXPECT_DOUBLE_EQ(quiln::text::decimalReading(4.35 * 100), 435);
  EXPECT_DOUBLE_EQ(quiln::text::decimalReading(19.99 * 100), 1999);
  EXPECT_DOUBLE_EQ(quiln::text::decimalReading(1e16 + 2), 1e16 + 2);  // left alone from 1e15 up
}

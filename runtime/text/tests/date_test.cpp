#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/text/date.h"

using namespace quiln::text;

TEST(Date, RoundTripsAndFormats) {
  Date d = fromYmd(2026, 12, 15);
  EXPECT_EQ(dtos(d), "20261215");
  EXPECT_EQ(dtoc(d), "15/12/2026");
  EXPECT_EQ(stod("20261215"), d);
  EXPECT_EQ(toYmd(d).month, 12);
  EXPECT_EQ(fromYmd(2024, 3, 1) - fromYmd(2024, 2, 28), 2);  // leap year
  EXPECT_EQ(fromYmd(2023, 3, 1) - fromYmd(2023, 2, 28), 1);
  EXPECT_EQ(dayOfWeek(fromYmd(2026, 12, 15)), 3);  // a Tuesday
}

TEST(Date, EmptyAndInvalid) {
  EXPECT_EQ(dtos(kEmptyDate), "        ");
  EXPECT_EQ(dtoc(kEmptyDate), "  /  /    ");
  EXPECT_EQ(stod("        "), kEmptyDate);
  EXPECT_EQ(stod("20230229"), kEmptyDate);
  EXPECT_EQ(stod("2023"), kEmptyDate);
  EXPECT_EQ(fromYmd(2023, 13, 1), kEmptyDate);
}

TEST(Date, TypedDatesAndTwoDigitYears) {
  struct Case {
    const char* text;
    const char* dtos;
  } cases[] = {
      {"15/12/2026", "20261215"}, {"01/01/70", "19700101"}, {"31/12/69", "20691231"},
      {"1/2/99", "19990201"},     {"29/02/00", "20000229"}, {"31/04/2026", "        "},
      {"", "        "},           {"  /  /    ", "        "}, {"12/2026", "        "},
  };
  for (const auto& c : cases) EXPECT_EQ(dtos(ctod(c.text)), c.dtos) << c.text;
}

// dtos and toYmd take shorter roads than printf and 64-bit steps; every day from year 1 to 9999
// and days far beyond come out as the calendar says.
TEST(Date, EveryDayRoundTripsThroughDtos) {
  char want[16];
  for (Date d = fromYmd(1, 1, 1); d <= fromYmd(9999, 12, 31); ++d) {
    const Ymd y = toYmd(d);
    ASSERT_EQ(fromYmd(y.year, y.month, y.day), d);
    std::snprintf(want, sizeof want, "%04d%02d%02d", y.year % 10000, y.month, y.day);
    ASSERT_EQ(dtos(d), want) << d;
  }
  EXPECT_EQ(dtos(kFirstCalendarDay - 1), "00000000");
  EXPECT_EQ(dtos(1), "00000000");
  EXPECT_EQ(dtos(-5), "        ");
  for (Date d : {Date{1} << 29, (Date{1} << 29) + 1, Date{2147483647}, Date{1073741823}}) {
    const int64_t a = int64_t{d} + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
    const int64_t dd = (4 * c + 3) / 1461, e = c - 1461 * dd / 4, m = (5 * e + 2) / 153;
    const Ymd y = toYmd(d);
    EXPECT_EQ(y.day, e - (153 * m + 2) / 5 + 1) << d;
    EXPECT_EQ(y.month, m + 3 - 12 * (m / 10)) << d;
    EXPECT_EQ(y.year, 100 * b + dd - 4800 + m / 10) << d;
  }
}

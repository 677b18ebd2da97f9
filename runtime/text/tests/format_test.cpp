#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/text/format.h"

namespace quiln::text {
namespace {

TEST(Str, WidthAndDecimals) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {42, 5, 0, "   42"},
      {-42, 5, 0, "  -42"},
      {3.14159, 6, 2, "  3.14"},
      {-0.5, 6, 2, " -0.50"},
      {12345.678, 6, 2, "******"},
      {123.456, 5, 2, "*****"},  // decimals count towards the width
      // Half away from zero on the printed decimal value: binary near-misses round up.
      {1.005, 6, 2, "  1.01"},
      {2.675, 6, 2, "  2.68"},
      {0.125, 6, 2, "  0.13"},
      {8.995, 6, 2, "  9.00"},
      {-9.995, 7, 2, " -10.00"},
      {2.5, 5, 0, "    3"},
      {-2.5, 5, 0, "   -3"},
      {1234.5678, 5, 0, " 1235"},
      {0.1 + 0.2, 5, 2, " 0.30"},
      {-0.001, 6, 2, "  0.00"},  // rounds to zero: no minus sign
      {99999, 5, 0, "99999"},
      {100000, 5, 0, "*****"},
      {-9999, 5, 0, "-9999"},
      {-10000, 5, 0, "*****"},
      {99.996, 5, 2, "*****"},  // rounding carries into a new digit
      {5, 0, 0, "         5"},  // width below 1 means 10
      {1234567890123456.0, 18, 0, "  1234567890123456"},
      {0, 4, 2, "0.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(STR(c.value, c.width, c.decimals), c.text) << c.value << " " << c.width << "," << c.decimals;
}

TEST(Str, WidthOnlyOwnShapeAndNonFinite) {
  EXPECT_EQ(STR(1234.56, 8), "    1235");
  EXPECT_EQ(STR(5, NumberShape{10, 0}), "         5");
  EXPECT_EQ(STR(-3.5, NumberShape{8, 3}), "  -3.500");
  EXPECT_EQ(STR(1.5, NumberShape{0, 2}), "         1.50");  // no shape known: 10 digits plus decimals
  EXPECT_EQ(STR(std::numeric_limits<double>::infinity(), 5), "*****");
  EXPECT_EQ(STR(std::nan(""), 4, 1), "****");
}

TEST(Str, WildArgumentsStayBounded) {
  EXPECT_EQ(STR(1, 5, 1000000000), "*****");
  EXPECT_EQ(STR(1, 1000000000, 0).size(), static_cast<size_t>(kMaxNumberWidth));
  EXPECT_EQ(STR(1e300, 20, 0), "********************");
  EXPECT_EQ(STR(1e-300, 6, 2), "  0.00");
  EXPECT_DOUBLE_EQ(ROUND(1.5, 2000000000), 1.5);
  EXPECT_DOUBLE_EQ(ROUND(1.5, -2000000000), 0.0);
  EXPECT_DOUBLE_EQ(ROUND(1e300, -299), 1e300);
}

TEST(StrZero, LeadingZerosAndSign) {
  EXPECT_EQ(STRZERO(5, 5), "00005");
  EXPECT_EQ(STRZERO(-5, 5), "-0005");
  EXPECT_EQ(STRZERO(12.5, 6, 1), "0012.5");
  EXPECT_EQ(STRZERO(-0.001, 5, 2), "00.00");
  EXPECT_EQ(STRZERO(123456, 5), "*****");
  EXPECT_EQ(STRZERO(7, NumberShape{4, 0}), "0007");
}

TEST(Round, HalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double value;
    int decimals;
    double result;
  } cases[] = {
      {1.005, 2, 1.01}, {-2.5, 0, -3}, {2.5, 0, 3}, {1250, -2, 1300}, {1234.567, 2, 1234.57},
      {-1.005, 2, -1.01}, {0.4999, 0, 0}, {123.456, 5, 123.456},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ROUND(c.value, c.decimals), c.result) << c.value;
}

// The rule for numbers in a template: digits fill the digit positions (9 # $ *) right-aligned
// from the point; a comma shows only with a digit on its left (else a blank, or the fill of a $ or *
// position on its left); the minus sign takes the first free digit or comma position left of the
// number and counts against the digit positions; when digits and sign do not fit, every position
// but the point shows "*".
TEST(TransformNumber, Templates) {
  struct Case {
    double value;
    const char* picture;
    const char* text;
  } cases[] = {
      // The weight picture of this system.
      {12345.5, " 999,999.999", "  12,345.500"},
      {0, " 999,999.999", "       0.000"},
      {-5, " 999,999.999", "      -5.000"},
      {-12345.5, " 999,999.999", " -12,345.500"},
      {-123456, " 999,999.999", " *******.***"},  // the leading literal blank stays
      {999999.999, " 999,999.999", " 999,999.999"},
      {999999.9996, " 999,999.999", " *******.***"},
      {1234.5678, " 999,999.999", "   1,234.568"},
      {-0.0001, " 999,999.999", "       0.000"},
      {1000, " 999,999.999", "   1,000.000"},
      // Minus sign and commas.
      {-123, "9,999", " -123"},
      {-1, "9,999", "   -1"},
      {1234, "9,999", "1,234"},
      {12345, "9,999", "*****"},
      {-1234, "9,999", "*****"},
      {5, "999", "  5"},
      {5.5, "999", "  6"},
      {0.5, ".99", ".50"},
      {0.5, "9.99", "0.50"},
      {7, "##", " 7"},
      // Fill characters.
      {5, "$$$,$$9.99", "$$$$$$5.00"},
      {1234, "***,***", "**1,234"},
      {-5, "***", "*-5"},
      // Literals stay in place.
      {1234, "99-99", "12-34"},
      {42, "Rs 999", "Rs  42"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transformNumber(c.value, c.picture, {}), c.text) << c.value << " [" << c.picture << "]";
}

TEST(TransformNumber, Functions) {
  struct Case {
    double value;
    const char* picture;
    NumberShape own;
    const char* text;
  } cases[] = {
      {1234.5, "@E 999,999.99", {}, "  1.234,50"},
      {123, "@E 999,999.99", {}, "    123,00"},
      {0, "@Z 999.99", {}, "      "},
      {0.001, "@Z 999.99", {}, "  0.00"},  // not zero, though it shows as zero
      {0.01, "@Z 999.99", {}, "  0.01"},
      {5, "@B 999", {}, "5  "},
      {-5, "@B 999", {}, "-5 "},
      {5, "@C 999", {}, "  5 CR"},
      {-5, "@C 999", {}, " -5"},
      {-5, "@X 999", {}, "  5 DB"},
      {5, "@X 999", {}, "  5"},
      {-5, "@( 9999", {}, "(  5)"},
      {5, "@( 9999", {}, "   5"},
      {-5, "@( ***9", {}, "(**5)"},
      {-123, "@( 999", {}, "(**)"},
      {12345, "@S3 99999", {}, "123"},
      {-5, "@(X 9999", {}, "(  5) DB"},
      // No template: the number in its own shape.
      {1234.5, "", {10, 2}, "   1234.50"},
      {-5, "", {10, 0}, "        -5"},
      {1234.5, "@E", {10, 2}, "   1234,50"},
      {0, "@Z", {10, 0}, "          "},
      {5, "@B", {10, 0}, "5         "},
      {-5, "@(", {5, 0}, "(   5)"},
      {5, "@C", {4, 0}, "   5 CR"},
      {123456, "@B", {4, 0}, "****"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transformNumber(c.value, c.picture, c.own), c.text) << c.value << " [" << c.picture << "]";
}

TEST(TransformText, Templates) {
  struct Case {
    const char* text;
    const char* picture;
    const char* result;
  } cases[] = {
      {"abc", "@!", "ABC"},
      {"abc", "", "abc"},
      {"abcdef", "!!!", "ABC"},  // the template's length wins
      {"ab", "XXXX", "ab"},  // never longer than the text
      {"ab", "!x", "Ab"},
      {"hello", "@! XXX", "HEL"},
      {"0812345678", "@R 999-999-9999", "081-234-5678"},
      {"12345", "@R 999.99.99.9999", "123.45.  .    "},
      {"abcdef", "XX-XX", "ab-de"},  // without @R a literal stands in place of a character
      {"hello world", "@S5", "hello"},
      {"\xA1\xA2z", "@!", "\xA1\xA2Z"},  // Thai bytes have no case
  };
  for (const auto& c : cases)
    EXPECT_EQ(transformText(c.text, c.picture), c.result) << c.text << " [" << c.picture << "]";
}

TEST(TransformDateAndLogical, Forms) {
  const Date d = fromYmd(2025, 1, 31);
  EXPECT_EQ(transformDate(d, ""), "31/01/2025");
  EXPECT_EQ(transformDate(d, "@E"), "31/01/2025");
  EXPECT_EQ(transformDate(d, "@D"), "31/01/2025");
  EXPECT_EQ(transformDate(kEmptyDate, ""), "  /  /    ");
  EXPECT_EQ(transformDate(kEmptyDate, "@Z"), "          ");
  EXPECT_EQ(transformDate(d, "@Z"), "          ");  // @Z blanks any date

  struct Case {
    bool value;
    const char* picture;
    const char* text;
  } cases[] = {
      {true, "", "T"}, {false, "", "F"}, {true, "Y", "Y"}, {false, "Y", "N"},
      {false, "L", "F"}, {true, "@R Y", "Y"}, {false, "y", "N"},
  };
  for (const auto& c : cases) EXPECT_EQ(transformLogical(c.value, c.picture), c.text) << c.picture;
}

TEST(DateNames, EnglishNames) {
  EXPECT_EQ(CMONTH(fromYmd(2025, 1, 31)), "January");
  EXPECT_EQ(CDOW(fromYmd(2025, 1, 31)), "Friday");
  EXPECT_EQ(CMONTH(fromYmd(2024, 12, 1)), "December");
  EXPECT_EQ(CDOW(fromYmd(2024, 12, 1)), "Sunday");
  EXPECT_EQ(CMONTH(kEmptyDate), "");
  EXPECT_EQ(CDOW(kEmptyDate), "");
  EXPECT_EQ(monthName(13), "");
  EXPECT_EQ(dayName(7), "Saturday");
}

}  // namespace
}  // namespace quiln::text

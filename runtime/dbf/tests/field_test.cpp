#include <gtest/gtest.h>

#include "runtime/dbf/field.h"
#include "runtime/text/decimal.h"

using namespace quiln;
using namespace quiln::dbf;

TEST(FormatNumber, RoundsAndAlignsAsXbaseDoes) {
  struct Case {
    double value;
    uint32_t width, decimals;
    const char* want;  // nullptr: does not fit
  } cases[] = {
      {42, 5, 0, "   42"},         {-42, 5, 0, "  -42"},       {3.14159, 6, 2, "  3.14"},
      {-0.5, 6, 2, " -0.50"},       {12345.678, 6, 2, nullptr},  {1.005, 6, 2, "  1.01"},
      {2.675, 6, 2, "  2.68"},      {0.125, 6, 2, "  0.13"},    {8.995, 6, 2, "  9.00"},
      {-9.995, 6, 2, "-10.00"},     {2.5, 5, 0, "    3"},       {-2.5, 5, 0, "   -3"},
      {1234.5678, 5, 0, " 1235"},   {-0.001, 5, 2, " 0.00"},    {0, 10, 3, "     0.000"},
      {1234.5, 8, 2, " 1234.50"},   {-7.25, 8, 2, "   -7.25"},  {99999, 5, 0, "99999"},
      {100000, 5, 0, nullptr},      {-9999, 5, 0, "-9999"},     {-10000, 5, 0, nullptr},
      {9.996, 4, 2, nullptr},       {0.004, 4, 2, "0.00"},      {123456789.123, 13, 3, "123456789.123"},
  };
  for (const Case& c : cases) {
    auto got = formatNumber(c.value, c.width, c.decimals);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.value << " -> " << got.value_or("");
    } else {
      ASSERT_TRUE(got.has_value()) << c.value;
      EXPECT_EQ(*got, c.want) << c.value;
    }
  }
}

TEST(FieldCodec, ReadsEveryTypeTheWayXbaseDoes) {
  Field n{"AMT", FieldType::Numeric, 8, 2, 1};
  EXPECT_DOUBLE_EQ(decodeField(n, " 1234.50").number, 1234.5);
  EXPECT_DOUBLE_EQ(decodeField(n, "   -7.25").number, -7.25);
  EXPECT_DOUBLE_EQ(decodeField(n, "        ").number, 0);
  EXPECT_DOUBLE_EQ(decodeField(n, "********").number, 0);
  EXPECT_DOUBLE_EQ(decodeField(n, "  +12x34").number, 12);

  Field d{"DATE", FieldType::Date, 8, 0, 1};
  EXPECT_EQ(decodeField(d, "20250131").date, text::fromYmd(2025, 1, 31));
  EXPECT_EQ(decodeField(d, "        ").date, text::kEmptyDate);
  EXPECT_EQ(decodeField(d, "20250231").date, text::kEmptyDate);

  Field l{"OK", FieldType::Logical, 1, 0, 1};
  for (const char* t : {"T", "t", "Y", "y"}) EXPECT_TRUE(decodeField(l, t).logical) << t;
  for (const char* f : {"F", " ", "?", "N"}) EXPECT_FALSE(decodeField(l, f).logical) << f;

  Field c{"NAME", FieldType::Character, 6, 0, 1};
  EXPECT_EQ(decodeField(c, "\xca\xc1 ab ").text, "\xca\xc1 ab ");  // Thai bytes and blanks kept
}

TEST(FieldCodec, WritesEveryTypeAndStarsAnOverflow) {
  char buf[10];
  Field c{"NAME", FieldType::Character, 4, 0, 1};
  EXPECT_TRUE(encodeField(c, Value::character("ABCDEF"), buf));
  EXPECT_EQ(std::string(buf, 4), "ABCD");
  EXPECT_TRUE(encodeField(c, Value::character("A"), buf));
  EXPECT_EQ(std::string(buf, 4), "A   ");

  Field n{"AMT", FieldType::Numeric, 6, 2, 1};
  EXPECT_FALSE(encodeField(n, Value::numeric(12345.678), buf));
  EXPECT_EQ(std::string(buf, 6), "******");

  Field d{"DATE", FieldType::Date, 8, 0, 1};
  EXPECT_TRUE(encodeField(d, Value::ofDate(text::kEmptyDate), buf));
  EXPECT_EQ(std::string(buf, 8), "        ");
  EXPECT_TRUE(encodeField(d, Value::ofDate(text::fromYmd(2025, 1, 31)), buf));
  EXPECT_EQ(std::string(buf, 8), "20250131");

  Field l{"OK", FieldType::Logical, 1, 0, 1};
  EXPECT_TRUE(encodeField(l, Value::boolean(true), buf));
  EXPECT_EQ(buf[0], 'T');
  EXPECT_TRUE(encodeField(l, Value::boolean(false), buf));
  EXPECT_EQ(buf[0], 'F');
}

// Whole numbers take a shorter road than the decimal rounding; the text must be the same.
TEST(FormatNumber, WholeNumbersMatchTheDecimalRounding) {
  auto general = [](double v, uint32_t w, uint32_t d) -> std::optional<std::string> {
    std::string out = text::fixedText(text::roundDecimal(v, static_cast<int>(d)));
    if (out.size() > w) return std::nullopt;
    return std::string(w - out.size(), ' ') + out;
  };
  const double values[] = {0, -0.0, 1, -1, 9, 10, -10, 42, 25999, 9499, 99999, 100000, -99999,
                           123456789012345.0, -123456789012345.0, 999999999999999.0, 1e15, -1e15, 4503599627370496.0};
  for (double v : values) {
    for (uint32_t w : {1u, 2u, 5u, 6u, 10u, 15u, 19u, 20u}) {
      for (uint32_t d : {0u, 1u, 3u}) {
        EXPECT_EQ(formatNumber(v, w, d), general(v, w, d)) << v << " " << w << "," << d;
        Field f{"N", FieldType::Numeric, w, d, 1};
        char buf[32];
        const bool fits = encodeField(f, Value::numeric(v), buf);
        auto want = general(v, w, d);
        EXPECT_EQ(fits, want.has_value()) << v;
        EXPECT_EQ(std::string(buf, w), want.value_or(std::string(w, '*'))) << v << " " << w << "," << d;
      }
    }
  }
}

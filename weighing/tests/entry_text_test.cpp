/*
 * Checks the limits on typed text and weights: which characters fit TIS-620, and which numbers a
 * picture can hold.
 */
#include "weighing/entry_text.h"

#include <gtest/gtest.h>

namespace quiln::weighing {
namespace {

TEST(EntryText, TextOutsideTis620IsRefused) {
  EXPECT_TRUE(fitsTis620(QString::fromUtf8("ทราย ABC 123")));
  EXPECT_FALSE(fitsTis620(QString::fromUtf8("ทราย 😀")));
  EXPECT_FALSE(fitsTis620(QString::fromUtf8("日本")));
}

TEST(EntryText, WeightsMustFitThePictureAndTheField) {
  const std::string picture = " 999,999.999";
  struct Case {
    const char* typed;
    // An empty optional means the input is refused, which differs from empty input: that is
    // accepted as 0. Thai digits are refused.
    std::optional<double> value;
  } cases[] = {
      {"1,234.5", 1234.5}, {"999999.999", 999999.999}, {"", 0.0},        {"-12", -12.0},
      {"1000000", {}},     {"12a", {}},                {"1.2.3", {}},    {"๑๒", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseWeight(QString::fromUtf8(c.typed), picture), c.value) << c.typed;
  EXPECT_EQ(parseWeight(QStringLiteral("5000"), "9,999"), 5000.0);
  // The picture has four digit places, so 5000 fits and 10000 does not.
  EXPECT_EQ(parseWeight(QStringLiteral("10000"), "9,999"), std::nullopt);
  // Padded to the picture's twelve characters.
  EXPECT_EQ(showWeight(1234.5, picture), "   1,234.500");
}

}  // namespace
}  // namespace quiln::weighing

#include <gtest/gtest.h>

#include "runtime/functions/template_functions.h"

namespace quiln::functions {
namespace {

TEST(Split, Fields) {
  using std::nullopt;
  struct Case {
    const char* text;
    std::optional<double> field;
    std::optional<std::string_view> sep;
    std::optional<std::string_view> type;
    SplitValue result;
  } cases[] = {
      {"10,20,30", 2, nullopt, nullopt, 20.0},
      {"10,20,30", nullopt, nullopt, nullopt, 10.0},  // field 1 by default
      {"10,20,30", 3, nullopt, nullopt, 30.0},
      {"10,20,30", 4, nullopt, nullopt, 0.0},          // beyond the last field
      {"10,20,30", 0, nullopt, nullopt, 0.0},
      {"10,20,30", 4, nullopt, "C", std::string{}},
      {"a; b ;c", 2, ";", "C", std::string{" b "}},    // text unchanged, blanks kept
      {"a; b ;c", 2, ";", "Character", std::string{" b "}},
      {"x| 1,234.50 kg |y", 2, "|", "N", 1234.5},      // trimmed, kept to digits . + -
      {"x| -12 |y", 2, "|", nullopt, -12.0},
      {"x|abc|y", 2, "|", nullopt, 0.0},
      {"1::2::3", 3, "::", nullopt, 3.0},              // a separator of several characters
      {"1,,3", 2, nullopt, "C", std::string{}},        // an empty field
      {"1,2", 2.9, nullopt, nullopt, 2.0},             // the field number is truncated
      {"12,5", 1, "", nullopt, 125.0},                 // an empty separator: one field
      {"", 1, nullopt, "C", std::string{}},
      {"a,b", 1, nullopt, "", std::string{"a"}},      // a type not beginning with N gives text
  };
  for (const auto& c : cases)
    EXPECT_EQ(SPLIT(c.text, c.field, c.sep, c.type), c.result) << c.text << " field " << c.field.value_or(-1);
}

TEST(XRound, UpFromPoint499999) {
  struct Case {
    double value;
    int decimals;
    double result;
  } cases[] = {
      {2.5, 0, 3},
      {2.4999995, 0, 3},   // fraction above 0.499999
      {2.4999985, 0, 2},
      {2.49, 0, 2},
      {1.2345, 3, 1.235},
      {1.2344, 3, 1.234},
      {1.005, 2, 1.01},
      {12.0, 2, 12.0},
      {-2.5, 0, -2},      // INT truncates toward zero: a negative fraction never rounds away
      {-2.7, 0, -2},
      {1234.0, -1, 1230},
      {1235.0, -1, 1240},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(XROUND(c.value, c.decimals), c.result) << c.value << "," << c.decimals;
}

}  // namespace
}  // namespace quiln::functions

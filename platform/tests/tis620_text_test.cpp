#include <gtest/gtest.h>

#include "platform/text/tis620_text.h"

namespace quiln::platform {
namespace {

TEST(Tis620Text, ThaiBothWaysAndCharactersWithoutAByte) {
  const std::string bytes("\xca\xc7\xd1\xca\xb4\xd5 1", 8);  // สวัสดี 1
  EXPECT_EQ(fromTis620(bytes), QString::fromUtf8("สวัสดี 1"));
  EXPECT_EQ(toTis620(QString::fromUtf8("สวัสดี 1")), bytes);
  EXPECT_EQ(toTis620(QString::fromUtf8("éก")), std::string("?\xa1", 2));
  EXPECT_EQ(fromTis620(std::string("a\0b", 3)).size(), 3);  // a NUL in a field does not end the text
}

}  // namespace
}  // namespace quiln::platform

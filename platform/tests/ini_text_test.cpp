#include "platform/profile/ini_text.h"

#include <gtest/gtest.h>

#include <random>

namespace quiln::platform::ini {
namespace {

struct LookupCase {
  const char* what;
  std::string file;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FindsTheValue) {
  const auto& c = GetParam();
  EXPECT_EQ(lookup(c.file, c.section, c.key), c.expected) << c.what;
}

const std::string kLong(5000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    ::testing::Values(
        LookupCase{"names without regard to case", "[MAIN]\r\nNAME=abc\r\n", "main", "Name", "abc"},
        LookupCase{"blanks and tabs around the value", "[a]\nk = \t v w \t\n", "a", "k", "v w"},
        LookupCase{"blanks around names", "  [ a ]  \n  k  =v\n", "a", "k", "v"},
        LookupCase{"empty value", "[a]\nk=\n", "a", "k", ""},
        LookupCase{"missing key", "[a]\nk=1\n", "a", "j", std::nullopt},
        LookupCase{"key of another section", "[a]\nk=1\n[b]\nj=2\n", "a", "j", std::nullopt},
        LookupCase{"missing section", "[a]\nk=1\n", "b", "k", std::nullopt},
        LookupCase{"key before any section", "k=0\n[a]\nk=1\n", "a", "k", "1"},
        LookupCase{"no section at all", "k=0\n", "", "k", std::nullopt},
        LookupCase{"first of duplicate keys", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        LookupCase{"first of duplicate sections", "[a]\nk=1\n[a]\nk=2\n", "a", "k", "1"},
        LookupCase{"key only in the second duplicate section", "[a]\nx=1\n[b]\n[A]\nk=2\n", "a",
                   "k", "2"},
        LookupCase{"comment line", "[a]\n;k=1\nk=2\n", "a", "k", "2"},
        LookupCase{"value holding '=' and ';'", "[a]\nk=x=y;z\n", "a", "k", "x=y;z"},
        LookupCase{"section without closing bracket", "[a\nk=1\n", "a", "k", "1"},
        LookupCase{"byte order mark", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "1"},
        LookupCase{"CR-only line ends", "[a]\rk=1\rj=2", "a", "j", "2"},
        LookupCase{"mixed line ends", "[a]\r\nk=1\nj=2\rl=3", "a", "l", "3"},
        LookupCase{"no final line end", "[a]\nk=1", "a", "k", "1"},
        LookupCase{"TIS-620 bytes", "[a]\nk=\xA1\xA2\n", "a", "k", "\xA1\xA2"},
        LookupCase{"binary bytes elsewhere", std::string("[a]\n\0\x01\xFF=\n\x7F\nk=1\n", 16), "a",
                   "k", "1"},
        LookupCase{"value cut to 1023 bytes", "[a]\nk=" + kLong + "\n", "a", "k",
                   std::string(1023, 'x')},
        LookupCase{"line of many kilobytes before the key", "[a]\n" + kLong + "\nk=1\n", "a", "k",
                   "1"},
        LookupCase{"empty file", "", "a", "k", std::nullopt}));

struct PutCase {
  const char* what;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class Put : public ::testing::TestWithParam<PutCase> {};

TEST_P(Put, ChangesOnlyTheKey) {
  const auto& c = GetParam();
  EXPECT_EQ(put(c.before, c.section, c.key, c.value), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Put,
    ::testing::Values(
        PutCase{"replace in place, CR LF", "; top\r\n[a]\r\n k = 1 \r\nj=2\r\n", "A", "K", "9",
                "; top\r\n[a]\r\nK=9\r\nj=2\r\n"},
        PutCase{"replace, CR only", "[a]\rk=1\rj=2", "a", "k", "9", "[a]\rk=9\rj=2"},
        PutCase{"replace the last line without line end", "[a]\nk=1", "a", "k", "22",
                "[a]\nk=22"},
        PutCase{"add after the section's last key, before blank lines",
                "[a]\r\nk=1\r\n\r\n[b]\r\nx=1\r\n", "a", "j", "2",
                "[a]\r\nk=1\r\nj=2\r\n\r\n[b]\r\nx=1\r\n"},
        PutCase{"add to an empty section", "[a]\n[b]\n", "a", "j", "2", "[a]\nj=2\n[b]\n"},
        PutCase{"add after a last line without line end", "[a]\nk=1", "a", "j", "2",
                "[a]\nk=1\nj=2"},
        PutCase{"add a section", "[a]\r\nk=1\r\n", "b", "j", "2",
                "[a]\r\nk=1\r\n\r\n[b]\r\nj=2\r\n"},
        PutCase{"add a section after a line without line end", "[a]\rk=1", "b", "j", "2",
                "[a]\rk=1\r\r[b]\rj=2\r"},
        PutCase{"empty file", "", "a", "k", "v", "[a]\r\nk=v\r\n"},
        PutCase{"byte order mark only", "\xEF\xBB\xBF", "a", "k", "v", "\xEF\xBB\xBF[a]\r\nk=v\r\n"},
        PutCase{"byte order mark kept on replace", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "2",
                "\xEF\xBB\xBF[a]\nk=2\n"},
        PutCase{"first duplicate key only", "[a]\nk=1\nk=2\n", "a", "k", "3", "[a]\nk=3\nk=2\n"},
        PutCase{"key found in the second duplicate section", "[a]\nx=1\n[A]\nk=2\n", "a", "k", "3",
                "[a]\nx=1\n[A]\nk=3\n"},
        PutCase{"new key goes to the first duplicate section", "[a]\nx=1\n[a]\ny=2\n", "a", "k",
                "3", "[a]\nx=1\nk=3\n[a]\ny=2\n"},
        PutCase{"line ends in a value become blanks", "[a]\nk=1\n", "a", "k", "x\r\n[b]\ny=1",
                "[a]\nk=x  [b] y=1\n"},
        PutCase{"value kept with its blanks", "", "Comm", "Feed", " 35", "[Comm]\r\nFeed= 35\r\n"},
        PutCase{"comments and unknown keys kept", ";c\n[a]\nzz=1\n;k=0\nk=1\n[q]\n", "a", "k", "2",
                ";c\n[a]\nzz=1\n;k=0\nk=2\n[q]\n"}));

// Writing then reading gives the value back, and writing the value a key already holds changes
// no byte, whatever the surrounding bytes.
TEST(IniProperty, PutThenLookupOnRandomFiles) {
  const std::string alphabet = std::string("[]=;\r\n \tkKaAbx\xA1\xEF\xBB\xBF") + '\0';
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string file;
    size_t n = rng() % 80;
    for (size_t i = 0; i < n; ++i) file += alphabet[rng() % alphabet.size()];
    const char* sections[] = {"a", "B", "k"};
    const char* section = sections[rng() % 3];
    std::string value = "v" + std::to_string(rng() % 100);

    std::string written = put(file, section, "K", value);
    ASSERT_EQ(lookup(written, section, "k"), value) << "file: " << ::testing::PrintToString(file);
    ASSERT_EQ(put(written, section, "K", value), written);
    if (!lookup(file, section, "k")) {
      // An added key only inserts: every byte of the original still stands, in order.
      size_t at = 0;
      for (char ch : file) {
        at = written.find(ch, at);
        ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(file);
        ++at;
      }
    }
  }
}

}  // namespace
}  // namespace quiln::platform::ini

#include <gtest/gtest.h>

#include <map>

#include "core/login.h"
#include "core/password.h"
#include "core/rights.h"

namespace quiln::core {
namespace {

class FakeUsers : public UserDirectory {
 public:
  std::map<std::string, UserRecord> records;
  bool unavailable = false;
  std::vector<std::string> asked;

  UserLookup find(std::string_view code6) override {
    asked.emplace_back(code6);
    if (unavailable) return {UserLookup::Outcome::Unavailable, {}};
    auto it = records.find(std::string(code6));
    if (it == records.end()) return {UserLookup::Outcome::NotFound, {}};
    return {UserLookup::Outcome::Found, it->second};
  }
};

const std::string kAllRights(20, kRightGranted);

// "SECRET" hashed once for the whole suite: Argon2id is slow on purpose.
const std::string& secretHash() {
  static const std::string h = makePasswordHash("SECRET");
  return h;
}

class Userchk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string paddedHash = secretHash();
    paddedHash.resize(kPassHashWidth, ' ');  // as read from a C field of 128
    users.records["ADM   "] = {"ADM   ", "Administrator", "      ", kAllRights, paddedHash, false};
    // Legacy PASS_W of "ABC   ", worked out by hand: byte XOR 6, then rotated left by its index.
    //   'A' 0x41^6=0x47 rot0 0x47 | 'B' 0x44 rot1 0x88 | 'C' 0x45 rot2 0x15
    //   ' ' 0x26 rot3 0x31 | 0x26 rot4 0x62 | 0x26 rot5 0xC4
    users.records["OP1   "] = {"OP1   ", "Operator", "\x47\x88\x15\x31\x62\xC4",
                                std::string("\x02 \x02") + std::string(17, ' '), "", false};
    users.records["NEW   "] = {"NEW   ", "New user", "      ", std::string(20, ' '), "", false};
    users.records["GONE  "] = {"GONE  ", "Left", "\x47\x88\x15\x31\x62\xC4", kAllRights, "", true};
    users.records["SHORT "] = {"SHORT ", "Damaged", "\x47\x88\x15\x31\x62\xC4", "\x02\x02", "", false};
  }
  FakeUsers users;
  CurrentUser user;
};

TEST_F(Userchk, AcceptsAndRefusesAsTyped) {
  struct Case {
    std::string code;
    std::string password;
    LoginResult expected;
  };
  const Case cases[] = {
      {"ADM", "SECRET", LoginResult::Accepted},         // hashed form
      {"adm", "secret", LoginResult::Accepted},         // lower case typed: upper case compared
      {"ADM   ", "SECRET", LoginResult::Accepted},      // already padded
      {"ADM", "SECRE", LoginResult::Refused},           // "SECRE " is another password
      {"ADM", "SECRET ", LoginResult::Refused},         // 7 bytes cannot be typed
      {"OP1", "ABC", LoginResult::Accepted},            // legacy form, padded to "ABC   "
      {"op1", "abc", LoginResult::Accepted},
      {"OP1", "ABD", LoginResult::Refused},
      {"OP1", "\x47\x88\x15\x31\x62\xC4", LoginResult::Refused},  // the stored bytes are no password
      {"OP", "ABC", LoginResult::Refused},              // "OP    " is not "OP1   "
      {"NEW", "", LoginResult::Refused},                // no password yet: nothing matches
      {"NEW", "      ", LoginResult::Refused},
      {"GONE", "ABC", LoginResult::Refused},            // marked as deleted
      {"NOBODY", "ABC", LoginResult::Refused},
      {"ADMINISTRATOR", "SECRET", LoginResult::Refused},  // longer than the field
      {"", "", LoginResult::Refused},
      {std::string("AD\0M", 4), std::string("SE\0RET", 6), LoginResult::Refused},
      {"\xff\xfe\x80", "\xff\x01\x02\x03\x04\x05", LoginResult::Refused},
  };
  for (const Case& c : cases) {
    const LoginResult r = USERCHK(users, user, c.code, c.password);
    EXPECT_EQ(r, c.expected) << c.code << " / " << c.password;
  }
}

TEST_F(Userchk, SeeksTheCodeAsTypedPaddedToSix) {
  USERCHK(users, user, "op", "x");
  ASSERT_EQ(users.asked.size(), 1u);
  EXPECT_EQ(users.asked[0], "OP    ");
}

TEST_F(Userchk, SetsTheCurrentUserEitherWay) {
  ASSERT_EQ(USERCHK(users, user, "op1", "abc"), LoginResult::Accepted);
  EXPECT_EQ(user.CUSER, "OP1   ");
  EXPECT_EQ(user.CSTAFF, "Operator");
  EXPECT_TRUE(user.hasRight(1));
  EXPECT_FALSE(user.hasRight(2));
  EXPECT_TRUE(user.hasRight(3));

  ASSERT_EQ(USERCHK(users, user, "op1", "wrong"), LoginResult::Refused);
  EXPECT_EQ(user.CUSER, "");
  EXPECT_EQ(user.CSTAFF, "");
  EXPECT_EQ(user.cTrustee, "");
  EXPECT_FALSE(user.loggedIn());
}

TEST_F(Userchk, UnavailableTableMeansNoLogin) {
  users.unavailable = true;
  EXPECT_EQ(USERCHK(users, user, "ADM", "SECRET"), LoginResult::Unavailable);
  EXPECT_FALSE(user.loggedIn());
}

TEST_F(Userchk, DirectoryAnsweringAnotherCodeIsNotTrusted) {
  class Sloppy : public UserDirectory {
   public:
    UserRecord r;
    UserLookup find(std::string_view) override { return {UserLookup::Outcome::Found, r}; }
  } sloppy;
  sloppy.r = users.records["OP1   "];
  EXPECT_EQ(USERCHK(sloppy, user, "OP", "ABC"), LoginResult::Refused);
}

TEST_F(Userchk, ShortTrusteeGrantsOnlyWhatItHolds) {
  ASSERT_EQ(USERCHK(users, user, "SHORT", "ABC"), LoginResult::Accepted);
  EXPECT_TRUE(user.hasRight(1));
  EXPECT_TRUE(user.hasRight(2));
  for (int n = 3; n <= 20; ++n) EXPECT_FALSE(user.hasRight(n)) << n;
}

TEST(Rights, OnlyCharacterTwoGrants) {
  const std::string t = std::string("\x02\x01 X\x02", 5);
  EXPECT_TRUE(hasRight(t, 1));
  EXPECT_FALSE(hasRight(t, 2));  // code 1
  EXPECT_FALSE(hasRight(t, 3));  // blank
  EXPECT_FALSE(hasRight(t, 4));
  EXPECT_TRUE(hasRight(t, 5));
  EXPECT_FALSE(hasRight(t, 6));   // beyond the string
  EXPECT_FALSE(hasRight(t, 0));
  EXPECT_FALSE(hasRight(t, -1));
  EXPECT_FALSE(hasRight("", 1));
  EXPECT_FALSE(CurrentUser{}.hasRight(1));  // 20 blanks before the login
}

TEST(Passchk, HashedFormWinsOverLegacyAndDamageNeverMatches) {
  const std::string legacyAbc = "\x47\x88\x15\x31\x62\xC4";
  EXPECT_TRUE(PASSCHK({"      ", secretHash()}, "SECRET"));
  // With a hash present PASS_W is not consulted.
  EXPECT_FALSE(PASSCHK({legacyAbc, secretHash()}, "ABC   "));
  EXPECT_TRUE(PASSCHK({legacyAbc, ""}, "ABC   "));
  EXPECT_FALSE(PASSCHK({"\x47\x88", ""}, "ABC   "));                   // PASS_W cut short
  EXPECT_FALSE(PASSCHK({"      ", "$argon2id$v=19$garbage"}, "SECRET"));
  EXPECT_FALSE(PASSCHK({"      ", std::string(300, 'x')}, "SECRET"));  // longer than any hash
  EXPECT_FALSE(PASSCHK({"      ", std::string(kPassHashWidth, ' ')}, "      "));
  EXPECT_FALSE(hasPassword({"      ", std::string(kPassHashWidth, ' ')}));
  EXPECT_TRUE(hasPassword({legacyAbc, ""}));
}

TEST(Passchk, HashFitsItsFieldAndIsSalted) {
  const std::string other = makePasswordHash("SECRET");
  EXPECT_EQ(secretHash().rfind("$argon2id$", 0), 0u);
  EXPECT_LT(secretHash().size(), kPassHashWidth);
  EXPECT_NE(other, secretHash());
  EXPECT_TRUE(PASSCHK({"      ", other}, "SECRET"));
}

TEST(Passchk, LegacyScrambleRotatesWithinEightBits) {
  // 0xFF ^ 6 = 0xF9; rotated left by 1..5: F3 E7 CF 9F 3F.
  EXPECT_EQ(legacyScramble("\xFF\xFF\xFF\xFF\xFF\xFF"), "\xF9\xF3\xE7\xCF\x9F\x3F");
}

}  // namespace
}  // namespace quiln::core

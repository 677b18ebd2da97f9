// USERCHK's look-up on a real Userlist through OPEN: exact seek of the 6-byte code, the fields as
// stored, every table closed afterwards, and OPEN's own messages when the table cannot be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/password.h"
#include "core/program_session.h"
#include "core/settings.h"
#include "core/testing/test_site.h"
#include "core/userlist_directory.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"

namespace quiln::core {
namespace {
namespace fs = std::filesystem;
using Outcome = UserLookup::Outcome;

const std::string kLegacyAbc = "\x47\x88\x15\x31\x62\xC4";  // "ABC   " scrambled (see login_test)

// Each test runs against its own temporary folder and a real ProgramSession over a fake ui and
// clock. SetUp only makes the folder, so a test that never calls write() sees no table at all.
// program is built from settings, user, ui and clock, so it has to stay declared after them.
class UserlistDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; the removal clears what an
    // earlier run with the same id may have left.
    root = fs::temp_directory_path() / ("quiln_userlist_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // OPEN joins folder and table name directly, so the prefix has to carry its own separator.
    folder = root.string() + "/";
  }
  void TearDown() override { fs::remove_all(root); }

  // OP1 has only the legacy password, ADM only a hash, and GONE is a deleted record with OP1's
  // password. A failed ASSERT here leaves only this helper, not the test that called it.
  void write(bool withHash) {
    ASSERT_TRUE(testing::writeUserlist(folder + "Userlist.DBF",
                                       {{"OP1   ", "Operator", kLegacyAbc, std::string(20, ' '), "", false},
                                        {"ADM   ", "Admin", "      ", std::string(20, '\x02'), hash(), false},
                                        {"GONE  ", "Left", kLegacyAbc, std::string(20, ' '), "", true}},
                                       withHash));
  }
  // Made once and kept, so the comparisons see the very string that was written to the table.
  static const std::string& hash() {
    static const std::string h = makePasswordHash("SECRET");
    return h;
  }
  // Walks only the areas already made, and existing() may give null for a number, so the check
  // itself opens or creates nothing.
  bool anyTableOpen() {
    for (int n = 1; n <= program.tables().highestArea(); ++n) {
      if (rdd::WorkArea* a = program.tables().existing(n); a && a->used()) return true;
    }
    return false;
  }

  fs::path root;
  std::string folder;
  Settings settings;
  CurrentUser user;
  platform::FakeUi ui;
  platform::FakeClock clock;
  ProgramSession program{settings, user, ui, clock};
};

TEST_F(UserlistDirectoryTest, SeeksTheWholeCodeAndClosesEveryTable) {
  write(true);
  UserlistDirectory users(folder, program.tableContext());
  struct Case {
    const char* code;
    Outcome outcome;
    const char* name;
    bool deleted;
  };
  // "AD" is a prefix of ADM and "ADMX" extends it; both must miss, which a seek on part of the key
  // would not ensure. GONE is still Found, with its deleted flag set, because refusing it is left
  // to USERCHK.
  for (const Case& c : {Case{"ADM   ", Outcome::Found, "Admin", false}, Case{"OP1   ", Outcome::Found, "Operator", false},
                        Case{"GONE  ", Outcome::Found, "Left", true}, Case{"AD    ", Outcome::NotFound, "", false},
                        Case{"ADMX  ", Outcome::NotFound, "", false}, Case{"      ", Outcome::NotFound, "", false}}) {
    SCOPED_TRACE(c.code);
    const UserLookup r = users.find(c.code);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == Outcome::Found) {
      EXPECT_EQ(r.record.code, c.code);
      // The stored name is padded with blanks, so it is cut at the first one; this works because
      // the names in the table are single words.
      EXPECT_EQ(r.record.name.substr(0, r.record.name.find(' ')), c.name);
      EXPECT_EQ(r.record.deleted, c.deleted);
    }
    // Checked after misses as well as hits, since find() has to close its tables on either way
    // out.
    EXPECT_FALSE(anyTableOpen());
  }
  const UserLookup adm = users.find("ADM   ");
  EXPECT_EQ(adm.record.trustee, std::string(20, '\x02'));
  // PASSHASH is read back at its full field width, so only the leading part is compared with the
  // hash.
  EXPECT_EQ(adm.record.passHash.substr(0, hash().size()), hash());
  EXPECT_EQ(users.find("OP1   ").record.passW, kLegacyAbc);
  EXPECT_TRUE(ui.shown().empty());
  // The index OPEN built on the way is the table's own from now on.
  EXPECT_TRUE(fs::exists(root / "Userlist.NTX") || fs::exists(root / "Userlist.ntx"));

  // And USERCHK on top of it.
  EXPECT_EQ(USERCHK(users, user, "adm", "secret"), LoginResult::Accepted);
  // The code typed as "adm" ends up in CUSER in upper case and padded to 6 bytes, the form the
  // table is keyed by.
  EXPECT_EQ(user.CUSER, "ADM   ");
  EXPECT_EQ(USERCHK(users, user, "op1", "abc"), LoginResult::Accepted);
  // OP1 was just accepted with this same stored password, so the deletion mark is what turns GONE
  // away.
  EXPECT_EQ(USERCHK(users, user, "gone", "abc"), LoginResult::Refused);
}

TEST_F(UserlistDirectoryTest, TableWithoutPasshashReadsAsLegacy) {
  write(false);
  UserlistDirectory users(folder, program.tableContext());
  // A missing column gives an empty string, whereas a blank one would give its padding.
  EXPECT_EQ(users.find("ADM   ").record.passHash, "");
  EXPECT_EQ(USERCHK(users, user, "OP1", "ABC"), LoginResult::Accepted);
  EXPECT_EQ(USERCHK(users, user, "ADM", "SECRET"), LoginResult::Refused);  // no password without its hash
}

TEST_F(UserlistDirectoryTest, MissingOrHeldElsewhereGivesOpensMessageAndNoLogin) {
  UserlistDirectory users(folder, program.tableContext());
  // Nothing has been written yet, so OPEN stops at its test for the file and never starts to wait.
  EXPECT_EQ(users.find("ADM   ").outcome, Outcome::Unavailable);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่พบแฟ้ม Userlist"));
  EXPECT_EQ(ui.shown()[0].title, QString::fromUtf8("ส่วนการเปิดแฟ้ม"));

  // Another workstation holds it exclusively: OPEN waits its 10 seconds, then gives up.
  write(true);
  // A separate Workspace plays the other workstation, so its open table is not among the areas
  // anyTableOpen() looks at.
  rdd::Workspace other;
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  ASSERT_TRUE(other.current().use(folder + "Userlist.DBF", {}, exclusive));
  // Drops the message of the first look-up, so that the count below covers this attempt alone.
  ui.clear();
  EXPECT_EQ(USERCHK(users, user, "ADM", "SECRET"), LoginResult::Unavailable);
  EXPECT_EQ(user.CUSER, "");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่สามารถเปิดแฟ้ม Userlist"));
  // The wait is made of short sleeps on the fake clock, and their sum shows that the open was
  // retried and not given up at once.
  EXPECT_GE(clock.slept(), std::chrono::seconds(9));
  EXPECT_FALSE(anyTableOpen());

  // The same directory object succeeds once the table is free, because each find() opens it anew
  // and keeps nothing from the failed attempt.
  ASSERT_TRUE(other.closeAll());
  EXPECT_EQ(USERCHK(users, user, "ADM", "SECRET"), LoginResult::Accepted);
}

}  // namespace
}  // namespace quiln::core

// The user screen's password and rights dialogs on a real Userlist, checked through the login's
// own look-up.
#include <gtest/gtest.h>

#include <QString>

#include "core/login.h"
#include "core/password.h"
#include "core/rights.h"
#include "core/userlist_directory.h"
#include "data/access.h"
#include "data/catalogue.h"
#include "data/testing/site.h"
#include "masterdata/code_table.h"
#include "masterdata/user_screen.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"

namespace quiln::masterdata {
namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Works without widgets: passwords and rights are changed through UserRecordDialogs and then
// tested by a real login on the same Userlist.
class UserScreenTest : public ::testing::Test {
 protected:
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock;
  platform::FakeSound sound;
  // Positions 10 to 20 hold recognisable characters in place of blanks, so a test can see whether
  // a change of the first nine rights disturbs them.
  core::CurrentUser user{"ADMIN ", "Admin", std::string(9, core::kRightGranted) + "0123456789A"};
  data::TableContext tables{ws, ui, clock};
  CodeTableContext ctx{tables, sound, user, site.table, site.data, "", {}};
  std::vector<std::string> menus;  // what the main window was told

  // Opens a new maintenance screen on the users. Tests call it again after a login or a change of
  // rights to see the stored state afresh.
  std::unique_ptr<CodeTableScreen> screen() {
    auto s = std::make_unique<CodeTableScreen>(Member::Users, ctx, Mode::Maintenance);
    EXPECT_TRUE(s->open(""));
    return s;
  }
  // Stores code and name alone, so the rights and the password start blank. The screen then stands
  // on the new user, which the tests rely on when they read fields next.
  void addUser(CodeTableScreen& s, const std::string& code, const std::string& name) {
    CodeTableScreen::Edit e = s.beginEdit(true);
    e.values = {code, name};
    ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  }
  // The callback records each rights string sent to the main window, so a test can check both that
  // it was told and that it was left alone.
  UserRecordDialogs dialogs(CodeTableScreen& s) {
    return UserRecordDialogs(s, ctx, [this](const std::string& t) { menus.push_back(t); });
  }
  // Logs in to a separate CurrentUser, so the fixture's own user and rights stay as they were.
  core::LoginResult login(const char* code, const char* password) {
    core::UserlistDirectory dir(site.table, tables);
    core::CurrentUser someone;
    return core::USERCHK(dir, someone, code, password);
  }
  static std::string field(CodeTableScreen& s, const char* name) { return s.area().get(name).value().text; }
};

// The inner block ends the first screen before the login looks the user up. A user with a blank
// password field is refused even with an empty password, so blank does not mean open.
TEST_F(UserScreenTest, ANewUserLogsInOnlyOnceAPasswordIsSet) {
  {
    auto s = screen();
    addUser(*s, "newu", "New user");
    EXPECT_EQ(field(*s, "TRUSTEE"), std::string(20, ' '));
    EXPECT_EQ(field(*s, "PASS_W"), "      ");
  }
  EXPECT_EQ(login("NEWU", ""), core::LoginResult::Refused);
  EXPECT_EQ(login("NEWU", "x"), core::LoginResult::Refused);
  auto s = screen();
  EXPECT_EQ(dialogs(*s).passwordDialogTitle(), q("  NEWU - New user"));
  // No password yet: any old text is taken.
  EXPECT_EQ(dialogs(*s).PASSUSER(q("zz"), q("abc"), q("ABC")), UserRecordDialogs::PasswordOutcome::Changed);
  EXPECT_EQ(ui.shown().back().text, q("การเปลี่ยนรหัสใหม่เรียบร้อย"));
  EXPECT_EQ(ui.shown().back().title, q("  ส่วนการกำหนดรหัสผ่าน"));
  s->close();
  EXPECT_EQ(login("newu", "abc   "), core::LoginResult::Accepted) << "upper case, 3 characters = 3 + 3 blanks";
}

// Goes through the two refusals first and the change last, since the refusals must leave the old
// password in place for it.
TEST_F(UserScreenTest, ALegacyPasswordIsReplacedByTheHashedForm) {
  auto s = screen();
  addUser(*s, "OLD", "Legacy");
  // The old form is written straight into the field, past the dialogs. The record must be locked
  // before the put and is released after it.
  ASSERT_TRUE(s->area().lockRecord().ok());
  ASSERT_TRUE(s->area().put("PASS_W", dbf::Value::character(core::legacyScramble("SECRET"))).ok());
  ASSERT_TRUE(s->area().unlockAll().ok());
  auto d = dialogs(*s);
  // The old password is right here and the repeat is wrong; the next call has it the other way
  // round. Each case therefore has one possible cause, and each refusal sounds one tone, two in
  // all.
  EXPECT_EQ(d.PASSUSER(q("secret"), q("new1"), q("new2")), UserRecordDialogs::PasswordOutcome::Mismatch);
  EXPECT_EQ(ui.shown().back().text, q("การทวนรหัสใหม่ไม่ถูกต้อง"));
  EXPECT_EQ(d.PASSUSER(q("wrong"), q("new1"), q("new1")), UserRecordDialogs::PasswordOutcome::WrongOld);
  EXPECT_EQ(ui.shown().back().text, q("ระบุรหัสเดิมไม่ถูกต้อง"));
  EXPECT_EQ(field(*s, "PASS_W"), core::legacyScramble("SECRET")) << "nothing stored after a refusal";
  EXPECT_EQ(sound.tones.size(), 2u);
  // The repeat is compared without regard to case, so new1 and NEW1 agree. The change also blanks
  // PASS_W, which leaves the hash as the one stored form, and the old password is refused below.
  EXPECT_EQ(d.PASSUSER(q("secret"), q("new1"), q("NEW1")), UserRecordDialogs::PasswordOutcome::Changed);
  EXPECT_EQ(field(*s, "PASS_W"), "      ");
  EXPECT_EQ(field(*s, "PASSHASH").rfind("$argon2id$", 0), 0u);
  const std::string firstHash = field(*s, "PASSHASH");
  s->close();
  EXPECT_EQ(login("OLD", "SECRET"), core::LoginResult::Refused);
  EXPECT_EQ(login("OLD", "NEW1"), core::LoginResult::Accepted);
  // The same password again gets a new salt.
  s = screen();
  // The reopened screen is put on the user explicitly, because the dialogs act on the current
  // record.
  ASSERT_TRUE(s->area().seek("OLD").value());
  EXPECT_EQ(dialogs(*s).PASSUSER(q("new1"), q("new1"), q("new1")), UserRecordDialogs::PasswordOutcome::Changed);
  EXPECT_NE(field(*s, "PASSHASH"), firstHash);
}

// The refusal must leave the user able to log in: the old field keeps its value and the last line
// logs in with it.
TEST_F(UserScreenTest, AUserlistWithoutTheHashFieldRefusesAPasswordChangeAndNamesTheUpgrade) {
  // A site from before the hashed form, not yet upgraded.
  ASSERT_TRUE(dbf::Table::create(data::tablePath(site, *data::findTable("Userlist")),
                                 {{"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0}, {"PASS_W", 'C', 6, 0}, {"TRUSTEE", 'C', 20, 0}}));
  // The screen is opened after the table is written, so it sees the four fields and no PASSHASH.
  auto s = screen();
  addUser(*s, "OLD", "Legacy");
  ASSERT_TRUE(s->area().lockRecord().ok());
  ASSERT_TRUE(s->area().put("PASS_W", dbf::Value::character(core::legacyScramble("SECRET"))).ok());
  ASSERT_TRUE(s->area().unlockAll().ok());
  EXPECT_EQ(dialogs(*s).PASSUSER(q("secret"), q("new1"), q("new1")), UserRecordDialogs::PasswordOutcome::NotUpgraded);
  EXPECT_EQ(field(*s, "PASS_W"), core::legacyScramble("SECRET"));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_TRUE(ui.shown()[0].text.contains(QStringLiteral("quiln-admin upgrade"))) << ui.shown()[0].text.toStdString();
  EXPECT_EQ(ui.shown()[0].title, q("  ส่วนการกำหนดรหัสผ่าน"));
  s->close();
  EXPECT_EQ(login("OLD", "SECRET"), core::LoginResult::Accepted);
}

// Starts with rights 1 and 3, writes the same boxes back, then moves right 1 to right 2. The first
// step must give back an identical string and the second may change positions 1 and 2 alone.
TEST_F(UserScreenTest, RightsRoundTripKeepsPositionsTenToTwenty) {
  auto s = screen();
  addUser(*s, "CLERK", "Clerk");
  // The first part is 9 characters, marks at positions 1 and 3 and blanks elsewhere. The tail of
  // 11 fills the field to 20.
  const std::string stored = std::string("\x02 \x02      ") + "XYZ-kept-!!";
  ASSERT_EQ(stored.size(), 20u);
  ASSERT_TRUE(s->area().lockRecord().ok());
  ASSERT_TRUE(s->area().put("TRUSTEE", dbf::Value::character(stored)).ok());
  ASSERT_TRUE(s->area().unlockAll().ok());
  auto d = dialogs(*s);
  EXPECT_EQ(d.rightsDialogTitle(), q("รหัสผู้ใช้ : CLERK "));
  RightBoxes boxes = d.rightBoxes();
  EXPECT_EQ(boxes, (RightBoxes{true, false, true, false, false, false, false, false, false}));
  d.TRUSUSER(boxes);
  EXPECT_EQ(field(*s, "TRUSTEE"), stored);
  boxes[1] = true;
  boxes[0] = false;
  d.TRUSUSER(boxes);
  EXPECT_EQ(field(*s, "TRUSTEE"), std::string(" \x02\x02      ") + "XYZ-kept-!!");
  EXPECT_TRUE(menus.empty()) << "another user's rights leave the menu alone";
  EXPECT_EQ(user.cTrustee.substr(9), "0123456789A");
}

// The edited record has the code of the logged-in user, so TRUSUSER also updates the rights in
// memory and sends the new string to the main window once.
TEST_F(UserScreenTest, AUserRemovingHisOwnRight9LosesTheChangeButtonsNextTime) {
  {
    auto s = screen();
    addUser(*s, "ADMIN", "Admin");
    auto d = dialogs(*s);
    RightBoxes boxes;
    boxes.fill(true);
    // Box 8 is right 9 and box 5 is right 6; the other seven stay granted.
    boxes[8] = false;
    boxes[5] = false;
    d.TRUSUSER(boxes);
  }
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], user.cTrustee);
  EXPECT_FALSE(core::hasRight(user.cTrustee, 9));
  EXPECT_FALSE(core::hasRight(user.cTrustee, 6));
  EXPECT_TRUE(core::hasRight(user.cTrustee, 3));
  // A new screen reads the reduced rights: without right 9 the users cannot be changed, and a
  // double click no longer opens the edit dialog.
  auto s = screen();
  EXPECT_FALSE(s->canChange());
  EXPECT_EQ(s->doubleClick(), CodeTableScreen::DoubleClick::Nothing);
  // Other code tables still need right 3 only.
  CodeTableScreen company(Member::Company, ctx, Mode::Maintenance);
  ASSERT_TRUE(company.open(""));
  EXPECT_TRUE(company.canChange());
}

}  // namespace
}  // namespace quiln::masterdata

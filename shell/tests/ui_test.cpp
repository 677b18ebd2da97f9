// The widgets on the offscreen platform: what only they know (enabled menu entries, the refusal
// from a pressed button, the login dialog's fields and its staying open after a refusal).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "core/event_sounds.h"
#include "core/password.h"
#include "core/program_context.h"
#include "core/program_session.h"
#include "core/settings.h"
#include "core/testing/test_site.h"
#include "core/userlist_directory.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_launcher.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/testing/support.h"
#include "shell/login_session.h"
#include "shell/ui/login_dialog.h"
#include "shell/ui/main_window.h"

namespace quiln::shell {
namespace {
namespace fs = std::filesystem;
using platform::FakeUi;

// Creates the application object at the first call and returns the same one afterwards. It is
// never deleted, so widgets can't outlive it. argc and argv are static because QApplication keeps
// a reference to them for as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "app_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Builds a rights string of 20 blanks with at most one right granted. Rights count from 1 and the
// string from 0, so onlyRight(3) sets t[2]; onlyRight(0) grants nothing.
std::string onlyRight(int n) {
  std::string t(20, ' ');
  if (n > 0) t[static_cast<size_t>(n - 1)] = core::kRightGranted;
  return t;
}

// Shared set-up for the window tests. program is declared last because it is built from the
// members above it, which must exist before it and go after it.
class MainWindowTest : public ::testing::Test {
 protected:
  // The application object comes first: window() builds a QFont and widgets, which need it.
  void SetUp() override {
    app();
    settings.CDRV1 = "/nonexistent/";  // no pictures: buttons fall back to built-in icons
    settings.CSOUND = "N";
    settings.CTABLE = "Group";
    settings.CHLINE = "Site";
  }
  // Builds a window for a user with the given rights. The user is filled in first because the
  // MainWindow constructor reads cTrustee to enable its menu entries. The map of screens stays
  // empty, so a permitted action that would open a screen ends in PWA's box.
  std::unique_ptr<MainWindow> window(const std::string& trustee) {
    user.CUSER = "TEST  ";
    user.cTrustee = trustee;
    MainWindowContext ctx{program, launcher, QFont(), {}};
    return std::make_unique<MainWindow>(ctx, std::map<Action, ScreenHandler>{});
  }
  // Gives a null string when no box was shown, so a comparison fails instead of back() reading an
  // empty list.
  QString lastBox() const { return ui.shown().empty() ? QString() : ui.shown().back().text; }

  core::Settings settings;
  core::CurrentUser user;
  FakeUi ui;
  platform::FakeLauncher launcher;
  platform::FakeSound sound;
  platform::FakeClock clock;
  core::ProgramContext program{settings, user, ui, clock, sound};
};

// Grants one right at a time and checks the six guarded entries. 0 is a user without rights; 7 to
// 9 are rights that belong to none of the six, so all of them must be disabled then.
TEST_F(MainWindowTest, GuardedEntriesFollowTheRights) {
  for (int granted = 0; granted <= 9; ++granted) {
    auto w = window(onlyRight(granted));
    for (int position = 1; position <= 6; ++position) {
      ASSERT_NE(w->guardedEntry(position), nullptr);
      // With granted = 3, entry 3 is enabled and 1, 2, 4, 5 and 6 are not. A failure prints
      // position/granted.
      EXPECT_EQ(w->guardedEntry(position)->isEnabled(), position == granted) << position << "/" << granted;
    }
    // The unguarded entries stay usable.
    for (const char* name : {"actionPrinterSetup", "actionFont1", "actionTextEditor", "actionExit"})
      EXPECT_TRUE(w->findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
  }
  auto all = window(std::string(20, core::kRightGranted));
  for (int position = 1; position <= 6; ++position) EXPECT_TRUE(all->guardedEntry(position)->isEnabled());
  // The rights dialog changes the user's own rights: the menus follow at once.
  all->applyRights(onlyRight(3));
  // applyRights() only switches the menu entries. user.cTrustee still holds twenty granted rights,
  // and run() goes on reading those.
  EXPECT_TRUE(all->guardedEntry(3)->isEnabled());
  EXPECT_FALSE(all->guardedEntry(1)->isEnabled());
}

// Buttons are not greyed like menu entries: the right is tested at the click. Each case is clicked
// without any right and then with just its own.
TEST_F(MainWindowTest, ButtonsRefuseWithoutTheirRightAndShowPwaWithIt) {
  const QString refusal = QString::fromUtf8("คุณไม่มีอำนาจในหัวข้อนี้");
  const QString notReady = QString::fromUtf8("ยังอยู่ในขั้นตอนการจัดทำ");
  struct Case {
    const char* button;
    int right;
  };
  // Right 0 marks a button that needs none, so the printer button must give the not-ready box even
  // to a user without rights.
  for (const Case c : {Case{"buttonWeighing", 1}, Case{"buttonReports", 2}, Case{"buttonIndexMaintenance", 4},
                       Case{"buttonSetDate", 5}, Case{"buttonSettings", 6}, Case{"buttonPrinterSetup", 0}}) {
    auto none = window(std::string(20, ' '));
    auto* b = none->findChild<QToolButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(b, nullptr) << c.button;
    EXPECT_EQ(b->size(), QSize(34, 34));
    ui.clear();
    b->click();
    // Exactly one box: a refusal must return before PWA can add its own.
    ASSERT_EQ(ui.shown().size(), 1u) << c.button;
    EXPECT_EQ(ui.shown()[0].text, c.right ? refusal : notReady) << c.button;
    // The refusal passes no title and gets the default one; PWA passes the program's name.
    EXPECT_EQ(ui.shown()[0].title, c.right ? QStringLiteral("Information")
                                           : QString::fromUtf8("โปรแกรมบันทึกการชั่งน้ำหนัก"));

    // This rewrites the user that both windows share, so the window without rights had to be
    // clicked before it.
    auto granted = window(onlyRight(c.right));
    ui.clear();
    granted->findChild<QToolButton*>(QString::fromLatin1(c.button))->click();
    EXPECT_EQ(lastBox(), notReady) << c.button;
  }
}

// The arguments are row, then column, counted from the picture's top-left corner. The user holds
// right 2 only.
TEST_F(MainWindowTest, PictureClicksAndTheAuditEntry) {
  auto w = window(onlyRight(2));
  ui.clear();
  // Column 75 lies just outside the weighing area, whose first column in this row is 76. A click
  // outside the areas is silent, not refused.
  w->pictureClicked(169, 75);
  EXPECT_TRUE(ui.shown().empty());
  w->pictureClicked(169, 76);  // weighing needs right 1
  EXPECT_EQ(lastBox(), QString::fromUtf8("คุณไม่มีอำนาจในหัวข้อนี้"));
  w->pictureClicked(323, 479);  // reports: granted, screen not built yet
  EXPECT_EQ(lastBox(), QString::fromUtf8("ยังอยู่ในขั้นตอนการจัดทำ"));
  // The box before this one was the not-ready one, so finding the refusal text shows that the
  // trigger brought a new box.
  w->findChild<QAction*>(QStringLiteral("actionAudit"))->trigger();  // needs right 9 as well
  EXPECT_EQ(lastBox(), QString::fromUtf8("คุณไม่มีอำนาจในหัวข้อนี้"));
}

// Runs one login from start to end: a wrong password, the right one, then a missing user table.
// The steps share the session and the lists of boxes and sounds, so their order matters.
TEST(LoginDialogTest, UpperCaseFieldsRefusalKeepsTheDialogAndSuccessCloses) {
  app();
  // The process id keeps test runs going on at the same time out of each other's folder; whatever
  // an earlier run left under the same name is removed first.
  const fs::path root = fs::temp_directory_path() / ("quiln_ui_" + std::to_string(::getpid()));
  fs::remove_all(root);
  core::testing::writeSite(root, {{"OP1   ", "Operator", "      ", std::string(20, ' '), core::makePasswordHash("ABC123"), false}},
                     "Y");
  const quiln::testing::WorkingDirectory inRoot(root);  // back where it was even when an assertion ends the test
  core::Settings settings;
  settings.CDRV1 = root.string() + "/";
  settings.CSOUND = "Y";
  FakeUi ui;
  platform::FakeSound sound;
  platform::FakeClock clock;
  core::EventSounds sounds(settings, sound);
  core::CurrentUser user;
  core::ProgramSession program(settings, user, ui, clock);
  core::UserlistDirectory users(settings.CDRV1, program.tableContext());
  LoginSession session(users, user, ui, sounds);
  LoginDialog dialog(session, QFont());
  dialog.show();
  // Showing the dialog already plays the opening sound, through showEvent() and session.opened().
  ASSERT_EQ(sound.played.size(), 1u);
  EXPECT_EQ(fs::path(sound.played[0].path).filename(), "TSound01.wav");

  // Sent as key presses so that the text passes the validator, which makes "op1" into "OP1".
  QTest::keyClicks(dialog.userEdit(), QStringLiteral("op1"));
  QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("abc12x"));
  EXPECT_EQ(dialog.userEdit()->text(), QStringLiteral("OP1"));
  EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
  // "ABC12X" does not match the stored hash of "ABC123", so the attempt is refused and okPressed()
  // leaves the dialog open.
  ok->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ชื่อและรหัสผ่านไม่ถูกต้อง"));
  EXPECT_EQ(ui.shown()[0].title, QString::fromUtf8("  ส่วนบันทึกรหัสผ่าน"));
  EXPECT_EQ(dialog.userEdit()->text(), QStringLiteral("OP1"));
  EXPECT_EQ(dialog.passwordEdit()->text(), QStringLiteral("ABC12X"));

  // The refused password still fills the field to its limit of six characters; without clearing
  // it, the new keys would be dropped.
  dialog.passwordEdit()->clear();
  QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("abc123"));
  ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The code comes back padded with blanks to six characters, as it is stored, not as it was
  // typed.
  EXPECT_EQ(user.CUSER, "OP1   ");
  EXPECT_TRUE(session.finish());
  EXPECT_EQ(fs::path(sound.played.back().path).filename(), "loop1.wav");

  // A Userlist that is missing: OPEN's message only, no refusal box on top.
  fs::remove(root / "Userlist.DBF");
  // Drops the earlier refusal, so the count of one below covers this attempt alone.
  ui.clear();
  EXPECT_FALSE(session.attempt(QStringLiteral("OP1"), QStringLiteral("ABC123")));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่พบแฟ้ม Userlist"));
  // The earlier success does not linger: after a failed attempt finish() reports no login.
  EXPECT_FALSE(session.finish());
  // A character without a TIS-620 byte can match no stored code.
  EXPECT_FALSE(typedBytes(QString::fromUtf8("OP中")).has_value());
  // In TIS-620 the two Thai letters are the bytes A1 and A2. The literal is split because "\xA21"
  // would be read as a single hex escape.
  EXPECT_EQ(*typedBytes(QString::fromUtf8("กข1")), "\xA1\xA2" "1");
  fs::remove_all(root);
}

}  // namespace
}  // namespace quiln::shell

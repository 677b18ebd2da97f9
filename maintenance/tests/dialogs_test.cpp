// What only the settings dialog's widgets know: a field whose rule fails keeps the focus even
// against the close box, and the close box stores like OK. Offscreen platform.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <map>

#include "core/settings.h"
#include "maintenance/settings_editor.h"
#include "maintenance/tests/archive_fixture.h"
#include "maintenance/ui/maintenance_dialogs.h"
#include "platform/fakes/memory_profile.h"

namespace quiln::maintenance {
namespace {

// Qt allows one application object per process, so the tests share this one, made at the first
// call and never destroyed. argc and argv are static because QApplication keeps referring to them
// as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "maintenance_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class SettingsDialogTest : public testing::ArchiveTest {
 protected:
  platform::MemoryProfile profile;
  core::Settings settings;
  // The application must exist before any widget is made. The settings are read from an empty file
  // held in memory, so the tests start from the defaults and what the editor stores can be looked
  // up in profile.
  void SetUp() override {
    app();
    profile.files["/site/QUILN.INI"] = "";
    core::readSettings(settings, std::string_view("/site/QUILN.INI"), profile);
  }
};

TEST_F(SettingsDialogTest, MethodThreeKeepsTheFocusAndTheCloseBoxStores) {
  SettingsEditor editor(settings, profile, tables, site.table);
  ASSERT_TRUE(editor.open());
  bool stayedOpen = false;
  bool focusKept = false;
  // showSettingsDialog does not return until the dialog closes, so the typing is queued beforehand
  // and runs inside the dialog's own event loop. The flags are set there and checked after it
  // returns.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* method = dialog->findChild<QLineEdit*>(QStringLiteral("CMETHOD"));
    auto* sound = dialog->findChild<QLineEdit*>(QStringLiteral("CSOUND"));
    ASSERT_TRUE(method && sound);
    // Selecting first makes the key replace the old method. "3" fails the rule, which takes "1" or
    // "2", so the close that follows has to be refused.
    method->selectAll();
    QTest::keyClicks(method, QStringLiteral("3"));
    dialog->close();  // the close box
    stayedOpen = dialog->isVisible();
    focusKept = dialog->focusWidget() == method;
    // With a valid method in place the same close must now succeed, and since OK is never pressed,
    // the values checked below can have been stored by the close box alone.
    method->selectAll();
    QTest::keyClicks(method, QStringLiteral("2"));
    sound->selectAll();
    QTest::keyClicks(sound, QStringLiteral("y"));
    EXPECT_EQ(sound->text(), QStringLiteral("Y"));
    dialog->close();
  });
  showSettingsDialog(nullptr, editor, QFont());
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(focusKept);
  EXPECT_EQ(settings.CMETHOD, "2");
  EXPECT_EQ(profile.get("/site/QUILN.INI", "Misc", "Method").value_or(""), "2");
  EXPECT_EQ(profile.get("/site/QUILN.INI", "Misc", "Sound").value_or(""), "Y");
}

TEST_F(SettingsDialogTest, FieldsTakeTypingWithoutBeingSelectedFirst) {
  // Set in memory after the file was read: the editor shows the live settings, not the file's
  // text.
  settings.CDRV3 = "/srv/copy/";
  settings.CTABLE = "Group";
  SettingsEditor editor(settings, profile, tables, site.table);
  ASSERT_TRUE(editor.open());
  std::map<std::string, QString> shown;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    // A widget gets the keyboard focus only in an active window, so the dialog is made active
    // before setFocus is used.
    QApplication::setActiveWindow(dialog);
    // Puts the cursor at one end with nothing selected, as a user clicking into the field would,
    // and notes the text shown before any key changes it.
    auto type = [&](const char* variable, bool atTheEnd, const QString& keys, int backspaces = 0) {
      auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(variable));
      ASSERT_NE(edit, nullptr) << variable;
      shown[variable] = edit->text();
      edit->setFocus();
      if (atTheEnd) edit->end(false);
      else edit->home(false);
      for (int i = 0; i < backspaces; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, keys);
    };
    type("CDRV3", true, QStringLiteral("old/"));
    // "Group" loses its last letter and gains "ps", giving "Groups". This works only if the field
    // is not filled up with blanks, which would put the cursor after them; the check on shown
    // looks at the same thing.
    type("CTABLE", true, QStringLiteral("ps"), 1);
    type("CCPORT1", false, QStringLiteral("19200n"));  // over the digits, the comma stepped over
    // The field is full and the cursor stands behind its one character, so the key replaces that
    // character instead of being dropped.
    type("CMETHOD", true, QStringLiteral("2"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  });
  showSettingsDialog(nullptr, editor, QFont());
  EXPECT_EQ(shown["CTABLE"], QStringLiteral("Group"));
  auto ini = [&](const char* section, const char* key) {
    return profile.get("/site/QUILN.INI", section, key).value_or("<none>");
  };
  EXPECT_EQ(ini("Path", "BackUp"), "/SRV/COPY/OLD/");
  EXPECT_EQ(ini("Assign", "Table"), "Groups");
  // "19200" replaces the five digits, the cursor passes the comma, and "n" lands on the parity
  // letter as "N"; the rest of the port's text stays as it was.
  EXPECT_EQ(ini("Comm", "Port#1"), "19200,N,7,1,002,005,005");
  EXPECT_EQ(ini("Misc", "Method"), "2");
}

TEST_F(SettingsDialogTest, ASwitchTheFileSpellsOutPassesItsRuleAndIsKept) {
  // Read again over the settings from SetUp, now with switches written as whole words.
  profile.files["/site/QUILN.INI"] = "[Misc]\r\nSound=Yes\r\nAudit=No\r\n";
  core::readSettings(settings, std::string_view("/site/QUILN.INI"), profile);
  SettingsEditor editor(settings, profile, tables, site.table);
  ASSERT_TRUE(editor.open());
  bool closedByOk = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* sound = dialog->findChild<QLineEdit*>(QStringLiteral("CSOUND"));
    // The field shows one letter although the setting holds "Yes".
    EXPECT_EQ(sound->text(), QStringLiteral("Y"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    closedByOk = !dialog->isVisible();
    if (!closedByOk) {  // refused: typed again, so that the dialog can close
      for (const char* name : {"CSOUND", "CAUDITR"}) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Y"));
      }
      dialog->close();
    }
  });
  showSettingsDialog(nullptr, editor, QFont());
  EXPECT_TRUE(closedByOk);
  // Neither switch was typed into, so the file keeps its own spelling: the "Y" shown must not
  // replace "Yes".
  EXPECT_EQ(profile.get("/site/QUILN.INI", "Misc", "Sound").value_or(""), "Yes");
  EXPECT_EQ(profile.get("/site/QUILN.INI", "Misc", "Audit").value_or(""), "No");
}

}  // namespace
}  // namespace quiln::maintenance

// What only the settings dialog's widgets know: a field whose rule fails keeps the focus even
// against the close box, and the close box stores like OK. Offscreen platform.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "app/settings.h"
#include "maintenance/settings_editor.h"
#include "maintenance/tests/archive_fixture.h"
#include "maintenance/ui/maintenance_dialogs.h"
#include "platform/fakes/memory_profile.h"

namespace quiln::maintenance {
namespace {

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
  app::Settings settings;
  void SetUp() override {
    app();
    profile.files["/site/QUILN.INI"] = "";
    app::readSettings(settings, std::string_view("/site/QUILN.INI"), profile);
  }
};

TEST_F(SettingsDialogTest, MethodThreeKeepsTheFocusAndTheCloseBoxStores) {
  SettingsEditor editor(settings, profile, tables, site.table);
  ASSERT_TRUE(editor.open());
  bool stayedOpen = false;
  bool focusKept = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* method = dialog->findChild<QLineEdit*>(QStringLiteral("CMETHOD"));
    auto* sound = dialog->findChild<QLineEdit*>(QStringLiteral("CSOUND"));
    ASSERT_TRUE(method && sound);
    method->selectAll();
    QTest::keyClicks(method, QStringLiteral("3"));
    dialog->close();  // the close box
    stayedOpen = dialog->isVisible();
    focusKept = dialog->focusWidget() == method;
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

}  // namespace
}  // namespace quiln::maintenance

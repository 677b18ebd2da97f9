// What only the audit dialog's widgets know: the grid lists the records in date order, right 3
// enables top, bottom and print, and the search moves the grid's selection. Offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <map>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTimer>

#include "audit/screen/audit_screen.h"
#include "audit/screen/ui/audit_dialog.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "platform/testing/widget_checks.h"
#include "runtime/rdd/workarea.h"

namespace quiln::audit {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "audit_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class AuditDialogTest : public ::testing::Test {
 protected:
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 5, 20), {9, 0, 0, 0}};
  data::TableContext tables{ws, ui, clock};

  void SetUp() override {
    app();
    rdd::Workspace other;
    rdd::WorkArea& a = other.area(1);
    ASSERT_TRUE(a.use(data::tablePath(site, *data::findTable("Audit"))));
    ASSERT_TRUE(a.openIndex(data::indexPath(site, *data::findTable("Audit"))));
    for (auto [day, ticket, staff] : {std::tuple{3, "0000000003", "ADM"}, std::tuple{1, "0000000001", "SOM"},
                                      std::tuple{2, "0000000002", "NOI"}}) {
      ASSERT_TRUE(a.append());
      ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(text::fromYmd(2024, 5, day))));
      ASSERT_TRUE(a.put("TIME", dbf::Value::character("08:00:00")));
      ASSERT_TRUE(a.put("TICKET", dbf::Value::character(ticket)));
      ASSERT_TRUE(a.put("STAFF", dbf::Value::character(staff)));
      ASSERT_TRUE(a.unlockAll());
    }
    ASSERT_TRUE(other.closeAll());
  }
};

TEST_F(AuditDialogTest, GridRightsAndSearch) {
  for (bool right3 : {false, true}) {
    AuditScreen screen(tables, site.data, site.backup);
    ASSERT_TRUE(screen.open());
    std::string trustee(20, ' ');
    if (right3) trustee[2] = '\x02';
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      auto* grid = dialog->findChild<QTableView*>(QStringLiteral("auditGrid"));
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->model()->rowCount(), 3);
      EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("0000000001"));
      EXPECT_EQ(grid->model()->index(2, 0).data().toString(), QStringLiteral("03/05/2024"));
      for (const char* b : {"topButton", "bottomButton", "printButton"})
        EXPECT_EQ(dialog->findChild<QPushButton*>(QString::fromLatin1(b))->isEnabled(), right3) << b;
      EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("copyButton"))->isEnabled());
      dialog->findChild<QLineEdit*>(QStringLiteral("searchEdit"))->setText(QStringLiteral("noi"));
      dialog->findChild<QPushButton*>(QStringLiteral("findButton"))->click();
      EXPECT_EQ(grid->currentIndex().row(), 1);
      dialog->findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
    });
    showAuditDialog(nullptr, screen, trustee, QFont());
    EXPECT_FALSE(screen.isOpen());  // closing the dialog closes Audit
  }
}

using platform::testing::expectDistinctAccelerators;

TEST_F(AuditDialogTest, NoDialogHasTwoEqualAccelerators) {
  AuditScreen screen(tables, site.data, site.backup);
  ASSERT_TRUE(screen.open());
  size_t browse = 0, range = 0;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    browse = expectDistinctAccelerators(*dialog, "audit");
    // The date range that copy asks for.
    QTimer::singleShot(0, [&] {
      QWidget* ask = QApplication::activeModalWidget();
      ASSERT_NE(ask, nullptr);
      range = expectDistinctAccelerators(*ask, "date range");
      ask->close();
    });
    dialog->findChild<QPushButton*>(QStringLiteral("copyButton"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
  });
  showAuditDialog(nullptr, screen, std::string(20, '\x02'), QFont());
  EXPECT_EQ(browse, 7u) << "top, bottom, print, copy, delete, exit, search";
  EXPECT_EQ(range, 4u) << "from, until, OK, cancel";
}

TEST_F(AuditDialogTest, AControlWithTheFocusShowsItsTextInTheMainWindowsBar) {
  struct MainWindow : QWidget {
    QStringList tips;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::StatusTip) tips << static_cast<QStatusTipEvent*>(e)->tip();
      return QWidget::event(e);
    }
  } main;
  main.show();
  AuditScreen screen(tables, site.data, site.backup);
  ASSERT_TRUE(screen.open());
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);
    dialog->findChild<QTableView*>(QStringLiteral("auditGrid"))->setFocus();
    dialog->findChild<QPushButton*>(QStringLiteral("exitButton"))->setFocus();
    dialog->findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
  });
  showAuditDialog(&main, screen, std::string(20, '\x02'), QFont());
  EXPECT_TRUE(main.tips.contains(QString::fromUtf8("รายการบันทึกการแก้ไขข้อมูล")));
  EXPECT_TRUE(main.tips.contains(QString::fromUtf8("ออกจากส่วนบันทึกข้อมูลการแก้ไข")));
}

}  // namespace
}  // namespace quiln::audit

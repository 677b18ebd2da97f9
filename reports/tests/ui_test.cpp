// The report screen's code fields on the code-table screens in lookup mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "masterdata/ui/code_table_dialog.h"
#include "masterdata/ui/code_table_grid.h"
#include "platform/fakes/fake_sound.h"
#include "reports/report_screen.h"
#include "reports/tests/recording_canvas.h"
#include "reports/tests/report_fixture.h"
#include "reports/ui/report_dialog.h"
#include "runtime/rdd/workarea.h"

namespace quiln::reports {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "reports_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

TEST(ReportCodeListTest, CodeFieldsOpenTheCodeTableScreens) {
  app();
  testing::ReportSite site;
  site.addCodes("RepList", {{"DAILY", "Daily"}, {"SCOMP", "Summary"}});
  site.open();
  platform::FakeSound sound;
  masterdata::CodeTableContext ctx{site.session->tableContext(), sound, site.user, site.folders.table, site.folders.data, "Lorry", {}};
  CodeTableList codes(ctx, QFont(), nullptr);
  testing::ReportDevice device;
  ReportScreen screen(*site.session, site.settings, site.user, device, codes);
  ASSERT_TRUE(screen.open());

  // Which table each screen showed and the code it opened on; the close box on the second row.
  std::vector<std::string> opened;
  codes.setRunner([&](masterdata::CodeTableDialog& d) {
    rdd::WorkArea& area = d.screen().area();
    opened.push_back(area.alias() + " " + area.get("CODE").value().text);
    d.grid()->setCurrentIndex(d.model()->index(1, 0));
    d.close();
  });
  screen.selection().cTypBeg = "X         ";
  screen.CDPOPUP(1, "cTypBeg");
  EXPECT_EQ(screen.selection().cTypBeg, "OUT       ");
  // A report code typed in part: the report codes' screen opens on the code it begins.
  screen.selection().cRepNam = "SC      ";
  screen.CDPOPUP(5, "cRepNam");
  EXPECT_EQ(screen.selection().cRepNam, "SCOMP   ");
  // A code the table holds opens nothing.
  screen.selection().cComBeg = "C2        ";
  screen.CDPOPUP(2, "cComBeg");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "CARTYPE IN        ");
  EXPECT_EQ(opened[1], "REPLIST SCOMP   ");
  EXPECT_EQ(screen.selection().cComBeg, "C2        ");
  screen.close();
}

TEST(ReportDialogTest, EveryLeavingOfACodeFieldChecksItsCode) {
  app();
  testing::ReportSite site;
  site.addCodes("RepList", {{"DAILY", "Daily"}, {"SCOMP", "Summary"}});
  site.open();
  platform::FakeSound sound;
  masterdata::CodeTableContext ctx{site.session->tableContext(), sound, site.user, site.folders.table, site.folders.data, "Lorry", {}};
  CodeTableList codes(ctx, QFont(), nullptr);
  testing::ReportDevice device;
  ReportScreen screen(*site.session, site.settings, site.user, device, codes);
  ASSERT_TRUE(screen.open());
  int lists = 0;
  codes.setRunner([&](masterdata::CodeTableDialog& d) {
    ++lists;
    d.close();
  });
  {
    ReportDialog dialog(screen, QStringLiteral("Lorry"), {});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* rep = dialog.findChild<QLineEdit*>(QStringLiteral("cRepNam"));
    auto* type = dialog.findChild<QLineEdit*>(QStringLiteral("cTypBeg"));
    ASSERT_TRUE(rep && type);
    rep->setFocus();
    QTest::keyClick(rep, Qt::Key_Tab);  // blank, never typed into: the report list
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(screen.selection().cRepNam, "DAILY   ");
    // A value shown but never typed: leaving the field checks it all the same.
    screen.selection().cTypBeg = "GONE      ";
    dialog.refresh();
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Tab);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(screen.selection().cTypBeg, "IN        ");
  }
  screen.close();
}

}  // namespace
}  // namespace quiln::reports

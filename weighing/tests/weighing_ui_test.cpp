#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "weighing/tests/screen_fixture.h"
#include "weighing/ui/area_model.h"
#include "weighing/ui/weighing_dialog.h"

namespace quiln::weighing::testing {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "weighing_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class WeighingUiTest : public ScreenTest {
 protected:
  void SetUp() override {
    app();
    ScreenTest::SetUp();
  }
};

TEST_F(WeighingUiTest, TheTicketListModelReadsOnlyTheRowsAskedAndPassesTheTester) {
  std::vector<std::map<std::string, dbf::Value>> tickets;
  for (int i = 1; i <= 300; ++i)
    tickets.push_back({{"TICKET", C(std::to_string(1000 + i))}, {"DATE", dbf::Value::ofDate(text::fromYmd(2024, 1, 1) + i)},
                       {"TIME", C("08:00:00")}, {"COMPANY", C("A1")}});
  data::testing::addRecords(folders, "Data", tickets);
  WeighingScreen& s = open();
  rdd::WorkArea& head = s.head();
  const uint32_t before = head.recno();
  AreaModel model(head, {{QStringLiteral("no"), 100, Qt::AlignLeft, [](rdd::WorkArea& a) {
                            return QString::fromLatin1(a.get("TICKET").value().text.c_str()).trimmed();
                          }}},
                  false);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(model.rowCount(), 300);
  EXPECT_EQ(model.data(model.index(299, 0), Qt::DisplayRole).toString(), QStringLiteral("1300"));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1001"));
  EXPECT_EQ(model.data(model.index(150, 0), Qt::DisplayRole).toString(), QStringLiteral("1151"));
  EXPECT_EQ(head.recno(), before);  // reading put the cursor back
  ASSERT_TRUE(model.moveTo(42));
  EXPECT_EQ(trim(head.get("TICKET").value().text), "1043");
  EXPECT_EQ(s.position(), 43u);
}

TEST_F(WeighingUiTest, FieldsFollowTheStateAndRefuseWhatCannotBeStored) {
  WeighingScreen& s = open();
  WeighingDialog dialog(s, sound, sounds, nullptr);
  auto* company = dialog.findChild<QLineEdit*>(QStringLiteral("cCompany"));
  auto* save = dialog.findChild<QPushButton*>(QStringLiteral("saveButton"));
  auto* newButton = dialog.findChild<QToolButton*>(QStringLiteral("newButton"));
  ASSERT_TRUE(company && save && newButton);
  EXPECT_TRUE(company->isReadOnly());
  EXPECT_TRUE(company->isEnabled());  // disabled fields are not greyed
  EXPECT_FALSE(save->isEnabled());
  newButton->click();
  EXPECT_FALSE(company->isReadOnly());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_FALSE(newButton->isEnabled());
  dialog.show();
  // Esc does not close the screen during an entry.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  company->setFocus();
  QTest::keyClicks(company, QStringLiteral("a1"));
  QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("😀"));
  QApplication::sendEvent(company, &emoji);
  EXPECT_EQ(company->text(), QStringLiteral("A1"));
  EXPECT_FALSE(sound.tones.empty());  // the refusal tone
  EXPECT_EQ(trim(s.vars().cCompany), "A1");
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
  cancel->click();
  EXPECT_TRUE(company->isReadOnly());
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace quiln::weighing::testing

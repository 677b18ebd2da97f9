/*
 * Drives the weighing dialogs with simulated keys and clicks, then checks the widgets, the
 * screen's variables and the tables behind them. Each test opens a screen through the fixture,
 * whose settings, sound, picker and line dialog it presets or inspects. A modal dialog blocks the
 * test inside its own event loop, so the test first arms whenModal with an action that works the
 * dialog and closes it. That action leaves its findings in locals of the test, which are checked
 * once the blocking call has returned.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>

#include "weighing/tests/screen_fixture.h"
#include "data/vehicles.h"
#include "data/access.h"
#include "platform/grid/area_model.h"
#include "weighing/ui/line_dialog.h"
#include "weighing/ui/on_site_dialog.h"
#include "weighing/ui/search_dialog.h"
#include "weighing/ui/weighing_dialog.h"

namespace quiln::weighing::testing {
namespace {

// The application is created on first use and never deleted, so it outlives the widgets of all the
// tests. QApplication keeps a reference to argc and uses argv for its whole life, which is why
// both are static.
QApplication& app() {
  static int argc = 1;
  static char name[] = "weighing_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class WeighingUiTest : public ScreenTest {
 protected:
  // The application has to exist before the fixture's set-up or a test creates a widget.
  void SetUp() override {
    app();
    ScreenTest::SetUp();
  }
};

// Tickets 1001 to 1300 fill rows 0 to 299, so row r shows ticket 1001 + r.
TEST_F(WeighingUiTest, TheTicketListModelReadsOnlyTheRowsAskedAndPassesTheTester) {
  std::vector<std::map<std::string, dbf::Value>> tickets;
  for (int i = 1; i <= 300; ++i)
    tickets.push_back({{"TICKET", C(std::to_string(1000 + i))}, {"DATE", dbf::Value::ofDate(text::fromYmd(2024, 1, 1) + i)},
                       {"TIME", C("08:00:00")}, {"COMPANY", C("A1")}});
  data::testing::addRecords(folders, "Data", tickets);
  WeighingScreen& s = open();
  rdd::WorkArea& head = s.head();
  // Taken before the model and its tester exist, so whatever either of them reads has to leave the
  // cursor on this record.
  const uint32_t before = head.recno();
  platform::AreaModel model(head, {{QStringLiteral("no"), 100, Qt::AlignLeft, [](rdd::WorkArea& a) {
                                      return QString::fromLatin1(a.get("TICKET").value().text.c_str()).trimmed();
                                    }}},
                            data::raiseTableError);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(model.rowCount(), 300);
  // Last, first and middle row in turn make the model jump in both directions. Row 150 gives 1001
  // + 150 = 1151.
  EXPECT_EQ(model.data(model.index(299, 0), Qt::DisplayRole).toString(), QStringLiteral("1300"));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1001"));
  EXPECT_EQ(model.data(model.index(150, 0), Qt::DisplayRole).toString(), QStringLiteral("1151"));
  EXPECT_EQ(head.recno(), before);  // reading put the cursor back
  // Unlike reading, moveTo is meant to leave the cursor moved. Row 42 is ticket 1001 + 42 = 1043,
  // and the screen, which shares the area, counts positions from 1 and so reports 43.
  ASSERT_TRUE(model.moveTo(42));
  EXPECT_EQ(trim(head.get("TICKET").value().text), "1043");
  EXPECT_EQ(s.position(), 43u);
}

// Follows one entry through its states: viewing (read-only, save off), a new ticket (editable,
// save on, new off) and viewing again after cancel.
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
  // Typed in lower case; the field and the variable are both expected to hold "A1".
  QTest::keyClicks(company, QStringLiteral("a1"));
  // The emoji takes two UTF-16 units, so a single hand-made event carries both, where keyClicks
  // would send them one by one. It has no TIS-620 code, so the field must refuse it.
  QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("😀"));
  QApplication::sendEvent(company, &emoji);
  EXPECT_EQ(company->text(), QStringLiteral("A1"));
  // Exactly one tone in the list also proves that the two accepted letters made no sound.
  EXPECT_EQ(sound.tones, (std::vector<platform::FakeSound::Tone>{{900, 1}}));  // the refusal tone
  EXPECT_EQ(trim(s.vars().cCompany), "A1");
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
  cancel->click();
  EXPECT_TRUE(company->isReadOnly());
  // The same key that was ignored during the entry closes the dialog now that the entry is
  // cancelled.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

// Runs action on the modal dialog once it is shown.
void whenModal(std::function<void(QWidget*)> action) {
  // Call this before the statement that opens the dialog, because that statement does not return
  // until the dialog closes. The zero timer fires inside the dialog's own event loop. The action
  // may capture the test's locals by reference, as the test's frame is still waiting in that
  // statement.
  QTimer::singleShot(0, [action] {
    QWidget* w = QApplication::activeModalWidget();
    // The timer can fire before the dialog is up, so it arms itself again until a modal widget is
    // active.
    if (!w) {
      whenModal(action);
      return;
    }
    action(w);
  });
}

// Leaves the car type field three times: empty, with a new code, and unchanged. The last one must
// still run the look-up, which shows in the remark being overwritten.
TEST_F(WeighingUiTest, ACodeFieldLeftUnchangedLooksItsCodeUpAgain) {
  // With this condition the first remark is expected to take the name found for the car type. It
  // is set before the screen opens.
  settings.CCOND1 = "cCarName";
  WeighingScreen& s = open();  // no ticket yet
  WeighingDialog dialog(s, sound, sounds, nullptr);
  dialog.show();
  // Keyboard focus needs an active window; without it the hasFocus checks and the Tab keys would
  // not work as they do for a user.
  QApplication::setActiveWindow(&dialog);
  auto* newButton = dialog.findChild<QToolButton*>(QStringLiteral("newButton"));
  auto* type = dialog.findChild<QLineEdit*>(QStringLiteral("cCarType"));
  auto* remark = dialog.findChild<QLineEdit*>(QStringLiteral("cRemark1"));
  ASSERT_TRUE(newButton && type && remark);
  newButton->click();
  ASSERT_TRUE(type->hasFocus());
  QTest::keyClick(type, Qt::Key_Tab);  // left empty, never typed into
  // An assertion, not an expectation, because the next line reads the first element.
  ASSERT_EQ(picker.asked.size(), 1u);
  EXPECT_EQ(picker.asked[0].first, CodeKind::CarType);

  type->setFocus();
  QTest::keyClicks(type, QStringLiteral("in"));
  QTest::keyClick(type, Qt::Key_Tab);
  EXPECT_EQ(var("cCarName"), "ชั่งเข้า");
  EXPECT_EQ(remark->text(), QString::fromUtf8("ชั่งเข้า"));
  remark->setFocus();
  remark->selectAll();
  // Replaces the selected remark, so the looked-up name can come back only if the look-up runs
  // again.
  QTest::keyClicks(remark, QStringLiteral("typed"));
  type->setFocus();
  QTest::keyClick(type, Qt::Key_Tab);  // unchanged: the look-up and PCOND(0) run again
  EXPECT_EQ(picker.asked.size(), 1u);  // the code is found
  EXPECT_EQ(remark->text(), QString::fromUtf8("ชั่งเข้า"));
  EXPECT_EQ(var("cRemark1"), "ชั่งเข้า");
}

// A letter is refused with one tone while the digit before it stays, and an emptied number field
// gets the focus back after Tab.
TEST_F(WeighingUiTest, TheTicketNumberTakesDigitsOnlyAndIsNotLeftBlank) {
  WeighingScreen& s = open();
  newTicket();
  WeighingDialog dialog(s, sound, sounds, nullptr);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  dialog.findChild<QToolButton*>(QStringLiteral("editButton"))->click();
  auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("cTicket"));
  ASSERT_TRUE(number && number->hasFocus());
  // With the old number selected, the 7 replaces it and the text is exactly "7" once the "a" has
  // been refused.
  number->selectAll();
  QTest::keyClicks(number, QStringLiteral("7a"));
  EXPECT_EQ(number->text(), QStringLiteral("7"));
  EXPECT_EQ(sound.tones, (std::vector<platform::FakeSound::Tone>{{900, 1}}));
  number->selectAll();
  QTest::keyClick(number, Qt::Key_Delete);
  QTest::keyClick(number, Qt::Key_Tab);
  // Lets queued events run first, so that a focus change posted during the Tab has happened before
  // the check.
  QApplication::processEvents();
  EXPECT_TRUE(number->hasFocus());
}

// Three tickets are made and the cursor is put on the first. Leaving the search field with "A1"
// must land on ticket 2, and leaving it again with the same text on ticket 3, so each search goes
// on from the current ticket.
TEST_F(WeighingUiTest, TheSearchListSearchesAgainOnEveryLeavingAndTellsTheMainWindowItsHints) {
  WeighingScreen& s = open();
  for (int i = 0; i < 3; ++i) {
    newTicket();
    clock.advance(std::chrono::seconds(5));
  }
  s.press(ImageButton::Top);
  // A main window that records what its message bar would show.
  struct MainWindow : QWidget {
    QStringList tips;
    // Records the hint and then hands the event on, so the widget behaves as usual.
    bool event(QEvent* e) override {
      if (e->type() == QEvent::StatusTip) tips << static_cast<QStatusTipEvent*>(e)->tip();
      return QWidget::event(e);
    }
  } main;
  main.show();
  // The hints have to reach the main window although another window stands between it and the
  // search list.
  QWidget owner(&main, Qt::Dialog);  // the weighing screen between them
  SearchDialog search(&owner);
  std::vector<std::string> found;
  QList<QKeySequence> mnemonics;
  whenModal([&](QWidget* w) {
    QApplication::setActiveWindow(w);
    for (auto* b : w->findChildren<QPushButton*>()) mnemonics << QKeySequence::mnemonic(b->text());
    auto* text = w->findChild<QLineEdit*>(QStringLiteral("searchText"));
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("A1"));
    QTest::keyClick(text, Qt::Key_Tab);
    found.push_back(trim(s.head().get("TICKET").value().text));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Tab);  // unchanged: the next match
    found.push_back(trim(s.head().get("TICKET").value().text));
    // Moving the focus to the button and then to the list should send their two hints, which are
    // looked for in main.tips at the end.
    w->findChild<QPushButton*>(QStringLiteral("topButton"))->setFocus();
    w->findChild<QTableView*>(QStringLiteral("ticketList"))->setFocus();
    w->close();
  });
  s.setSearch(&search);
  // Returns after the action armed above has closed the list.
  s.press(ImageButton::Search);
  s.setSearch(nullptr);
  EXPECT_EQ(found, (std::vector<std::string>{"0000000002", "0000000003"}));
  // Checked before indexing. The three comparisons below cover each pair of buttons, so no two
  // share an accelerator.
  ASSERT_EQ(mnemonics.size(), 3);
  EXPECT_NE(mnemonics[0], mnemonics[1]);
  EXPECT_NE(mnemonics[0], mnemonics[2]);
  EXPECT_NE(mnemonics[1], mnemonics[2]);
  EXPECT_TRUE(main.tips.contains(QString::fromUtf8("ไปตำแหน่งบนสุดของแฟ้มข้อมูล")));
  EXPECT_TRUE(main.tips.contains(QString::fromUtf8("ข้อมูลการชั่งน้ำหนัก")));
}

// The trucks on site: the button is on with TwoPass only, its accelerator is the screen's own, and
// a number typed into the list's field with Enter opens that truck's line.
TEST_F(WeighingUiTest, TheTrucksOnSiteListOpensTheLineOfTheNumberTypedAndEntered) {
  settings.CTWOPASS = "Y";
  // Makes the first remark the plate field, which is why the loop below writes the plates to
  // cRemark1.
  settings.CPLATEF = "REMARK1";
  WeighingScreen& s = open();
  std::vector<std::string> tickets;
  for (const char* plate : {"70-1234", "80-5678"}) {
    newTicket();
    s.vars().cRemark1 = plate;
    // The weights are 30000 for the first truck and 30001 for the second, so the gross weight
    // alone tells later which line was opened.
    weighLine(0, 30000 + tickets.size(), "P1");
    s.press(ImageButton::AddLine);
    tickets.push_back(s.vars().cTicket);
  }
  WeighingDialog dialog(s, sound, sounds, nullptr);
  auto* button = dialog.findChild<QPushButton*>(QStringLiteral("onSiteButton"));
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->isEnabled());
  QList<QKeySequence> mnemonics;
  for (auto* b : dialog.findChildren<QPushButton*>()) mnemonics << QKeySequence::mnemonic(b->text());
  // A count of 1 means that the button itself is the sole holder of its accelerator on the screen.
  EXPECT_EQ(mnemonics.count(QKeySequence::mnemonic(button->text())), 1);
  OnSiteDialog list(&dialog, sound);
  s.setOnSiteList(&list);
  // Starting at -1 makes the checks fail if the action never ran, since 0 could be a real row
  // count.
  int rowsShown = -1, rowsFound = -1;
  whenModal([&](QWidget* w) {
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("onSiteList"));
    auto* text = w->findChild<QLineEdit*>(QStringLiteral("onSiteText"));
    rowsShown = table->rowCount();
    // The number is typed without its leading zeros, as 0000000002 would be typed 2, and the list
    // must still narrow to that one ticket.
    QTest::keyClicks(text, QString::fromStdString(tickets[0].substr(tickets[0].find_first_not_of('0'))));
    rowsFound = table->rowCount();
    QTest::keyClick(text, Qt::Key_Return);
  });
  // Queued before the click, because choosing a truck opens the line dialog before click()
  // returns. This step takes a weight and then cancels the line.
  lineDialog.steps.push_back({[](WeighingScreen& w) { w.weigh(1); }, LineDialogEnd::Cancel});
  button->click();
  EXPECT_EQ(rowsShown, 2);
  EXPECT_EQ(rowsFound, 1);
  ASSERT_EQ(lineDialog.seen.size(), 5u);  // two lines saved (each dialog shown again), this one
  EXPECT_EQ(lineDialog.seen.back().cdGross, 30000);
  EXPECT_EQ(s.vars().cTicket, tickets[0]);
  settings.CTWOPASS = "N";
  // The open dialog takes up the changed setting when it is refreshed.
  dialog.refresh();
  EXPECT_FALSE(button->isEnabled());
}

// Weighs a tare of 8400 in the real line dialog, stores it for the plate and cancels the line. The
// vehicle table must keep the tare although no line was added.
TEST_F(WeighingUiTest, TheLineDialogsStoreTareButtonStoresTheTareShownForTheTicketsPlate) {
  settings.CPLATEF = "REMARK1";
  WeighingScreen& s = open();
  newTicket();
  s.press(ImageButton::Edit);
  s.vars().cRemark1 = "70-1234";
  s.PROGETU();
  // Takes the place of the fixture's scripted line dialog, so AddLine now opens a real modal
  // window.
  LineDialog real(nullptr, sound);
  s.setLineDialog(&real);
  reader.readings = {8400.0};
  bool enabled = false;
  QList<QKeySequence> mnemonics;
  whenModal([&](QWidget* w) {
    auto* store = w->findChild<QPushButton*>(QStringLiteral("storeTareButton"));
    ASSERT_TRUE(store);
    enabled = store->isEnabled();
    for (auto* b : w->findChildren<QPushButton*>()) mnemonics << QKeySequence::mnemonic(b->text());
    // The order matters: weighing puts 8400 into the line's tare, storing writes that value to the
    // vehicle, and cancelling then drops the line.
    w->findChild<QPushButton*>(QStringLiteral("weighTareButton"))->click();
    store->click();
    w->findChild<QPushButton*>(QStringLiteral("cancelLineButton"))->click();
  });
  s.press(ImageButton::AddLine);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mnemonics.count(QKeySequence::mnemonic(QString::fromUtf8("เก็บน้ำหนัก&รถเปล่า"))), 1);
  EXPECT_EQ(data::vehicleTare(session.tableContext(), folders.data, "70-1234"), 8400);
  EXPECT_EQ(s.vars().nItem, 0) << "the line was cancelled; the tare stays stored";

  user.cTrustee[2] = ' ';  // without the code tables' right the button is off
  whenModal([&](QWidget* w) {
    enabled = w->findChild<QPushButton*>(QStringLiteral("storeTareButton"))->isEnabled();
    w->findChild<QPushButton*>(QStringLiteral("cancelLineButton"))->click();
  });
  // A new dialog is needed to see the changed right, as the button's state is set when the dialog
  // is built.
  s.press(ImageButton::AddLine);
  EXPECT_FALSE(enabled);
}

}  // namespace
}  // namespace quiln::weighing::testing

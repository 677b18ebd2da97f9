// What only the widgets know: the grid model, the buttons' enabled states from the rights, the
// lookup mode's Enter, double click and close box, and the edit dialog's field rules.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <map>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "core/rights.h"
#include "data/access.h"
#include "data/testing/site.h"
#include "masterdata/code_table.h"
#include "masterdata/ui/code_table_dialog.h"
#include "masterdata/ui/code_table_picker.h"
#include "masterdata/ui/edit_dialog.h"
#include "masterdata/ui/operations.h"
#include "masterdata/ui/user_dialogs.h"
#include "masterdata/ui/code_table_grid.h"
#include "masterdata/user_screen.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "platform/testing/widget_checks.h"
#include "runtime/rdd/workarea.h"

namespace quiln::masterdata {
namespace {

// Qt allows one QApplication per process and needs it before the first widget, so the tests share
// this one and it is not deleted. QApplication keeps a reference to argc and uses argv for its
// whole life, which is why these are static too.
QApplication& app() {
  static int argc = 1;
  static char name[] = "masterdata_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Each test gets a new demo site in a temporary folder, with fakes for messages, clock and sound.
// Fields are initialised in the order they stand: the site needs the folder, tables needs the
// workspace and fakes, and ctx needs tables, sound, user and site. Moving one above what it uses
// would read an object not yet built.
class MasterdataUiTest : public ::testing::Test {
 protected:
  void SetUp() override { app(); }

  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock;
  platform::FakeSound sound;
  // The rights string has 20 positions, one character a right: 9 granted and 11 blank here. Right
  // n stands at index n - 1.
  core::CurrentUser user{"ADMIN ", "Admin", std::string(9, core::kRightGranted) + std::string(11, ' ')};
  data::TableContext tables{ws, ui, clock};
  CodeTableContext ctx{tables, sound, user, site.table, site.data, "", {}};

  // Companies A1, B1 (marked), C1, stored through the screen itself.
  void seed(Member member = Member::Company) {
    // The codes go in as C1, A1, B1, so a test that sees them sorted knows the order came from the
    // index and not from the record numbers. An ASSERT that fails here ends this helper alone, not
    // the test that called it.
    CodeTableScreen s(member, ctx, Mode::Maintenance);
    ASSERT_TRUE(s.open(""));
    for (const char* code : {"C1", "A1", "B1"}) {
      CodeTableScreen::Edit e = s.beginEdit(true);
      e.values[0] = code;
      e.values[1] = std::string("name of ") + code;
      ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
    }
    // The screen still stands on B1, the last code stored, so B1 is the record that gets marked.
    // The answer has to be set before the call, since the fake cannot be asked and answered at the
    // same time.
    ui.answerQuestion(true);
    s.toggleDeletion();
  }
  // Finds a button by its object name. The result is null for an unknown name, and callers use it
  // unchecked, so the names must match those given in the dialog's constructor.
  static QPushButton* button(QWidget& w, const char* name) {
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
  }
};

using platform::testing::expectDistinctAccelerators;

// Walks through each code table with its browse dialog and both forms of its edit dialog, then
// through the dialogs that belong to users alone. The member's title goes into the check as a
// label, so a failure tells which table it came from.
TEST_F(MasterdataUiTest, NoDialogOfTheCodeTablesHasTwoEqualAccelerators) {
  for (Member member : kAllMembers) {
    seed(member);
    CodeTableScreen s(member, ctx, Mode::Maintenance);
    ASSERT_TRUE(s.open(""));
    const std::string name = s.texts().title;
    {
      CodeTableDialog browse(s, QFont(), nullptr);
      EXPECT_EQ(expectDistinctAccelerators(browse, name), 7u) << "choose, top, bottom, search, add, edit, delete";
    }
    for (bool add : {true, false}) {
      EditDialog d(s, add, QFont(), nullptr);
      expectDistinctAccelerators(d, name + (add ? " add" : " edit"));
    }
    // The workspace is shared by the rounds, so this table is closed before the next round's seed
    // opens its own.
    s.close();
  }
  // The users' own dialogs: the edit dialog with its password and rights buttons, the password and
  // rights dialogs.
  ScreenSetup setup{ctx, QFont(), nullptr, {}, {}};
  // USERLIST hands its browse dialog to this function, so the test drives the dialog directly and
  // no window waits for a user.
  setup.run = [&](CodeTableDialog& browse) {
    // The timer must be set before edit is called, because edit blocks in the modal dialog's own
    // event loop. That loop fires the timer, the lambda finds the dialog as the active modal
    // widget, and closing it lets edit return.
    QTimer::singleShot(0, [&] {
      QWidget* d = QApplication::activeModalWidget();
      ASSERT_NE(d, nullptr);
      EXPECT_NE(d->findChild<QPushButton*>(QStringLiteral("passwordButton")), nullptr);
      expectDistinctAccelerators(*d, "users edit");
      d->close();
    });
    browse.edit(false);
  };
  EXPECT_TRUE(USERLIST(setup, "A1", true));
  // The two user dialogs work on the record the screen stands on, so the screen is opened at A1
  // before they are built.
  CodeTableScreen s(Member::Users, ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open("A1"));
  UserRecordDialogs user(s, ctx);
  expectDistinctAccelerators(PasswordDialog(user, QFont()), "password");
  expectDistinctAccelerators(RightsDialog(user, QFont()), "rights");
}

// Opening at "C" puts the record on C1, the last row. The checks then read rows 0 and 1 through
// the model, and the record must still be C1 afterwards: the model shares the screen's work area
// and has to restore its position.
TEST_F(MasterdataUiTest, TheGridModelReadsRowsInIndexOrderWithMarkedRowsRed) {
  seed();
  CodeTableScreen s(Member::Company, ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open("C"));
  CodeTableGrid model(s.area(), {{QStringLiteral("code"), "CODE"}, {QStringLiteral("name"), "NAME"}});
  // The tester exercises the model's basic contract as soon as it is attached and again on its
  // signals. In Warning mode it logs what it finds and does not fail the test by itself.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("A1"));
  EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("name of B1"));
  EXPECT_EQ(model.index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_EQ(model.index(2, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
  EXPECT_EQ(s.area().get("CODE").value().text.substr(0, 2), "C1") << "reading rows leaves the record alone";
  EXPECT_EQ(model.rowOf(s.recno()), 2);
}

// Checks the mapping between rows and records in both directions on a table of 500 rows, with
// jumps between distant rows, so that the model cannot rely on having just read the neighbouring
// row.
TEST_F(MasterdataUiTest, TheGridModelFindsRowsAndTheRowOfARecordFarFromWhatItKnows) {
  CodeTableScreen s(Member::Product, ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open(""));
  constexpr int n = 500;
  for (int i = 0; i < n; ++i) {
    CodeTableScreen::Edit e = s.beginEdit(true);
    char code[8];
    // 37 and 500 have no common factor, so the 500 steps give P000 to P499 once each: i = 1 stores
    // P037 and i = 14 stores P018, since 518 - 500 = 18. In index order, the row number then
    // equals the number in the code.
    std::snprintf(code, sizeof code, "P%03d", (i * 37) % n);  // not in key order
    e.values[0] = code;
    e.values[1] = "x";
    ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  }
  CodeTableGrid model(s.area(), {{QStringLiteral("code"), "CODE"}});
  ASSERT_EQ(model.rowCount(), n);
  // The list mixes both ends, the middle, a step forward (250, 251) and a step back (499, 498).
  for (int r : {n - 1, 0, 250, 251, 130, 499, 498, 3}) {
    char code[8];
    std::snprintf(code, sizeof code, "P%03d", r);
    EXPECT_EQ(model.index(r, 0).data().toString(), QString::fromLatin1(code)) << r;
  }
  for (int target : {377, 0, 499, 200}) {
    char code[8];
    std::snprintf(code, sizeof code, "P%03d", target);
    ASSERT_TRUE(s.area().seek(code).value());
    // A new model has read no rows yet, while the older one has already served many. Both must
    // give the same row for the record.
    CodeTableGrid fresh(s.area(), {{QStringLiteral("code"), "CODE"}});
    EXPECT_EQ(fresh.rowOf(s.recno()), target);
    EXPECT_EQ(model.rowOf(s.recno()), target);
    EXPECT_EQ(s.area().get("CODE").value().text.substr(0, 4), code) << "the area stays on its record";
    // Stepping back one shows that rowOf restored the index position and not just the record: from
    // P377 the step must land on P376, row 376. For target 0 there is no earlier record, so no row
    // is checked.
    ASSERT_TRUE(s.area().skip(-1));
    if (target > 0) {
      EXPECT_EQ(model.rowOf(s.recno()), target - 1) << "and the index with it";
    }
  }
}

// The changing buttons need right 3, and for users right 9 as well. The vehicles and company cases
// show that right 9 is not asked for elsewhere.
TEST_F(MasterdataUiTest, ChangeButtonsFollowRight3AndForUsersRight9) {
  seed();
  struct Case {
    Member member;
    std::string trustee;
    bool enabled;
  };
  // Right 3 is index 2: 2 blanks, the granted mark and 17 blanks make 20. Index 8 below adds right
  // 9.
  const std::string r3 = std::string(2, ' ') + core::kRightGranted + std::string(17, ' ');
  std::string r39 = r3;
  r39[8] = core::kRightGranted;
  for (const Case& c : {Case{Member::Company, r3, true}, Case{Member::Company, std::string(20, ' '), false},
                        Case{Member::Users, r3, false}, Case{Member::Users, r39, true},
                        Case{Member::Vehicles, r3, true}, Case{Member::Vehicles, std::string(20, ' '), false}}) {
    // The context refers to the fixture's user, so the change reaches the next screen. It must
    // come before the dialog is built, because the constructor reads the rights once.
    user.cTrustee = c.trustee;
    CodeTableScreen s(c.member, ctx, Mode::Maintenance);
    ASSERT_TRUE(s.open(""));
    CodeTableDialog d(s, QFont(), nullptr);
    for (const char* b : {"addButton", "editButton", "deleteButton"}) EXPECT_EQ(button(d, b)->isEnabled(), c.enabled) << b;
    // Choosing, searching and moving stay open to a user with no rights at all.
    for (const char* b : {"chooseButton", "searchButton", "topButton", "bottomButton"}) EXPECT_TRUE(button(d, b)->isEnabled()) << b;
    s.close();
  }
}

TEST_F(MasterdataUiTest, TheVehiclesGridShowsTheStoredTareAndItsDate) {
  CodeTableScreen s(Member::Vehicles, ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open(""));
  CodeTableScreen::Edit e = s.beginEdit(true);
  // The values follow the order of the edit fields: code, name, tare, date. The second vehicle
  // leaves tare and date empty to show how blanks are displayed.
  e.values = {"70-1111", "Carrier", "9120.5", "03/02/2024"};
  ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  e = s.beginEdit(true);
  e.values = {"70-2222", "Other", "", ""};
  ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  CodeTableDialog d(s, QFont(), nullptr);
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("ตารางข้อมูลทะเบียนรถและน้ำหนักรถเปล่า"));
  const CodeTableGrid* m = d.model();
  ASSERT_EQ(m->columnCount(), 4);
  EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("น้ำหนักรถเปล่า"));
  EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("70-1111"));
  // The tare typed as 9120.5 comes back with three decimals, as the stored number is formatted.
  EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("9120.500"));
  EXPECT_EQ(m->index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("03/02/2024"));
  EXPECT_EQ(m->index(1, 3).data().toString(), QString()) << "no date: blank, not slashes";
  // The edit dialog's tare and date fields take only what they can hold.
  EditDialog edit(s, false, QFont(), nullptr);
  auto* tare = edit.findChild<QLineEdit*>(QStringLiteral("fieldTARE"));
  auto* date = edit.findChild<QLineEdit*>(QStringLiteral("fieldDATE"));
  ASSERT_NE(tare, nullptr);
  ASSERT_NE(date, nullptr);
  // Ten characters hold a full date such as 03/02/2024.
  EXPECT_EQ(date->maxLength(), 10);
  tare->clear();
  // The keys go in one at a time, so the letter alone is refused and the rest still makes 123.5.
  // The date field below drops its x in the same way.
  QTest::keyClicks(tare, QStringLiteral("12a3.5"));
  EXPECT_EQ(tare->text(), QStringLiteral("123.5"));
  date->clear();
  QTest::keyClicks(date, QStringLiteral("1x/2/2024"));
  EXPECT_EQ(date->text(), QStringLiteral("1/2/2024"));
  s.close();
}

// Runs the picker three times against a table its caller already has open. The choice is returned
// as the position of that table, so the checks read the caller's own work area after each pick.
TEST_F(MasterdataUiTest, PickerLookupModeTakesAMarkedRowOnlyByDoubleClick) {
  seed();
  ASSERT_TRUE(data::OPEN(tables, site.table, "Company", "code", false, "x", "Company"));
  CodeTablePicker picker(ctx, QFont(), nullptr);
  bool accepted = false;
  // The runner stands in for showing the dialog, which exists only during the call. What the test
  // needs afterwards is copied into accepted.
  picker.setRunner([&](CodeTableDialog& d) {
    QSignalSpy spy(&d, &QDialog::accepted);
    EXPECT_EQ(d.screen().area().get("CODE").value().text.substr(0, 2), "B1");
    EXPECT_EQ(d.model()->rowOf(d.screen().recno()), d.grid()->currentIndex().row()) << "the grid shows the record";
    // The mark on B1 blocks Enter and the choose button, each leaving the accepted count at 0. The
    // double click then brings it to 1.
    QTest::keyClick(d.grid(), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0) << "Enter on a marked record";
    EXPECT_EQ(ui.shown().back().title, QString::fromUtf8("ส่วนตารางรหัส"));
    button(d, "chooseButton")->click();
    EXPECT_EQ(spy.count(), 0) << "the choose button on a marked record";
    d.rowDoubleClicked();
    accepted = spy.count() == 1;
  });
  // The blanks around B are ignored, and no code is exactly B, so the list opens on the first code
  // from there on: B1.
  picker.pick(core::CodeKind::Company, " B ");
  EXPECT_TRUE(accepted);
  rdd::WorkArea* company = ws.find("Company");
  ASSERT_NE(company, nullptr) << "the caller's table stays open";
  EXPECT_EQ(company->get("CODE").value().text.substr(0, 2), "B1");
  // The close box: the highlighted record is the choice; Enter chooses an unmarked one.
  picker.setRunner([&](CodeTableDialog& d) {
    // Row 2 is C1. Changing the current row moves the screen's record through followGrid, so the
    // record is already right when the dialog closes.
    d.grid()->setCurrentIndex(d.model()->index(2, 0));
    d.close();
  });
  picker.pick(core::CodeKind::Company, "");
  EXPECT_EQ(company->get("CODE").value().text.substr(0, 2), "C1");
  picker.setRunner([&](CodeTableDialog& d) {
    QSignalSpy spy(&d, &QDialog::accepted);
    QTest::keyClick(d.grid(), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1);
  });
  picker.pick(core::CodeKind::Company, "A1");
  EXPECT_EQ(company->get("CODE").value().text.substr(0, 2), "A1");
}

// The first block drives ok() directly, the second moves between fields with the keyboard, since
// the same rules apply at both points. The last part checks a field that takes digits.
TEST_F(MasterdataUiTest, EditDialogUpperCasesTheCodeAndStaysOpenOnADuplicate) {
  seed();
  CodeTableScreen s(Member::Company, ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open(""));
  {
    EditDialog d(s, true, QFont(), nullptr);
    QLineEdit* code = d.findChild<QLineEdit*>(QStringLiteral("fieldCODE"));
    QLineEdit* name = d.findChild<QLineEdit*>(QStringLiteral("fieldNAME"));
    ASSERT_TRUE(code && name);
    EXPECT_EQ(code->maxLength(), 10);
    QTest::keyClicks(code, QString::fromUtf8("b1"));
    EXPECT_EQ(code->text(), QStringLiteral("B1"));
    // The insert is refused as a whole: one unsuitable character keeps the Thai letters before it
    // out too.
    name->insert(QString::fromUtf8("บริษัท中"));
    EXPECT_EQ(name->text(), QString()) << "a character without a TIS-620 byte is refused";
    name->insert(QString::fromUtf8("บริษัท"));
    EXPECT_EQ(name->text(), QString::fromUtf8("บริษัท"));
    // B1 is marked for deletion but still counts as a duplicate. The result stays Nothing, and the
    // same dialog goes on to take a corrected code.
    d.ok();
    EXPECT_EQ(d.result(), CodeTableScreen::Stored::Nothing);
    EXPECT_EQ(ui.shown().back().text, QString::fromUtf8("รหัสนี้มีในตารางข้อมูลแล้ว !"));
    // With the code now free, the blank name is what stops the second attempt.
    code->setText(QStringLiteral("D1"));
    name->clear();
    d.ok();
    EXPECT_EQ(d.result(), CodeTableScreen::Stored::Nothing) << "a blank name";
    name->setText(QString::fromUtf8("บริษัท"));
    d.ok();
    EXPECT_EQ(d.result(), CodeTableScreen::Stored::Stored);
  }
  EXPECT_EQ(s.area().get("CODE").value().text.substr(0, 2), "D1");
  // Leaving a field runs its check: a duplicate code and a blank name take the focus back.
  {
    EditDialog d(s, true, QFont(), nullptr);
    d.show();
    // Focus moves only within the active window, so without this line the hasFocus checks below
    // would have nothing to go by.
    QApplication::setActiveWindow(&d);
    QLineEdit* code = d.findChild<QLineEdit*>(QStringLiteral("fieldCODE"));
    QLineEdit* name = d.findChild<QLineEdit*>(QStringLiteral("fieldNAME"));
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("a1"));
    // Messages are counted from here: the duplicate code must add exactly one, and the blank name
    // none, so the total is still one more at the end.
    const size_t shown = ui.shown().size();
    QTest::keyClick(code, Qt::Key_Tab);
    // Pending events are run before the focus is checked, so that a focus change still in the
    // queue has taken place.
    QApplication::processEvents();
    EXPECT_EQ(ui.shown().size(), shown + 1) << "CODCHK's warning";
    EXPECT_TRUE(code->hasFocus());
    code->setText(QStringLiteral("E1"));
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(name->hasFocus());
    QTest::keyClick(name, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(name->hasFocus()) << "a blank name cannot be left";
    EXPECT_EQ(ui.shown().size(), shown + 1) << "without a message";
  }
  CodeTableScreen t(Member::Cartype, ctx, Mode::Maintenance);
  ASSERT_TRUE(t.open(""));
  EditDialog qin(t, true, QFont(), nullptr);
  QLineEdit* q = qin.findChild<QLineEdit*>(QStringLiteral("fieldQIN"));
  ASSERT_TRUE(q);
  // The letter is dropped, which leaves the 11 digits 12345678901, and the field keeps the first
  // 10.
  QTest::keyClicks(q, QStringLiteral("12a345678901"));
  EXPECT_EQ(q->text(), QStringLiteral("1234567890"));
}

// Ticks two boxes and then leaves by reject(), the path of Escape and the close box, to show that
// this stores the rights as well.
TEST_F(MasterdataUiTest, RightsDialogStoresItsBoxesHoweverItIsClosed) {
  seed(Member::Users);
  CodeTableScreen s(Member::Users, ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open("A1"));
  std::vector<std::string> menus;
  UserRecordDialogs user(s, ctx, [&](const std::string& t) { menus.push_back(t); });
  {
    RightsDialog d(user, QFont(), nullptr);
    EXPECT_FALSE(d.box(0)->isChecked());
    // Boxes count from 0 and rights from 1, so boxes 0 and 8 are rights 1 and 9.
    d.box(0)->setChecked(true);
    d.box(8)->setChecked(true);
    d.show();
    d.reject();  // Escape or the close box
  }
  const std::string trustee = s.area().get("TRUSTEE").value().text;
  EXPECT_TRUE(core::hasRight(trustee, 1));
  EXPECT_TRUE(core::hasRight(trustee, 9));
  EXPECT_FALSE(core::hasRight(trustee, 2));
  // The callback is for a change to the logged-in user's own rights. A1 is not that user, so the
  // menu is not told.
  EXPECT_TRUE(menus.empty());
}

TEST_F(MasterdataUiTest, TheUsersEditDialogHasPasswordAndRightsButtonsWhenEditing) {
  seed(Member::Users);
  ScreenSetup setup{ctx, QFont(), nullptr, {}, {}};
  int dialogs = 0;
  setup.run = [&](CodeTableDialog& browse) {
    for (bool add : {true, false}) {
      // The timer is queued before edit blocks, and reject() ends the dialog so that the loop can
      // go on to the next form.
      QTimer::singleShot(0, [&, add] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("passwordButton")) != nullptr, !add);
        EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("rightsButton")) != nullptr, !add);
        ++dialogs;
        d->reject();
      });
      browse.edit(add);
    }
  };
  EXPECT_TRUE(USERLIST(setup, "A1", true));
  // The count proves that both lambdas ran and found a dialog. Their own checks could not fail if
  // they were never called.
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(ws.find("Userlist"), nullptr) << "the maintenance screen closes its table";
}

}  // namespace
}  // namespace quiln::masterdata

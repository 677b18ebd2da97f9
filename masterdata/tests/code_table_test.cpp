// The code-table screen's logic on a real site folder, once per member of the description table;
// a second Workspace stands for another workstation.
#include <gtest/gtest.h>

#include <QString>

#include "core/rights.h"
#include "data/access.h"
#include "data/testing/site.h"
#include "masterdata/code_table.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::masterdata {
namespace {

using platform::FakeUi;
using Kind = FakeUi::Kind;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Twenty characters, one per right, with right n at index n - 1: rights 1 to 9 are granted and the
// other eleven are blank.
std::string allRights() { return std::string(9, core::kRightGranted) + std::string(11, ' '); }

// One workstation: its work areas, boxes, sounds and user.
struct Station {
  // The order of these members matters, since they are initialised from top to bottom: tables is
  // built from ws, ui and clock, and ctx keeps references to tables, sound and user. sounds may
  // follow ctx because the lambda touches it only when a sound is played. The lambda holds this,
  // so a Station has to stay where it was built.
  rdd::Workspace ws;
  FakeUi ui;
  platform::FakeClock clock;
  platform::FakeSound sound;
  core::CurrentUser user{"ADMIN ", "Admin", allRights()};
  data::TableContext tables{ws, ui, clock};
  CodeTableContext ctx;
  std::vector<int> sounds;
  explicit Station(const data::SiteFolders& site, std::string captionT = "ผู้รับเหมา")
      : ctx{tables,    sound,    user, site.table, site.data, text::utf8ToTis620(captionT),
            [this](int n) { sounds.push_back(n); }} {}
};

// The parameter is the member, so each TEST_P below runs once for every entry of kAllMembers and
// may rely only on what the members share, such as CODE and NAME as the first two fields.
class CodeTableTest : public ::testing::TestWithParam<Member> {
 protected:
  // Declared in order of need: the folder, the site made in it, then the station working on the
  // site. Destruction runs the other way, so the station is gone before its folder.
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  Station a{site};

  // The screen cannot be copied, hence the pointer. A failed open is reported with EXPECT because
  // the ASSERT macros return without a value and do not compile in a function that returns one.
  std::unique_ptr<CodeTableScreen> openScreen(Station& st, Mode mode = Mode::Maintenance, const std::string& at = "") {
    auto s = std::make_unique<CodeTableScreen>(GetParam(), st.ctx, mode);
    EXPECT_TRUE(s->open(at));
    return s;
  }

  // Takes the dialog's path: beginEdit supplies one value per field, the first two are overwritten
  // and finishEdit stores them. The result is returned so that a test can also expect Nothing or
  // Refused.
  static CodeTableScreen::Stored add(CodeTableScreen& s, const std::string& code, const std::string& name) {
    CodeTableScreen::Edit e = s.beginEdit(true);
    e.values[0] = code;
    e.values[1] = name;
    return s.finishEdit(e, true);
  }

  // Field text comes back padded with blanks, so "B2   " is cut to "B2". For a blank code
  // find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty.
  static std::string code(CodeTableScreen& s) {
    std::string c = s.area().get("CODE").value().text;
    return c.substr(0, c.find_last_not_of(' ') + 1);
  }

  // The answer has to be set first because toggleDeletion asks its question before it returns.
  // This is a toggle: a second call on the same record removes the mark.
  static void mark(CodeTableScreen& s, Station& st) {
    st.ui.answerQuestion(true);
    s.toggleDeletion();
  }
};

TEST_P(CodeTableTest, StoresCodesInUpperCaseAndNothingForABlankCode) {
  auto s = openScreen(a);
  EXPECT_EQ(add(*s, "b2", "Beta"), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(code(*s), "B2");
  EXPECT_EQ(add(*s, "a1", "Alpha"), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(code(*s), "A1") << "the new record is the current one";
  const uint32_t at = s->recno();
  // A blank code ends the dialog without storing: the position and the count of two records stay
  // as they were.
  EXPECT_EQ(add(*s, "   ", "Nobody"), CodeTableScreen::Stored::Nothing);
  EXPECT_EQ(s->recno(), at);
  EXPECT_EQ(s->area().recordCount().value(), 2u);
  // A cancelled edit leaves the record as it was.
  CodeTableScreen::Edit e = s->beginEdit(false);
  // The changed name lives only in the Edit; with ok false finishEdit drops it, and the record
  // still reads Alpha.
  e.values[1] = "Changed";
  EXPECT_EQ(s->finishEdit(e, false), CodeTableScreen::Stored::Nothing);
  EXPECT_EQ(s->area().get("NAME").value().text.substr(0, 5), "Alpha");
  // Neither the blank code nor the cancelled edit brings up a box.
  EXPECT_TRUE(a.ui.shown().empty());
}

TEST_P(CodeTableTest, CodchkPassesTheUnchangedCodeAndRefusesOneOfAMarkedRecord) {
  auto s = openScreen(a);
  add(*s, "OLD", "Old one");
  // The marked record stays in the table, so its code still counts as taken.
  mark(*s, a);
  ASSERT_TRUE(s->currentDeleted());
  add(*s, "KEEP", "Kept");
  CodeTableScreen::Edit e = s->beginEdit(false);
  const uint32_t at = s->recno();
  // Marking has shown a question; clearing it lets the count below cover CODCHK's warning alone.
  a.ui.clear();
  // KEEP is found in the table, but it is the code of the record being edited, so an unchanged
  // code passes without a warning.
  EXPECT_TRUE(s->CODCHK(e.oldCode, e.values[0]));
  // Overwrites the four letters of KEEP and leaves the padding behind them, so the value keeps the
  // field's width.
  e.values[0].replace(0, 4, "OLD ");
  EXPECT_FALSE(s->CODCHK(e.oldCode, e.values[0]));
  EXPECT_EQ(s->recno(), at) << "the check goes back to the record being edited";
  ASSERT_EQ(a.ui.shown().size(), 1u);
  EXPECT_EQ(a.ui.shown()[0].text, q("รหัสนี้มีในตารางข้อมูลแล้ว !"));
  EXPECT_EQ(a.ui.shown()[0].title, q("คำเตือน"));
  EXPECT_EQ(a.sound.tones, (std::vector<platform::FakeSound::Tone>{{900, 1}}));
  e.values[0].replace(0, 4, "NEW ");
  EXPECT_TRUE(s->CODCHK(e.oldCode, e.values[0]));
  // The Edit begun before the refusal is still usable: once its code is free, it stores.
  EXPECT_EQ(s->finishEdit(e, true), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(code(*s), "NEW");
}

TEST_P(CodeTableTest, SearchesCodeAndNameTogetherForwardOnly) {
  auto s = openScreen(a);
  const size_t w = s->fieldWidth("CODE");
  // Fills the code field exactly: 1 + (w - 3) + 2 = w characters. With a width of 5 it would be
  // "BKKEF", and the name follows with no blank between, which gives "BKKEFXYZ truck".
  const std::string longCode = "B" + std::string(w - 3, 'K') + "EF";
  add(*s, "A", "first");
  add(*s, longCode, "XYZ truck");
  add(*s, "C", "a TRUCK too");
  // Adding leaves C as the current record, and a search runs forward only, so it has to start from
  // the top.
  s->top();
  // The blanks around the text are dropped and case is ignored, so this matches the "EFX" where
  // code and name meet.
  a.ui.answerInput(q("  efx  "));  // across the end of the code and the start of the name
  s->search();
  EXPECT_EQ(code(*s), longCode);
  // The current record holds "truck" as well; reaching C shows that the search starts behind the
  // current record.
  a.ui.answerInput(q("truck"));
  s->search();
  EXPECT_EQ(code(*s), "C") << "a further search continues after the found record";
  // Two input boxes and nothing else: a search that finds its text shows no message.
  EXPECT_EQ(a.ui.shown().size(), 2u);
  // From the last record: not found, and it stays there.
  a.ui.answerInput(q("first"));
  s->search();
  EXPECT_EQ(code(*s), "C");
  ASSERT_EQ(a.ui.shown().back().kind, Kind::Warning);
  EXPECT_EQ(a.ui.shown().back().text, QString::fromStdString(s->texts().notFoundText));
  EXPECT_EQ(a.ui.shown().back().title, QString::fromStdString(s->texts().notFoundTitle));
  // Blanks are the empty text, which no record holds; closing the box does nothing.
  s->top();
  a.ui.answerInput(q("   "));
  s->search();
  EXPECT_EQ(code(*s), "A");
  EXPECT_EQ(a.ui.shown().back().text, QString::fromStdString(s->texts().notFoundText));
  // No value stands for the box being closed, unlike the blanks above, which count as an answer.
  a.ui.answerInput(std::nullopt);
  s->search();
  EXPECT_EQ(code(*s), "A");
  // The list was not cleared in this test, so its first entry is still the box of the first
  // search.
  EXPECT_EQ(a.ui.shown()[0].title, QString::fromStdString(s->texts().searchTitle));
  EXPECT_EQ(a.ui.shown()[0].text, q("ค้นหาข้อความ"));
}

TEST_P(CodeTableTest, DeletionToggledTwiceLeavesTheRecordUnmarked) {
  auto s = openScreen(a);
  add(*s, "X", "x");
  mark(*s, a);
  EXPECT_TRUE(s->currentDeleted());
  EXPECT_EQ(a.ui.shown().back().text, QString::fromStdString(s->texts().markQuestion));
  EXPECT_EQ(a.ui.shown().back().byDefault, platform::DefaultButton::No);
  mark(*s, a);
  EXPECT_FALSE(s->currentDeleted());
  EXPECT_EQ(a.ui.shown().back().text, QString::fromStdString(s->texts().unmarkQuestion));
  // Answering No leaves the record unmarked, yet the sound is played here too: the three toggles
  // give three times 8.
  a.ui.answerQuestion(false);
  s->toggleDeletion();
  EXPECT_FALSE(s->currentDeleted());
  EXPECT_EQ(a.sounds, (std::vector<int>{8, 8, 8}));
}

// Buttons and double click differ on a marked record: choose and edit refuse with a warning, each
// under its own title, while the double click closes the screen. On the unmarked N the double
// click means edit.
TEST_P(CodeTableTest, MaintenanceModeMarkedRecordIsNotChosenNorEdited) {
  auto s = openScreen(a);
  add(*s, "M", "marked");
  mark(*s, a);
  a.ui.clear();
  EXPECT_FALSE(s->choose());
  EXPECT_EQ(a.ui.shown().back().text, QString::fromStdString(s->texts().chooseWarning));
  EXPECT_EQ(a.ui.shown().back().title, QString::fromStdString(s->texts().chooseWarningTitle));
  EXPECT_FALSE(s->editAllowed());
  EXPECT_EQ(a.ui.shown().back().text, q("ข้อมูลถูกทำเครื่องหมายลบ"));
  EXPECT_EQ(a.ui.shown().back().title, QString::fromStdString(s->texts().editWarningTitle));
  EXPECT_FALSE(s->enter()) << "Enter chooses only in lookup mode";
  EXPECT_EQ(s->doubleClick(), CodeTableScreen::DoubleClick::Close);
  // The new record becomes the current one, so the checks below see an unmarked record.
  add(*s, "N", "normal");
  EXPECT_TRUE(s->choose());
  EXPECT_EQ(s->doubleClick(), CodeTableScreen::DoubleClick::Edit);
}

TEST_P(CodeTableTest, LookupModeChoosesAMarkedRecordOnlyByDoubleClick) {
  {
    // This screen lives in a block of its own so that it is gone before the caller opens the same
    // table. B1 is added last and is therefore the record that gets marked.
    auto s = openScreen(a);
    add(*s, "A1", "one");
    add(*s, "B1", "two");
    mark(*s, a);
  }
  // The caller's table, open under its alias.
  const std::string table = describe(GetParam(), "").table;
  // Vehicles is kept in the data folder, the others in the table folder.
  const std::string& folder = describe(GetParam(), "").ownTable ? site.data : site.table;
  ASSERT_TRUE(data::OPEN(a.tables, folder, table, "code", false, "x", table));
  // Selects an area other than the table's, so that close() has something to restore.
  ASSERT_TRUE(a.ws.select(7));
  a.ui.clear();
  // A marked record is still found by the beginning of its code.
  auto s = openScreen(a, Mode::Lookup, "B");
  EXPECT_EQ(code(*s), "B1");
  EXPECT_FALSE(s->enter());
  EXPECT_EQ(a.ui.shown().back().title, q("ส่วนตารางรหัส"));
  EXPECT_FALSE(s->choose());
  EXPECT_EQ(s->doubleClick(), CodeTableScreen::DoubleClick::Close);
  s->close();
  ASSERT_NE(a.ws.find(s->texts().table), nullptr) << "the caller's table stays open";
  EXPECT_EQ(a.ws.find(s->texts().table)->recno(), 2u) << "where the screen left it";
  EXPECT_EQ(a.ws.currentNumber(), 7) << "and the caller's area selected again";
  // Opening again under the alias works only because close() left the caller's table open.
  auto t = openScreen(a, Mode::Lookup, "Z");
  EXPECT_EQ(code(*t), "A1") << "no code begins with Z: the first record";
  EXPECT_TRUE(t->enter());
}

TEST_P(CodeTableTest, WithoutRight3NothingChanges) {
  // Starts with right 1 alone; index 2 below is right 3.
  a.user.cTrustee = std::string(20, ' ');
  a.user.cTrustee[0] = core::kRightGranted;
  auto s = openScreen(a);
  EXPECT_FALSE(s->canChange());
  a.user.cTrustee[2] = core::kRightGranted;
  // Users needs right 9 as well, which is not granted here, so for that member this line accepts
  // either answer.
  EXPECT_TRUE(s->canChange() || GetParam() == Member::Users);
  add(*s, "A", "a");
  // The right is withdrawn while the screen is open and counts at once, because the context refers
  // to the station's user and holds no copy.
  a.user.cTrustee[2] = ' ';
  EXPECT_EQ(s->doubleClick(), CodeTableScreen::DoubleClick::Nothing);
}

TEST_P(CodeTableTest, TwoStationsAddingTheSameCodeStoreItOnce) {
  Station b{site};
  auto sa = openScreen(a);
  auto sb = openScreen(b);
  // Both edits begin before either station stores, so neither can know of the other's code.
  CodeTableScreen::Edit ea = sa->beginEdit(true), eb = sb->beginEdit(true);
  ea.values[0] = eb.values[0] = "SAME";
  ea.values[1] = "from a";
  eb.values[1] = "from b";
  // Both leave the code field before either stores.
  EXPECT_TRUE(sa->CODCHK(ea.oldCode, ea.values[0]));
  // Passing here promises nothing for later; finishEdit checks again when it stores, and that
  // check refuses the second station.
  EXPECT_TRUE(sb->CODCHK(eb.oldCode, eb.values[0]));
  EXPECT_EQ(sa->finishEdit(ea, true), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(sb->finishEdit(eb, true), CodeTableScreen::Stored::Refused);
  EXPECT_EQ(b.ui.shown().back().text, q("รหัสนี้มีในตารางข้อมูลแล้ว !"));
  EXPECT_EQ(sb->area().recordCount().value(), 1u);
  // Changing a code to one stored meanwhile is refused the same way.
  add(*sb, "OTHER", "b's");
  CodeTableScreen::Edit e = sb->beginEdit(false);
  add(*sa, "LATE", "a's");
  // Five characters replace the five of OTHER, so the blank after LATE keeps the width. Station a
  // stored LATE after this edit began.
  e.values[0].replace(0, 5, "LATE ");
  EXPECT_EQ(sb->finishEdit(e, true), CodeTableScreen::Stored::Refused);
  EXPECT_EQ(code(*sb), "OTHER");
}

TEST_P(CodeTableTest, OpenFailureShowsOpensMessageWithTheDisplayName) {
  data::testing::TempFolder empty;
  // The folders are copied into the context as strings, so the temporary SiteFolders may end with
  // this statement. The added slash is needed because a file name is appended directly to the
  // folder.
  Station c{data::SiteFolders{empty.path() + "/", empty.path() + "/", {}, {}}};
  CodeTableScreen s(GetParam(), c.ctx, Mode::Maintenance);
  if (s.texts().ownTable) {  // the site's own table is made when missing
    EXPECT_TRUE(s.open(""));
    EXPECT_TRUE(c.ui.shown().empty());
    EXPECT_EQ(s.area().recordCount().value(), 0u);
    return;
  }
  EXPECT_FALSE(s.open(""));
  ASSERT_EQ(c.ui.shown().size(), 1u);
  EXPECT_EQ(c.ui.shown()[0].text, q("ไม่พบแฟ้ม ") + QString::fromStdString(s.texts().displayName));
}

// The table name ends each test's name, as in .../Userlist. It suits that purpose because the
// names are distinct and made of letters only, as the test framework requires.
INSTANTIATE_TEST_SUITE_P(Members, CodeTableTest, ::testing::ValuesIn(kAllMembers),
                         [](const auto& param) { return describe(param.param, "").table; });

TEST(Members, DescriptionTableNamesEachMembersTableAndOperations) {
  struct Row {
    Member m;
    const char* table;
    const char* op;
    bool lookup;
    size_t fields;
  };
  for (const Row& r : {Row{Member::Company, "Company", "COMPANY", true, 7}, Row{Member::Product, "Product", "PRODUCT", true, 2},
                       Row{Member::Cartype, "Cartype", "CARTYPE", true, 3}, Row{Member::Subcon, "Subcon", "SUBCON", true, 4},
                       Row{Member::RepList, "RepList", "REPLIST", false, 2},
                       Row{Member::Users, "Userlist", "USERLIST", false, 2},
                       Row{Member::Vehicles, "Vehicle", "VEHICLE", false, 4}}) {
    MemberTexts t = describe(r.m, "T");
    EXPECT_EQ(t.table, r.table);
    EXPECT_EQ(t.operation, r.op);
    EXPECT_EQ(t.lookup, r.lookup);
    // ASSERT rather than EXPECT, since the lines below index the first two fields and must not run
    // on a shorter list.
    ASSERT_EQ(t.fields.size(), r.fields) << r.table;
    EXPECT_EQ(t.fields[0].field, "CODE");
    EXPECT_EQ(t.fields[0].picture, "@!");
    EXPECT_EQ(t.fields[1].rule, EditField::Rule::NotBlank);
  }
  EXPECT_EQ(describe(Member::Cartype, "").fields[2].picture, "9999999999");
  EXPECT_TRUE(describe(Member::Users, "").needsRight9);
}

TEST(Members, TheThirdTablesTextsFollowTheCaptionAtEachOpening) {
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  Station st{site, "ผู้รับเหมา"};
  {
    CodeTableScreen s(Member::Subcon, st.ctx, Mode::Maintenance);
    // The title is right before open() is called: the texts are put together when the screen is
    // constructed, so a new caption reaches the next screen built.
    EXPECT_EQ(s.texts().title, "ตารางข้อมูลรหัสผู้รับเหมา");
  }
  st.ctx.captionT = text::utf8ToTis620("ขนส่ง");
  CodeTableScreen s(Member::Subcon, st.ctx, Mode::Maintenance);
  EXPECT_EQ(s.texts().title, "ตารางข้อมูลรหัสขนส่ง");
  EXPECT_EQ(s.texts().codeHeading, "รหัสขนส่ง");
  EXPECT_EQ(s.texts().fields[1].label, "&ชื่อขนส่ง");
  EXPECT_EQ(s.texts().displayName, "รหัสขนส่ง");
}

TEST(FieldInput, RefusesWhatTheFieldCannotHold) {
  // The result is padded with blanks to the full width: three letters and two blanks make 5.
  EXPECT_EQ(fieldBytes(q("ab1"), 5, true), "AB1  ");
  // A Thai letter takes one byte in TIS-620, so ก fills one place of two. The blank also ends the
  // hex escape in the literal.
  EXPECT_EQ(fieldBytes(q("ก"), 2, false), std::string("\xA1 "));
  EXPECT_EQ(fieldBytes(q("中"), 5, false), std::nullopt) << "no TIS-620 byte";
  EXPECT_EQ(fieldBytes(q("abcdef"), 5, false), std::nullopt) << "longer than the field";
}

// The fields other than text: numbers and dates, typed and shown back.
class FieldKinds : public ::testing::Test {
 protected:
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  Station st{site};
};

TEST_F(FieldKinds, CartypeQinStoresUpToTenDigitsAsANumber) {
  CodeTableScreen s(Member::Cartype, st.ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open(""));
  CodeTableScreen::Edit e = s.beginEdit(true);
  // Replaces the whole list, so it needs one value per field in the order of describe: CODE, NAME,
  // QIN.
  e.values = {"IN", "Inbound", "1234567890"};
  ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(s.area().get("QIN").value().number, 1234567890.0);
  EXPECT_EQ(s.beginEdit(false).values[2], "1234567890");
}

TEST_F(FieldKinds, VehiclesKeepTheTareWithItsDecimalsAndTheDateTyped) {
  CodeTableScreen s(Member::Vehicles, st.ctx, Mode::Maintenance);
  ASSERT_TRUE(s.open(""));
  EXPECT_EQ(s.area().path(), site.data + "Vehicle.DBF") << "in the data folder";
  CodeTableScreen::Edit e = s.beginEdit(true);
  // Empty text, not a zero, is what the dialog shows for a number when adding.
  EXPECT_EQ(e.values[2], "") << "a new vehicle starts with no tare";
  EXPECT_EQ(e.values[3], "");
  EXPECT_EQ(s.fieldWidth("DATE"), 10u) << "room for dd/mm/yyyy";
  // The tare is typed with one decimal and comes back below as "5230.500", with the three decimals
  // of its picture.
  e.values = {"ab-1234", "Carrier", "5230.5", "17/05/2024"};
  ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(s.area().get("TARE").value().number, 5230.5);
  EXPECT_EQ(s.area().get("DATE").value().date, text::fromYmd(2024, 5, 17));
  const CodeTableScreen::Edit again = s.beginEdit(false);
  EXPECT_EQ(again.values[0].substr(0, 8), "AB-1234 ");
  EXPECT_EQ(again.values[2], "5230.500");
  EXPECT_EQ(again.values[3], "17/05/2024");
  // A blank date stores none; a date that is no date is refused by the field's check.
  e = s.beginEdit(false);
  // Ten blanks, the full width of the date field, stand for no date.
  e.values[3] = "          ";
  ASSERT_EQ(s.finishEdit(e, true), CodeTableScreen::Stored::Stored);
  EXPECT_EQ(s.area().get("DATE").value().date, text::kEmptyDate);
  // A day, month and year without leading zeros, and a year of two digits, also pass.
  for (const char* typed : {"", "01/01/2024", "1/2/24"}) EXPECT_TRUE(CodeTableScreen::dateAcceptable(typed)) << typed;
  // February has no 31st, there is no month 13, and "99" lacks month and year.
  for (const char* typed : {"31/02/2024", "13/13/2024", "99"})
    EXPECT_FALSE(CodeTableScreen::dateAcceptable(typed)) << typed;
}

}  // namespace
}  // namespace quiln::masterdata

// The settings dialog's logic: pictures and rules, the store at closing, and the ticket counter.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "maintenance/settings_editor.h"
#include "maintenance/tests/archive_fixture.h"
#include "platform/fakes/memory_profile.h"

namespace quiln::maintenance {
namespace {

// The INI file lives in memory while the ticket counter sits in the real consec table. The editor
// uses the workspace ws, and other plays a second workstation.
class SettingsEditorTest : public testing::ArchiveTest {
 protected:
  platform::MemoryProfile profile;
  core::Settings settings;
  // Declared after settings and profile, which it is handed here. The last argument records the
  // number of each sound asked for.
  SettingsEditor editor{settings, profile, tables, site.table, [this](int n) { sounds.push_back(n); }};

  // The INI file is empty, so the settings hold what readSettings makes of missing keys. The
  // counter gets a known value for the tests to compare with.
  void SetUp() override {
    profile.files["/site/QUILN.INI"] = "";
    core::readSettings(settings, std::string_view("/site/QUILN.INI"), profile);
    setCounter("0000000041");
  }
  // Leaves consec open on its first record. The caller has to close the area, or the editor would
  // find the table in use.
  rdd::WorkArea& consec(rdd::Workspace& w) {
    rdd::WorkArea& a = w.area(5);
    EXPECT_TRUE(a.use(data::tablePath(site, *data::findTable("consec"))));
    EXPECT_TRUE(a.goTo(1));
    return a;
  }
  // Reads through the second workspace, so it sees what has reached the table and not what the
  // editor holds. The text keeps its full width: an emptied counter comes back as ten spaces.
  std::string counter() {
    rdd::WorkArea& a = consec(other);
    std::string c = a.get(0).text;
    EXPECT_TRUE(a.close());
    return c;
  }
  // The record is locked before the write because the table is open for sharing.
  void setCounter(const std::string& c) {
    rdd::WorkArea& a = consec(other);
    ASSERT_TRUE(a.lockRecord());
    ASSERT_TRUE(a.put("CODE", dbf::Value::character(c)));
    ASSERT_TRUE(a.close());
  }
  std::string ini(const char* section, const char* key) {
    return profile.get("/site/QUILN.INI", section, key).value_or("<none>");
  }
};

TEST(SettingsPictures, UpperCaseDigitsAndTemplates) {
  struct Case {
    const char* picture;
    int width;
    const char* typed;
    // No value means that the typed text is refused as a whole; it is not cut down to the part
    // that fits.
    std::optional<std::string> result;
  } cases[] = {
      {"!", 1, "y", "Y"},
      {"@!", 60, "c:\\quiln\\", "C:\\QUILN\\"},
      {"9999999999", 10, "0000000042", "0000000042"},
      {"9999999999", 10, "", ""},
      {"9999999999", 10, "12a", std::nullopt},
      {"99999,!,9,9,999,999,999", 23, "09600,e,7,1,002,005,005", "09600,E,7,1,002,005,005"},
      {"99999,!,9,9,999,999,999", 23, "09600;E", std::nullopt},
      {"", 30, "Document", "Document"},
  };
  // In the port template the "!" turns e into E, while "09600;E" fails because a semicolon stands
  // where the template has a comma. An empty text passes the digit picture, but "12a" does not.
  for (const Case& c : cases)
    EXPECT_EQ(SettingsEditor::applyPicture(c.picture, c.width, c.typed), c.result) << c.picture << " " << c.typed;
}

TEST(SettingsRules, MethodAndSwitchesReadByTheirBeginning) {
  EXPECT_FALSE(SettingsEditor::valid("CMETHOD", "3"));
  EXPECT_TRUE(SettingsEditor::valid("CMETHOD", "2"));
  // The rule itself does not fold case. A small y typed in the dialog passes only because setValue
  // applies the picture first and makes it Y.
  EXPECT_FALSE(SettingsEditor::valid("CSOUND", "y"));
  EXPECT_TRUE(SettingsEditor::valid("CSOUND", "Y"));
  EXPECT_TRUE(SettingsEditor::valid("CSOUND", "Yes"));  // as start-up reads the file's switch
  EXPECT_TRUE(SettingsEditor::valid("CAUDITR", "No"));
  // A single space counts as empty here. A switch needs an answer, whereas a caption such as
  // CTABLE may be left blank.
  EXPECT_FALSE(SettingsEditor::valid("CPRINTER", " "));
  EXPECT_FALSE(SettingsEditor::valid("CPRINTER", ""));
  EXPECT_TRUE(SettingsEditor::valid("CTABLE", ""));
}

TEST(SettingsTyping, TemplateFieldsAreTypedOverFreeTextIsInserted) {
  const SettingsField port{"Port#&1", "CCPORT1", "99999,!,9,9,999,999,999", 23};
  const SettingsField method{"", "CMETHOD", "9", 1};
  const SettingsField io{"", "CIOADDR", "99999", 5};
  const SettingsField folder{"", "CDRV1", "@!", 60};
  const SettingsField caption{"", "CTABLE", "", 30};
  const std::string portText = "09600,E,7,1,002,005,005";
  struct Case {
    // A reference, so the fields above must outlive the table of cases.
    const SettingsField& field;
    std::string text;
    size_t cursor;
    // The position of the character to be replaced, or no value when the typed character is to be
    // inserted.
    std::optional<size_t> at;
  } cases[] = {
      {port, portText, 0, 0},        {port, portText, 5, 6},     // the comma is stepped over
      {port, portText, 23, 22},      {method, "1", 0, 0},        {method, "1", 1, 0},  // full: the last one
      {io, "888", 1, 1},             {io, "888", 3, std::nullopt},                     // room left at the end
      {folder, "/SRV/", 2, std::nullopt}, {caption, "Group", 5, std::nullopt},
  };
  // In the port text the comma is at 5, so a cursor there moves on to 6; a cursor at 23, behind
  // the last character, falls back to 22. "888" fills three of five places, so at 3 there is room
  // to insert.
  for (const Case& c : cases)
    EXPECT_EQ(SettingsEditor::overtypePosition(c.field, c.text, c.cursor), c.at) << c.field.variable << " " << c.cursor;
}

TEST_F(SettingsEditorTest, OpeningReadsTheCounterAndLeavesTheValuesUnpadded) {
  // Set before open, which is when the editor takes over the values.
  settings.CRMK1 = "Plate";
  ASSERT_TRUE(editor.open());
  EXPECT_EQ(editor.value("COUNTER"), "0000000041");
  EXPECT_EQ(editor.value("CRMK1"), "Plate");
  EXPECT_EQ(editor.value("CDRV1"), settings.CDRV1);
  EXPECT_NE(settings.CDRV1.back(), ' ');
  EXPECT_EQ(sounds, std::vector<int>{7});
  // Area 1 is free again, so other workstations can go on issuing ticket numbers while the dialog
  // stands open.
  EXPECT_EQ(ws.lowestFree(), 1);  // consec is not held while the dialog is open
}

TEST_F(SettingsEditorTest, ConsecHeldElsewhereAtOpeningShowsDeadLockAndNoDialog) {
  rdd::OpenOptions x;
  x.exclusive = true;
  ASSERT_TRUE(other.area(1).use(data::tablePath(site, *data::findTable("consec")), {}, x));
  EXPECT_FALSE(editor.open());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Variable dead lock !"));
  EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Access file error"));
  // Sound 7 belongs to a successful opening and is not heard when the dialog is refused.
  EXPECT_TRUE(sounds.empty());
}

TEST_F(SettingsEditorTest, ClosingStoresTheEditedSettingsTrimmed) {
  ASSERT_TRUE(editor.open());
  // setValue returns the text as the picture leaves it, which is what the field then shows.
  EXPECT_EQ(editor.setValue("CSOUND", "y"), "Y");
  editor.setValue("CRMK1", "  Plate no. ");
  editor.setValue("CDRV3", "/srv/backup/");
  editor.setValue("CCPORT1", "19200,n,8,1,002,005,005");
  editor.setValue("CHLINE", "changed");  // shown only
  ASSERT_TRUE(editor.close());
  EXPECT_EQ(settings.CRMK1, "Plate no.");
  // Blanks at both ends are dropped at closing, the one inside the caption stays.
  EXPECT_EQ(ini("Assign", "Remark#1"), "Plate no.");
  EXPECT_EQ(ini("Path", "BackUp"), "/SRV/BACKUP/");
  EXPECT_EQ(ini("Misc", "Sound"), "Y");
  EXPECT_EQ(ini("Comm", "Port#1"), "19200,N,8,1,002,005,005");
  EXPECT_NE(settings.CHLINE, "changed");
  EXPECT_EQ(counter(), "0000000041");
}

TEST_F(SettingsEditorTest, AnUnchangedCounterNeverSetsBackNumbersIssuedMeanwhile) {
  ASSERT_TRUE(editor.open());
  setCounter("0000000050");  // another workstation saved nine tickets
  // Held elsewhere at closing: not needed, so no message either.
  rdd::OpenOptions x;
  x.exclusive = true;
  ASSERT_TRUE(other.area(1).use(data::tablePath(site, *data::findTable("consec")), {}, x));
  EXPECT_TRUE(editor.close());
  // Has to come before counter(), which opens consec again and would meet the exclusive hold.
  ASSERT_TRUE(other.closeAll());
  EXPECT_TRUE(ui.shown().empty());
  // Writing back the 41 read at opening would issue nine numbers a second time.
  EXPECT_EQ(counter(), "0000000050");
}

TEST_F(SettingsEditorTest, ACounterEmptiedOrChangedIsWrittenUnderTheExclusiveOpen) {
  ASSERT_TRUE(editor.open());
  editor.setValue("COUNTER", "");
  ASSERT_TRUE(editor.close());
  // Emptying the field counts as a change, so the blank is written and fills the ten places of the
  // record.
  EXPECT_EQ(counter(), std::string(10, ' '));

  // Opened anew so that the blank counter becomes the value a change is measured against.
  ASSERT_TRUE(editor.open());
  editor.setValue("COUNTER", "0000000100");
  rdd::OpenOptions x;
  x.exclusive = true;
  ASSERT_TRUE(other.area(1).use(data::tablePath(site, *data::findTable("consec")), {}, x));
  // A changed counter needs consec exclusively, so closing fails here, unlike with an unchanged
  // one.
  EXPECT_FALSE(editor.close());
  ASSERT_TRUE(other.closeAll());
  EXPECT_EQ(ui.shown().back().text, QStringLiteral("Variable dead lock !"));
  EXPECT_EQ(counter(), std::string(10, ' '));
  EXPECT_EQ(ini("Misc", "Method"), "1");  // the settings were written all the same
}

}  // namespace
}  // namespace quiln::maintenance

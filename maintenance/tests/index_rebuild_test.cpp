// The index rebuild's table list, boxes and per-table outcomes, and the date setting.
#include <filesystem>

#include "maintenance/date_setting.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/tests/archive_fixture.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_system_clock.h"
#include "runtime/ntx/ntx.h"
#include "runtime/os/path.h"

namespace quiln::maintenance {
namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Works on the fixture's real tables, while the callback and the fake sound record what the user
// would have seen and heard. Each test can so check the announcements as well as the files.
class IndexRebuildTest : public testing::ArchiveTest {
 protected:
  platform::FakeSound sound;
  std::vector<QString> labels;
  // Stands after sound and labels because members are constructed in order of declaration, and the
  // rebuild is given both here.
  IndexRebuild rebuild{hk, sound, [this](const QString& s) { labels.push_back(s); }};

  // Gives the modification time of the table's index file, not of the table itself. The catalogue
  // lookup is dereferenced unchecked, so the name must be one the catalogue knows.
  std::filesystem::file_time_type stamp(const char* table) {
    return std::filesystem::last_write_time(data::indexPath(site, *data::findTable(table)));
  }
  // Boxes count from 1 as on the dialog, the array from 0: only(1) sets b[0]. The index is not
  // checked, so box must lie between 1 and 7.
  static std::array<bool, 7> only(int box) {
    std::array<bool, 7> b{};
    b[static_cast<size_t>(box - 1)] = true;
    return b;
  }
};

TEST_F(IndexRebuildTest, BoxOneTakesTheReportTableAlongAndNothingElse) {
  EXPECT_EQ(rebuild.FGINDEX2(only(1)), 2);
  EXPECT_EQ(labels, (std::vector<QString>{u("แฟ้ม COMPANY"), u("แฟ้ม REPLIST")}));
  EXPECT_EQ(sound.tones.size(), 2u);
  EXPECT_EQ(sound.tones[0].hz, 800);
}

TEST_F(IndexRebuildTest, AllBoxesUncheckedTouchNothingAndSoundNothing) {
  const auto before = stamp("Company");
  EXPECT_EQ(rebuild.FGINDEX2({}), 0);
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(sound.tones.empty());
  EXPECT_TRUE(ui.shown().empty());
  // An equal time stamp shows that the index was not written again, which the count of 0 alone
  // would not prove.
  EXPECT_EQ(stamp("Company"), before);
}

TEST_F(IndexRebuildTest, AMarkedTicketAndItsLinesGoForGoodAndEachIndexHoldsItsKey) {
  // The second ticket is marked as deleted and has two lines, the first has one. Of three lines
  // one must be left after the rebuild.
  add({{"0000000001", d(1)}, {"0000000002", d(2), "08:00:00", true, 2}});
  std::array<bool, 7> all;
  all.fill(true);
  // Seven boxes give nine tables, since a box can bring more than one: box one alone counts as
  // two.
  EXPECT_EQ(rebuild.FGINDEX2(all), 9);
  EXPECT_EQ(tickets(), (std::vector<std::string>{"0000000001 1 ADM"}));
  EXPECT_EQ(lineCount(), 1u);
  for (const RebuildTable& t : rebuildTables()) {
    const std::string folder = hk.folders.of(t.folder);
    const std::string path = os::locate(folder + t.index + ".NTX");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    auto ix = ntx::Index::open(os::localFileSystem(), path, os::ShareMode::Shared, true);
    ASSERT_TRUE(ix) << path;
    // An index built on another key would still exist and open, so its stored expression is
    // compared with the catalogue's key.
    EXPECT_EQ((*ix)->info().expression, t.key);
  }
}

TEST_F(IndexRebuildTest, AMissingTableOrOneInUseIsReportedAndTheRunGoesOn) {
  std::filesystem::remove(data::tablePath(site, *data::findTable("Product")));
  // The second workspace plays another workstation. Its open table is enough for the rebuild to
  // report CARTYPE as in use.
  ASSERT_TRUE(other.area(1).use(data::tablePath(site, *data::findTable("Cartype"))));
  std::array<bool, 7> boxes{true, true, true, true};
  EXPECT_EQ(rebuild.FGINDEX2(boxes), 3);  // company, subcon, replist
  ASSERT_TRUE(other.closeAll());
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].kind, platform::FakeUi::Kind::Warning);
  EXPECT_EQ(ui.shown()[0].text, u("ไม่พบแฟ้มPRODUCT"));
  EXPECT_EQ(ui.shown()[1].text, u("CARTYPEถูกใช้งานอยู่"));
  EXPECT_EQ(ui.shown()[1].title, u("ส่วนบำรุงรักษาแฟ้มข้อมูล"));
  // One tone for each table tried: three rebuilt and two reported make five.
  EXPECT_EQ(sound.tones.size(), 5u);
}

TEST(RebuildBoxes, BoxFourNamesTheThirdTable) {
  auto captions = rebuildBoxCaptions("Mine");
  ASSERT_EQ(captions.size(), 7u);
  EXPECT_EQ(captions[3], u("ตารางรหัส&Mine"));
}

TEST(DateSetting, ThePickedDayIsSetACancelledPickChangesNothingAndARefusalIsReported) {
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 5, 20), {9, 0, 0, 0}};
  platform::FakeSystemClock system;
  ui.answerDate(text::fromYmd(2024, 6, 1));
  EXPECT_TRUE(DTSET(ui, clock, system));
  EXPECT_EQ(ui.lastDateInitial, text::fromYmd(2024, 5, 20));
  EXPECT_EQ(system.dates, (std::vector<text::Date>{text::fromYmd(2024, 6, 1)}));

  system.succeeds = false;
  system.reason = "the program lacks the right to set the clock (CAP_SYS_TIME)";
  ui.answerDate(std::nullopt);  // closed without choosing: the clock is not asked, nothing is said
  EXPECT_FALSE(DTSET(ui, clock, system));
  // The date dialog is still the last thing shown, so no warning followed the cancelled pick
  // although the system clock would have refused.
  EXPECT_EQ(ui.shown().back().kind, platform::FakeUi::Kind::Date);
  ui.answerDate(text::fromYmd(2024, 6, 1));
  EXPECT_FALSE(DTSET(ui, clock, system));
  ASSERT_EQ(ui.shown().back().kind, platform::FakeUi::Kind::Warning);
  EXPECT_TRUE(ui.shown().back().text.contains(u("ไม่สามารถตั้งวันที่")));
  // The reason given by the system clock must reach the user inside the translated warning.
  EXPECT_TRUE(ui.shown().back().text.contains(QStringLiteral("CAP_SYS_TIME")));
}

}  // namespace
}  // namespace quiln::maintenance

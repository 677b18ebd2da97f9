// The audit screen's search, export and purge on a real Audit table in a temporary site.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "audit/screen/audit_screen.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::audit {
namespace {

using platform::FakeUi;
QString u(const char* s) { return QString::fromUtf8(s); }
std::string tis(const char* utf8) { return text::utf8ToTis620(utf8); }

struct Entry {
  text::Date date;
  const char* time;
  const char* ticket;
  const char* staff;
  std::string descrip, oldData, newData;
};

class AuditScreenTest : public ::testing::Test {
 protected:
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  rdd::Workspace ws, other;
  FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 5, 20), {9, 0, 0, 0}};
  data::TableContext tables{ws, ui, clock};
  AuditScreen screen{tables, site.data, site.backup};

  static text::Date d(int day) { return text::fromYmd(2024, 5, day); }

  void add(const std::vector<Entry>& entries) {
    rdd::WorkArea& a = other.area(1);
    ASSERT_TRUE(a.use(data::tablePath(site, *data::findTable("Audit"))));
    ASSERT_TRUE(a.openIndex(data::indexPath(site, *data::findTable("Audit"))));
    for (const Entry& e : entries) {
      ASSERT_TRUE(a.append());
      ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(e.date)));
      ASSERT_TRUE(a.put("TIME", dbf::Value::character(e.time)));
      ASSERT_TRUE(a.put("TICKET", dbf::Value::character(e.ticket)));
      ASSERT_TRUE(a.put("STAFF", dbf::Value::character(e.staff)));
      ASSERT_TRUE(a.put("DESCRIP", dbf::Value::character(e.descrip)));
      ASSERT_TRUE(a.put("OLDDATA", dbf::Value::character(e.oldData)));
      ASSERT_TRUE(a.put("NEWDATA", dbf::Value::character(e.newData)));
      ASSERT_TRUE(a.unlockAll());
    }
    ASSERT_TRUE(other.closeAll());
  }

  void addThree() {
    add({{d(1), "08:00:00", "0000000001", "ADM", tis("รหัสบริษัท"), "C001", "C002"},
         {d(2), "09:15:00", "0000000042", "som", "remark", "abc", "xyz"},
         {d(3), "10:00:00", "0000000007", "ADM", "remark", "old", "new"}});
  }

  std::string ticket() { return screen.area().get(screen.area().fieldIndex("TICKET")).text; }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t count() {
    size_t n = 0;
    for (screen.top(); !screen.area().eof(); (void)screen.area().skip(1)) ++n;
    screen.top();
    return n;
  }
};

TEST_F(AuditScreenTest, SearchFindsAcrossFieldsWithoutRegardToCase) {
  addThree();
  ASSERT_TRUE(screen.open());
  struct Case {
    const char* text;
    const char* from;  // the ticket the search starts on
    const char* found;
  } cases[] = {
      {"  SOM ", "0000000001", "0000000042"},  // lower case in the table, blanks around the text
      {"xyz", "0000000001", "0000000042"},
      {"15:000000000042", "0000000001", "0000000042"},  // the end of TIME and the start of TICKET
      {"03/05/2024", "0000000001", "0000000007"},        // the date as shown
      {"remark", "0000000042", "0000000007"},            // again: continues after the found record
  };
  for (const Case& c : cases) {
    screen.top();
    while (ticket() != c.from) ASSERT_TRUE(screen.area().skip(1));
    EXPECT_TRUE(screen.find(c.text)) << c.text;
    EXPECT_EQ(ticket(), c.found) << c.text;
  }
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(AuditScreenTest, SearchWithNoFurtherMatchSaysSoAndStaysWhereItStarted) {
  addThree();
  ASSERT_TRUE(screen.open());
  ASSERT_TRUE(screen.area().skip(1));
  EXPECT_FALSE(screen.find("C001"));  // only before the current record
  EXPECT_EQ(ticket(), "0000000042");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, u("ไม่พบข้อมูลตามที่ระบุ !"));
  EXPECT_EQ(ui.shown()[0].title, u("  ส่วนการค้นหาข้อมูลการแก้ไข"));
  ui.clear();
  EXPECT_FALSE(screen.find("   "));
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(ticket(), "0000000042");
}

// The delimited format byte for byte: Thai bytes as stored, trailing blanks cut, a double quote left
// as it is, an empty date as an empty field, CR LF, byte 26 at the end; date order, then time.
TEST_F(AuditScreenTest, ExportGolden) {
  add({{d(2), "09:00:00", "0000000002", "", tis("น้ำหนักรวม"), "  1,000.500", "say \"hi\""},
       {text::kEmptyDate, "07:00:00", "0000000001", "AB", "x", "", ""},
       {d(1), "08:00:00", "0000000003", "ADM", tis("หมายเหตุ 1"), tis("ทดสอบ  "), " lead"},
       {d(9), "08:00:00", "0000000009", "ADM", "out", "of", "range"}});
  ASSERT_TRUE(screen.open());
  const std::string out = root.file("backup/A.TXT");
  ui.answerFile(QString::fromStdString(out));
  ASSERT_TRUE(screen.save(text::kEmptyDate, d(2)));
  const std::string expected = ",\"07:00:00\",\"0000000001\",\"AB\",\"x\",\"\",\"\"\r\n"
                               "20240501,\"08:00:00\",\"0000000003\",\"ADM\",\"" + tis("หมายเหตุ 1") + "\",\"" +
                               tis("ทดสอบ") + "\",\" lead\"\r\n"
                               "20240502,\"09:00:00\",\"0000000002\",\"\",\"" + tis("น้ำหนักรวม") +
                               "\",\"  1,000.500\",\"say \"hi\"\"\r\n"
                               "\x1A";
  EXPECT_EQ(read(out), expected);
  EXPECT_EQ(ui.shown().back().text, u("ทำสำเนาบันทึกการแก้ไขแล้ว !"));
  EXPECT_EQ(ui.shown().back().title, u("  ส่วนทำสำเนาบันทึกการแก้ไข"));
}

TEST_F(AuditScreenTest, ExportDialogStartsInTheBackupFolderWithTodaysPattern) {
  addThree();
  ASSERT_TRUE(screen.open());
  ASSERT_TRUE(screen.area().skip(1));
  ui.answerFile(std::nullopt);  // cancel: nothing written, same record
  EXPECT_FALSE(screen.save(d(1), d(3)));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].title, u("บันทึกเป็นแฟ้มข้อมูล ?"));
  EXPECT_EQ(ui.shown()[0].text.toStdString(), site.backup);
  EXPECT_EQ(ticket(), "0000000042");
}

TEST_F(AuditScreenTest, ExportOfAnEmptyRangeWritesAnEmptyFileAndSucceeds) {
  addThree();
  ASSERT_TRUE(screen.open());
  const std::string out = root.file("backup/E.TXT");
  { std::ofstream(out) << "old content"; }
  ui.answerFile(QString::fromStdString(out));
  ui.answerQuestion(false);  // keep the old file
  EXPECT_FALSE(screen.save(d(10), d(12)));
  EXPECT_EQ(read(out), "old content");
  EXPECT_EQ(ui.shown()[1].text, u("บันทึกทับแฟ้ม ") + QString::fromStdString(out) + u(" เดิม ?"));
  EXPECT_EQ(ui.shown()[1].byDefault, platform::DefaultButton::No);
  ui.answerFile(QString::fromStdString(out));
  ui.answerQuestion(true);
  EXPECT_TRUE(screen.save(d(10), d(12)));
  EXPECT_EQ(read(out), "");
  EXPECT_EQ(ui.shown().back().text, u("ทำสำเนาบันทึกการแก้ไขแล้ว !"));
}

TEST_F(AuditScreenTest, ExportToAFileThatCannotBeWrittenSaysSoWithoutSuccess) {
  addThree();
  ASSERT_TRUE(screen.open());
  ui.answerFile(QString::fromStdString(root.file("no/such/folder/X.TXT")));
  EXPECT_FALSE(screen.save(d(1), d(3)));
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[1].kind, FakeUi::Kind::Warning);
  EXPECT_TRUE(ui.shown()[1].text.contains(u("ไม่ได้ทำสำเนาบันทึกการแก้ไข")));
}

TEST_F(AuditScreenTest, PurgeRemovesTheRangeAndReopensShared) {
  addThree();
  ASSERT_TRUE(screen.open());
  ui.answerQuestion(false);
  EXPECT_FALSE(screen.purge(d(1), d(2)));
  EXPECT_EQ(count(), 3u);

  ui.clear();
  ui.answerQuestion(true);  // a range that excludes everything: packed, nothing removed
  EXPECT_TRUE(screen.purge(d(10), d(12)));
  EXPECT_EQ(count(), 3u);

  ui.answerQuestion(true);
  EXPECT_TRUE(screen.purge(d(1), d(2)));
  ASSERT_TRUE(screen.isOpen());
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(ticket(), "0000000007");
  EXPECT_EQ(ui.shown().back().text, u("ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !"));
  EXPECT_FALSE(screen.area().exclusive());
}

TEST_F(AuditScreenTest, PurgeWhileAnotherWorkstationHasAuditOpenDeletesNothing) {
  addThree();
  ASSERT_TRUE(screen.open());
  ASSERT_TRUE(other.area(1).use(data::tablePath(site, *data::findTable("Audit"))));
  ui.answerQuestion(true);
  EXPECT_FALSE(screen.purge(d(1), d(3)));
  ASSERT_TRUE(other.closeAll());
  EXPECT_TRUE(screen.isOpen());
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(ui.shown().back().text, u("ไม่สามารถเปิดแฟ้ม บันทึกการแก้ไข"));
}

TEST(AuditRights, RightThreeEnablesTopBottomAndPrint) {
  std::string trustee(20, ' ');
  EXPECT_FALSE(AuditScreen::browsingButtons(trustee));
  trustee[2] = '\x02';
  EXPECT_TRUE(AuditScreen::browsingButtons(trustee));
  EXPECT_FALSE(AuditScreen::browsingButtons("\x02\x02"));
}

}  // namespace
}  // namespace quiln::audit

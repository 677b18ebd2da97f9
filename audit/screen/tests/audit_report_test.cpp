// The audit report of a date range, drawn on a recording print device.
#include <gtest/gtest.h>

#include <algorithm>

#include "audit/screen/audit_report.h"
#include "audit/screen/audit_screen.h"
#include "core/settings.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "platform/fakes/recording_canvas.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::audit {
namespace {

class AuditReportTest : public ::testing::Test {
 protected:
  data::testing::TempFolder root;
  data::SiteFolders site = data::testing::makeSite(root);
  rdd::Workspace ws, other;
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 5, 20), {9, 30, 5, 0}};
  data::TableContext tables{ws, ui, clock};
  AuditScreen screen{tables, site.data, site.backup};
  core::Settings settings;
  platform::RecordingPrintDevice device;

  static text::Date d(int day) { return text::fromYmd(2024, 5, day); }

  void SetUp() override {
    settings.CFONT1 = settings.CFONT2 = settings.CFONT3 = "Tahoma";
    settings.CHEIGHT1 = settings.CHEIGHT2 = settings.CHEIGHT3 = "-16";
    settings.CWIDTH1 = settings.CWIDTH2 = settings.CWIDTH3 = "0";
    settings.CPEN1 = "1";
    settings.LMARGIN = settings.RMARGIN = settings.TMARGIN = settings.BMARGIN = "0.5";

    rdd::WorkArea& a = other.area(1);
    ASSERT_TRUE(a.use(data::tablePath(site, *data::findTable("Audit"))));
    ASSERT_TRUE(a.openIndex(data::indexPath(site, *data::findTable("Audit"))));
    // Appended out of date order: the report follows the index.
    struct Row {
      text::Date date;
      const char *time, *ticket, *staff, *descrip, *oldData, *newData;
    } rows[] = {{d(3), "10:00:00", "0000000007", "ADM", "remark", "old", "new"},
                {d(1), "08:00:00", "0000000001", "ADM", "รหัสบริษัท", "C001", "C002"},
                {d(2), "09:15:00", "0000000042", "som", "น้ำหนักเข้า", "12,340", "12,380"}};
    for (const Row& r : rows) {
      ASSERT_TRUE(a.append());
      ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(r.date)));
      ASSERT_TRUE(a.put("TIME", dbf::Value::character(r.time)));
      ASSERT_TRUE(a.put("TICKET", dbf::Value::character(r.ticket)));
      ASSERT_TRUE(a.put("STAFF", dbf::Value::character(r.staff)));
      ASSERT_TRUE(a.put("DESCRIP", dbf::Value::character(text::utf8ToTis620(r.descrip))));
      ASSERT_TRUE(a.put("OLDDATA", dbf::Value::character(r.oldData)));
      ASSERT_TRUE(a.put("NEWDATA", dbf::Value::character(r.newData)));
      ASSERT_TRUE(a.unlockAll());
    }
    ASSERT_TRUE(other.closeAll());
    ASSERT_TRUE(screen.open());
  }

  // The index of the first text call drawing exactly text, or -1.
  long drawn(const std::string& text) const {
    const auto& calls = device.jobs.at(0).canvas->calls;
    const std::string quoted = " \"" + text + "\" ";
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind("text ", 0) == 0 && calls[i].find(quoted) != std::string::npos) return static_cast<long>(i);
    return -1;
  }
  std::string ticket() { return screen.area().get(screen.area().fieldIndex("TICKET")).text; }
};

TEST_F(AuditReportTest, PrintsTheRangeInDateOrderUnderTheTitleAndHeadings) {
  (void)screen.bottom();
  ASSERT_TRUE(AUDITREP(screen.area(), settings, clock, device, d(2), d(3)));

  ASSERT_EQ(device.jobs.size(), 1u);
  EXPECT_EQ(device.jobs[0].document, QStringLiteral("Audit trail"));
  EXPECT_TRUE(device.jobs[0].preview);
  EXPECT_TRUE(device.jobs[0].canvas->ended);
  EXPECT_GE(drawn("รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ 02/05/2024 ถึง 03/05/2024"), 0);
  EXPECT_GE(drawn("วันที่ 20/05/2024 , 09:30:05"), 0);
  EXPECT_GE(drawn("หน้า 1"), 0);
  for (const char* heading : {"วันที่", "เวลา", "ลำดับเข้า", "พนักงาน", "รายการ", "ข้อมูลเดิม", "ข้อมูลใหม่"})
    EXPECT_GE(drawn(heading), 0) << heading;
  for (const char* value : {"02/05/2024", "09:15:00", "0000000042", "som", "น้ำหนักเข้า", "12,340", "12,380"})
    EXPECT_GE(drawn(value), 0) << value;
  EXPECT_LT(drawn("0000000042"), drawn("0000000007"));
  EXPECT_EQ(drawn("0000000001"), -1);  // before the range
  EXPECT_EQ(drawn("C001"), -1);
  EXPECT_EQ(ticket(), "0000000001");  // back on the first record
}

TEST_F(AuditReportTest, ARangeWithoutRecordsPrintsOnlyTheFrame) {
  struct Case {
    text::Date from, to;
    const char* title;
  } cases[] = {
      {d(10), d(12), "รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ 10/05/2024 ถึง 12/05/2024"},
      {d(3), d(1), "รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ 03/05/2024 ถึง 01/05/2024"},  // start after end
  };
  for (const Case& c : cases) {
    device.jobs.clear();
    ASSERT_TRUE(AUDITREP(screen.area(), settings, clock, device, c.from, c.to));
    ASSERT_EQ(device.jobs.size(), 1u);
    EXPECT_GE(drawn(c.title), 0) << c.title;
    EXPECT_GE(drawn("ลำดับเข้า"), 0);
    EXPECT_GE(drawn("หน้า 1"), 0);
    for (const char* t : {"0000000001", "0000000042", "0000000007"}) EXPECT_EQ(drawn(t), -1) << c.title << " " << t;
    EXPECT_EQ(ticket(), "0000000001");
  }
}

// A job that wrote nothing (a file that could not be made, a preview closed unprinted) is not
// reported as printed, and the area is still put back.
TEST_F(AuditReportTest, AJobThatWroteNothingIsNotReportedAsPrinted) {
  device.printed = false;
  EXPECT_FALSE(AUDITREP(screen.area(), settings, clock, device, d(2), d(3)));
  ASSERT_EQ(device.jobs.size(), 1u);
  EXPECT_TRUE(device.jobs[0].canvas->ended);
  EXPECT_EQ(ticket(), "0000000001");
}

}  // namespace
}  // namespace quiln::audit

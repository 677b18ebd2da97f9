#include "audit/record/audit_record.h"

#include <gtest/gtest.h>

#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/os/wait.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/casefold.h"
#include "runtime/text/tis620.h"

namespace quiln::audit {
namespace {

using data::testing::TempFolder;

TEST(SameForAudit, FollowsTheDefaultTextComparison) {
  struct Case {
    const char* oldText;
    const char* newText;
    bool same;
  } cases[] = {
      {"ABC", "ABC", true},   {"ABC       ", "ABC", true},  // a padded field equals its value
      {"ABC", "", true},      {"", "", true},               // an empty new value always counts as equal
      {"ABC", "ABD", false},  {"AB", "ABC", false},          // new longer than old
      {"", "X", false},       {"ABC", "AB", true},           // new the beginning of old
  };
  for (const Case& c : cases) EXPECT_EQ(sameForAudit(c.oldText, c.newText), c.same) << c.oldText << "|" << c.newText;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = data::testing::makeSite(root);
    ASSERT_TRUE(data::OPEN(ctx, folders.data, "Audit", "dtos(date)+time", false, "Audit", "Audit", "Audit"));
    ASSERT_TRUE(data::OPEN(ctx, folders.data, "Data", "dtos(date)+time+ticket", false, "Data", "Data", "Head"));
  }
  std::vector<std::vector<std::string>> rows() {
    rdd::WorkArea* a = ws.find("Audit");
    std::vector<std::vector<std::string>> out;
    EXPECT_TRUE(a->goTop());
    while (!a->eof()) {
      std::vector<std::string> r;
      for (const char* f : {"TIME", "TICKET", "STAFF", "DESCRIP", "OLDDATA", "NEWDATA"}) {
        std::string v = a->get(f).value().text;
        while (!v.empty() && v.back() == ' ') v.pop_back();
        r.push_back(text::tis620ToUtf8(v));
      }
      out.push_back(r);
      EXPECT_TRUE(a->skip(1));
    }
    return out;
  }

  TempFolder root;
  data::SiteFolders folders;
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 3, 5), {9, 15, 30, 0}};
  data::TableContext ctx{ws, ui, clock};
  std::string staff = "OP1   ";
};

TEST_F(RecorderTest, WritesOnlyChangedValuesWithWhoAndWhen) {
  AuditRecorder rec(ctx, staff);
  const int selected = ws.currentNumber();
  rec.AUDITADD("0000000012", "C01       ", "C01", text::utf8ToTis620(label::kCompany));
  rec.AUDITADD("0000000012", "C01", "C02", text::utf8ToTis620(label::kCompany));
  EXPECT_EQ(ws.currentNumber(), selected);
  EXPECT_EQ(ws.find("Audit")->get("DATE").value().date, text::fromYmd(2024, 3, 5));
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"09:15:30", "0000000012", "OP1", "รหัสบริษัท", "C01", "C02"}));
}

TEST_F(RecorderTest, DeletionMarkAndRecallGiveTwoRecords) {
  AuditRecorder rec(ctx, staff);
  const std::string blank(20, ' ');
  rec.AUDITADD("0000000007", "0000000007", blank, text::utf8ToTis620(label::kMarked));
  clock.advance(std::chrono::seconds(1));
  rec.AUDITADD("0000000007", blank, "0000000007", text::utf8ToTis620(label::kUnmarked));
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0][4], "0000000007");
  EXPECT_EQ(r[0][5], "");
  EXPECT_EQ(r[1][4], "");
  EXPECT_EQ(r[1][5], "0000000007");
}

struct RecordingObserver : os::WaitObserver {
  std::vector<std::string> events;
  void waitBegins(const std::string& what) override {
    events.push_back("wait " + what.substr(what.find_last_of('/') + 1));
  }
  void waitEnds() override { events.push_back("done"); }
};

TEST_F(RecorderTest, AnAppendRefusedElsewhereWaitsAnnouncedUntilItIsGranted) {
  // Another workstation holds the whole table; the clock's sleep releases it after a while.
  rdd::Workspace other;
  platform::FakeUi otherUi;
  data::TableContext otherCtx{other, otherUi, clock};
  ASSERT_TRUE(data::OPEN(otherCtx, folders.data, "Audit", "dtos(date)+time", false, "Audit", "Audit", "Audit"));
  ASSERT_TRUE(data::FIL_LOCK(otherCtx, -1));

  RecordingObserver notice;
  os::setWaitObserver(&notice);
  struct Uninstall {
    ~Uninstall() { os::setWaitObserver(nullptr); }
  } uninstall;
  int attempts = 0;
  struct ReleasingClock : platform::FakeClock {
    std::function<void()> onSleep;
    void sleep(std::chrono::milliseconds d) override {
      FakeClock::sleep(d);
      if (onSleep) onSleep();
    }
  } releasing;
  data::TableContext waitCtx{ws, ui, releasing};
  releasing.onSleep = [&] {
    if (++attempts == 100) (void)other.find("Audit")->unlockAll();
  };
  AuditRecorder(waitCtx, staff).AUDITADD("7", "A", "B", "X");
  ASSERT_EQ(notice.events.size(), 2u);
  EXPECT_TRUE(text::equalsNoCase(notice.events[0], "wait Audit.dbf")) << notice.events[0];
  EXPECT_EQ(notice.events[1], "done");
  EXPECT_GE(attempts, 100);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0][1], "7");
}

}  // namespace
}  // namespace quiln::audit

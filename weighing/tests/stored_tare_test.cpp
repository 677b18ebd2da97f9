// Stored tares by plate on the weighing screen: [Condition] Tare taking a known truck's tare so one
// weighing completes its line, and the line dialog storing a line's tare for the ticket's plate.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/on_site.h"
#include "data/vehicles.h"
#include "weighing/tests/screen_fixture.h"

namespace quiln::weighing::testing {
namespace {

class StoredTareTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    settings.CTWOPASS = "Y";
    settings.CPLATEF = "REMARK1";
  }
  void ticketWithPlate(const std::string& plate) {
    screen->press(ImageButton::New);
    screen->vars().cCarType = "IN";
    screen->vars().cCompany = "A1";
    screen->leaveCodeField(CodeKind::Company);
    screen->vars().cSubcon = "S1";
    screen->vars().cRemark1 = text::utf8ToTis620(plate);
    screen->PROGETU();
  }
  // One pass of the line dialog on a new line; inside runs with its variables bound.
  void inNewLine(std::function<void(WeighingScreen&)> inside, LineDialogEnd end = LineDialogEnd::Cancel) {
    lineDialog.steps.push_back({std::move(inside), end});
    screen->press(ImageButton::AddLine);
  }
  double stored(const std::string& plate) {
    return data::vehicleTare(session.tableContext(), folders.data, text::utf8ToTis620(plate));
  }
  size_t trucksOnSite() {
    if (!std::filesystem::exists(data::onSitePath(folders.data))) return 0;
    return data::readOnSite(folders.data).value().size();
  }
};

TEST_F(StoredTareTest, AKnownPlatesTareCompletesTheLineAtItsOneWeighing) {
  settings.CMTARE = "IIF(cdTare = 0, VEHTARE(cRemark1), cdTare)";
  ASSERT_EQ(data::storeVehicleTare(session.tableContext(), folders.data, "70-1111", 9000, clock.today() - 5, ""),
            data::TareStore::Added);
  WeighingScreen& s = open();
  struct Case {
    const char* plate;
    std::vector<std::optional<double>> weighings;  // tare first when there are two
    double tare;
    size_t onSite;  // trucks waiting afterwards
  };
  const Case cases[] = {
      {"70-1111", {30000.0}, 9000, 0},         // known: the gross alone completes the line
      {"80-2222", {30000.0}, 0, 1},            // unknown: 0, the truck waits for its empty weighing
      {"", {30000.0}, 0, 2},                   // no plate: likewise
      {"70-1111", {8800.0, 30000.0}, 8800, 2}, // weighed empty today: that weight stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plate);
    ticketWithPlate(c.plate);
    reader.readings.assign(c.weighings.begin(), c.weighings.end());
    inNewLine(
        [&](WeighingScreen& w) {
          if (c.weighings.size() == 2) w.weigh(1);
          w.weigh(2);
          EXPECT_EQ(w.line().cdTare, c.tare);
          EXPECT_EQ(w.line().cdNet, 30000 - c.tare);
        },
        LineDialogEnd::Save);
    EXPECT_EQ(s.vars().cTare, c.tare);
    EXPECT_EQ(trucksOnSite(), c.onSite);
  }
}

TEST_F(StoredTareTest, TheLineDialogStoresTheLinesTareForTheTicketsPlate) {
  WeighingScreen& s = open();
  ticketWithPlate("");
  bool result = true;
  inNewLine([&](WeighingScreen& w) {
    w.line().cdTare = 5230;
    result = w.storeTare();
  });
  EXPECT_FALSE(result);
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.shown().back().text,
            QString::fromUtf8("บัตรชั่งนี้ไม่มีทะเบียนรถ: ใส่ทะเบียนในช่อง \"Document\" ของบัตรชั่งก่อน"));
  EXPECT_FALSE(std::filesystem::exists(folders.data + "Vehicle.DBF")) << "nothing made for nothing stored";

  ticketWithPlate("ab-1234");
  inNewLine([&](WeighingScreen& w) { result = w.storeTare(); });  // no tare yet
  EXPECT_FALSE(result);
  EXPECT_EQ(ui.shown().back().kind, platform::FakeUi::Kind::Warning);
  EXPECT_EQ(stored("AB-1234"), 0);

  clock.set(text::fromYmd(2024, 5, 2), {11, 0, 0, 0});
  inNewLine([&](WeighingScreen& w) {
    w.line().cdTare = 5230;
    result = w.storeTare();
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(ui.shown().back().kind, platform::FakeUi::Kind::Information);
  EXPECT_EQ(stored("AB-1234"), 5230);
  auto v = data::findVehicle(session.tableContext(), folders.data, "AB-1234");
  EXPECT_EQ(v->date, text::fromYmd(2024, 5, 2));
  EXPECT_EQ(trim(v->name), "Alpha") << "a new vehicle is named after the ticket's company";

  // Another stored tare is replaced only when the operator says so (No is the default).
  for (bool yes : {false, true}) {
    ui.answerQuestion(yes);
    inNewLine([&](WeighingScreen& w) {
      w.line().cdTare = 5300;
      result = w.storeTare();
    });
    EXPECT_EQ(ui.shown().back().kind == platform::FakeUi::Kind::Question, !yes);
    EXPECT_EQ(result, yes);
    EXPECT_EQ(stored("AB-1234"), yes ? 5300 : 5230);
  }
  EXPECT_EQ(s.vars().nItem, 0) << "storing a tare saves no line";

  // The code tables' right.
  user.cTrustee[2] = ' ';
  EXPECT_FALSE(s.canStoreTare());
  inNewLine([&](WeighingScreen& w) {
    w.line().cdTare = 4000;
    result = w.storeTare();
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(stored("AB-1234"), 5300);
}

}  // namespace
}  // namespace quiln::weighing::testing

// The vehicles' stored tares: storing and reading by plate through a workstation's workspace, the
// table made when missing, and what a read leaves of the areas around it.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/access.h"
#include "data/testing/site.h"
#include "data/vehicles.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::data {
namespace {

const text::Date kToday = text::fromYmd(2024, 5, 20);

class VehiclesTest : public ::testing::Test {
 protected:
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock{kToday, {12, 0, 0, 0}};
  TableContext ctx{ws, ui, clock};

  bool tableExists() { return std::filesystem::exists(site.data + "Vehicle.DBF"); }
};

TEST_F(VehiclesTest, StoresATareByPlateAndReadsItBack) {
  const std::string name = text::utf8ToTis620("ขนส่งสมชาย");
  EXPECT_EQ(vehicleTare(ctx, site.data, "ab-1234"), 0);
  EXPECT_FALSE(tableExists()) << "a read makes nothing";
  EXPECT_EQ(storeVehicleTare(ctx, site.data, " ab-1234 ", 5230.5, kToday - 3, name), TareStore::Added);
  ASSERT_TRUE(tableExists());
  EXPECT_EQ(storeVehicleTare(ctx, site.data, "AB-1234", 5310, kToday, "ignored"), TareStore::Stored);
  EXPECT_EQ(storeVehicleTare(ctx, site.data, "70-1111 กทม.", 9000, kToday, ""), TareStore::Added);

  const auto v = findVehicle(ctx, site.data, "ab-1234");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->tare, 5310);
  EXPECT_EQ(v->date, kToday);
  EXPECT_EQ(v->name.substr(0, name.size()), name) << "the name is the first store's";
  EXPECT_EQ(vehicleTare(ctx, site.data, "70-1111 กทม."), 9000);
  EXPECT_EQ(vehicleTare(ctx, site.data, "AB-123"), 0) << "a plate is matched whole, not by its beginning";
  EXPECT_EQ(vehicleTare(ctx, site.data, "   "), 0);
  EXPECT_EQ(storeVehicleTare(ctx, site.data, "", 1000, kToday, ""), TareStore::NoPlate);
  EXPECT_EQ(storeVehicleTare(ctx, site.data, std::string(41, 'X'), 1000, kToday, ""), TareStore::NoPlate);

  // One record a plate, in upper case, and an index that agrees with the records.
  xbase::Session session;
  rdd::WorkArea& a = session.tables().area(1);
  ASSERT_TRUE(a.use(site.data + "Vehicle.DBF"));
  ASSERT_TRUE(a.openIndex(site.data + "Vehicle.NTX"));
  EXPECT_EQ(a.recordCount().value(), 2u);
  ASSERT_TRUE(a.goTop());
  EXPECT_EQ(a.get("CODE").value().text.substr(0, 8), "70-1111 ");
  ASSERT_TRUE(a.skip(1));
  EXPECT_EQ(a.get("CODE").value().text.substr(0, 8), "AB-1234 ");
}

TEST_F(VehiclesTest, AMarkedVehicleGivesNoTareAndTakesNone) {
  ASSERT_EQ(storeVehicleTare(ctx, site.data, "OLD-1", 4000, kToday, ""), TareStore::Added);
  {
    xbase::Session session;
    rdd::WorkArea& a = session.tables().area(1);
    rdd::OpenOptions exclusive;
    exclusive.exclusive = true;
    ASSERT_TRUE(a.use(site.data + "Vehicle.DBF", {}, exclusive));
    ASSERT_TRUE(a.goTo(1));
    ASSERT_TRUE(a.setDeleted(true));
    ASSERT_TRUE(a.close());
  }
  EXPECT_EQ(vehicleTare(ctx, site.data, "OLD-1"), 0);
  EXPECT_EQ(storeVehicleTare(ctx, site.data, "OLD-1", 4100, kToday, ""), TareStore::Marked);
  EXPECT_EQ(findVehicle(ctx, site.data, "OLD-1")->tare, 4000);
}

TEST_F(VehiclesTest, AReadLeavesTheSelectedAreaAndAnOpenVehicleAreaWhereTheyWere) {
  ASSERT_EQ(storeVehicleTare(ctx, site.data, "A-1", 1000, kToday, ""), TareStore::Added);
  ASSERT_EQ(storeVehicleTare(ctx, site.data, "B-2", 2000, kToday, ""), TareStore::Added);
  // A screen holds Vehicle open on B-2 and has another table selected.
  ASSERT_TRUE(OPEN(ctx, site.data, "Vehicle", "code", false, "Vehicle", "Vehicle"));
  rdd::WorkArea& screen = ws.current();
  ASSERT_TRUE(screen.seek(*plateKey("B-2")).value());
  const uint32_t at = screen.recno();
  ASSERT_TRUE(OPEN(ctx, site.table, "Product", "code", false, "Product", "Product"));
  const int selected = ws.currentNumber();

  EXPECT_EQ(vehicleTare(ctx, site.data, "a-1"), 1000);
  EXPECT_EQ(ws.currentNumber(), selected);
  EXPECT_TRUE(screen.used()) << "the screen's area stays open";
  EXPECT_EQ(screen.recno(), at);
  EXPECT_EQ(storeVehicleTare(ctx, site.data, "C-3", 3000, kToday, ""), TareStore::Added);
  EXPECT_EQ(ws.currentNumber(), selected);
  EXPECT_EQ(screen.recno(), at);
  EXPECT_FALSE(screen.fileLocked());
}

TEST_F(VehiclesTest, CreatingKeepsATableAnotherWorkstationMade) {
  ASSERT_TRUE(createVehicles(site.data));
  ASSERT_EQ(storeVehicleTare(ctx, site.data, "A-1", 1000, kToday, ""), TareStore::Added);
  ASSERT_TRUE(createVehicles(site.data));
  EXPECT_EQ(vehicleTare(ctx, site.data, "A-1"), 1000);
}

}  // namespace
}  // namespace quiln::data

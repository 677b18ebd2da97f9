// The run's session: the table helpers as expression functions on real tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/testing/program_session_fixture.h"
#include "data/vehicles.h"
#include "runtime/expr/error.h"

namespace quiln::core {
namespace {
namespace fs = std::filesystem;

using testing::ProgramSessionTest;

TEST_F(ProgramSessionTest, TableHelpersAreExpressionFunctions) {
  EXPECT_TRUE(eval("OPEN(CDRV1, 'Items', 'CODE', .F., 'Items', 'Items')").logicalValue());
  EXPECT_TRUE(fs::exists(root / "Items.NTX") || fs::exists(root / "Items.ntx"));
  EXPECT_EQ(eval("ALIAS()").string(), "ITEMS");

  // E_SEEK: just after the last key with the prefix, the end of file when none follows.
  struct Case {
    const char* call;
    const char* code;  // nullptr: end of file
  };
  for (const Case& c : {Case{"E_SEEK('A')", "B001"}, Case{"E_SEEK('B00')", "C001"}, Case{"E_SEEK('AZ')", "B001"},
                        Case{"E_SEEK('C')", nullptr}, Case{"E_SEEK('')", nullptr}}) {
    SCOPED_TRACE(c.call);
    const expr::Value r = eval(c.call);
    ASSERT_TRUE(r.isLogical());
    EXPECT_TRUE(r.logicalValue());
    EXPECT_EQ(eval("EOF()").logicalValue(), c.code == nullptr);
    if (c.code) {
      EXPECT_EQ(code(), c.code);
    }
  }

  // FIL_LOCK holds the whole table against another workstation.
  EXPECT_TRUE(eval("FIL_LOCK(5)").logicalValue());
  rdd::Workspace other;
  ASSERT_TRUE(other.current().use(settings.CDRV1 + "Items.DBF"));
  EXPECT_EQ(other.current().lockFile().code(), ErrorCode::Locked);
  // ADD_REC: a blank record, current and locked; REC_LOCK on it succeeds at once.
  EXPECT_TRUE(eval("ADD_REC(0)").logicalValue());
  EXPECT_EQ(eval("RECNO()").number(), 5);
  EXPECT_TRUE(eval("REC_LOCK(0)").logicalValue());
  EXPECT_TRUE(eval("NET_USE(CDRV1 + 'Items', .F., 10, 'Again')").logicalValue());
  EXPECT_EQ(eval("ALIAS()").string(), "AGAIN");
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(ProgramSessionTest, RefusedOpenShowsItsMessageAndWrongArgumentsAreErrors) {
  EXPECT_FALSE(eval("OPEN(CDRV1, 'Missing', 'CODE', .F., 'Missing', 'Missing')").logicalValue());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่พบแฟ้ม Missing"));
  EXPECT_EQ(ui.shown()[0].title, QString::fromUtf8("ส่วนการเปิดแฟ้ม"));

  // Held exclusively elsewhere: NET_USE's own wait runs out (on the session's clock, across midnight).
  rdd::Workspace other;
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  ASSERT_TRUE(other.current().use(settings.CDRV1 + "Items.DBF", {}, exclusive));
  EXPECT_FALSE(eval("NET_USE(CDRV1 + 'Items', .F., 3)").logicalValue());
  EXPECT_FALSE(eval("OPEN(CDRV1, 'Items', 'CODE', .F., 'Items', 'Items')").logicalValue());
  EXPECT_EQ(ui.shown().back().text, QString::fromUtf8("ไม่สามารถเปิดแฟ้ม Items"));

  for (const char* bad : {"OPEN(CDRV1, 'Items', 'CODE', 'N', 'Items', 'Items')", "OPEN()", "NET_USE('x', .F.)",
                          "REC_LOCK('0')", "FIL_LOCK()", "ADD_REC(.T.)", "E_SEEK(1)",
                          "OPEN(CDRV1, 'Items', 'CODE', .F., 'Items', 'Items', 5)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(eval(bad), expr::RuntimeError);
  }
  // A helper on an empty work area is the runtime error, not a quiet false.
  ASSERT_TRUE(other.closeAll());
  EXPECT_THROW(eval("REC_LOCK(0)"), expr::RuntimeError);
}

TEST_F(ProgramSessionTest, VehtareGivesAPlatesStoredTareAndZeroOtherwise) {
  settings.CDRV2 = settings.CDRV1;
  EXPECT_EQ(eval("VEHTARE('70-1111')").number(), 0) << "no vehicles yet";
  ASSERT_EQ(data::storeVehicleTare(program.tableContext(), settings.CDRV2, "70-1111", 8750.5, clock.today(), ""),
            data::TareStore::Added);
  ASSERT_TRUE(eval("OPEN(CDRV1, 'Items', 'CODE', .F., 'Items', 'Items')").logicalValue());
  ASSERT_TRUE(eval("E_SEEK('A')").logicalValue());
  struct Case {
    const char* call;
    double tare;
  };
  for (const Case& c : {Case{"VEHTARE('70-1111')", 8750.5}, Case{"VEHTARE('  70-1111   ')", 8750.5},
                        Case{"VEHTARE('70-9999')", 0}, Case{"VEHTARE('')", 0},
                        Case{"IIF(VEHTARE('70-1111') > 0, VEHTARE('70-1111'), 1000)", 8750.5},
                        Case{"IIF(VEHTARE('X') > 0, VEHTARE('X'), 1000)", 1000}}) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(eval(c.call).number(), c.tare);
  }
  EXPECT_EQ(eval("ALIAS()").string(), "ITEMS") << "the selected table stays selected";
  EXPECT_EQ(code(), "B001") << "where it stood";
  for (const char* bad : {"VEHTARE()", "VEHTARE(1)"}) EXPECT_THROW(eval(bad), expr::RuntimeError) << bad;
  // The data folder as it is at the call.
  settings.CDRV2 = root.string() + "/elsewhere/";
  EXPECT_EQ(eval("VEHTARE('70-1111')").number(), 0);
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(ProgramSessionTest, SettingsUserFunctionsAndClockAreBound) {
  user.CUSER = "OP1   ";
  EXPECT_EQ(eval("TRIM(CUSER) + ZERO(7, 4)").string(), "OP10007");
  EXPECT_EQ(eval("DTOS(DATE())").string(), "20240305");
  EXPECT_EQ(eval("TIME()").string(), "23:59:58");
}

}  // namespace
}  // namespace quiln::core

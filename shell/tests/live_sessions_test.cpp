// Quit after an error closes the tables of every session alive in the process.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/testing/program_session_fixture.h"
#include "shell/error_report.h"

namespace quiln::shell {
namespace {

using core::testing::ProgramSessionTest;

TEST_F(ProgramSessionTest, QuitAfterAnErrorClosesTheTablesOfEveryLiveSession) {
  LiveSessions live;
  int othersClosed = 0;
  // A session whose close fails must not keep the program's tables open.
  const auto failing = live.add({nullptr, [&] {
                                   ++othersClosed;
                                   throw std::runtime_error("disk gone");
                                 }});
  {
    const auto registration =
        live.add({[this] { return program.openTables(); }, [this] { program.closeAll(); }});
    ASSERT_TRUE(eval("OPEN(CDRV1, 'Items', 'CODE', .F., 'Items', 'Items')").logicalValue());
    ASSERT_TRUE(eval("REC_LOCK(0)").logicalValue());
    const auto recno = static_cast<uint32_t>(eval("RECNO()").number());
    eval("Items->CODE := 'Z999'");  // a changed record not yet written

    const std::vector<std::string> open = live.openTables();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0].find("ITEMS"), std::string::npos) << open[0];
    EXPECT_NE(open[0].find("Items.DBF"), std::string::npos) << open[0];
    EXPECT_NE(open[0].find("Items.NTX"), std::string::npos) << open[0];

    ErrorEnvironment env;
    env.closeTables = [&live] { live.closeAll(); };
    EXPECT_NE(endAfterError(env), 0);
    EXPECT_EQ(othersClosed, 1);
    EXPECT_TRUE(program.openTables().empty());
    EXPECT_EQ(storedCode(recno), "Z999");
  }
  // A session that has ended is no longer reached.
  EXPECT_EQ(live.size(), 1u);
  EXPECT_FALSE(live.closeAll());
  EXPECT_EQ(othersClosed, 2);
  // Without any hook Quit still ends with a failure status.
  EXPECT_NE(endAfterError(ErrorEnvironment{}), 0);
}

}  // namespace
}  // namespace quiln::shell

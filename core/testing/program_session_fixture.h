/*
 * Gives each test a fresh table folder and a ProgramSession to evaluate expressions in. SetUp
 * fills Items and closes it, so a test starts with no table open; eval and code go through the
 * session, while storedCode opens the file by itself to see what is stored.
 */
#pragma once
// A run's session on a table folder of its own holding Items (four codes in natural order, no
// index yet), with a fake clock and message boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/dbf/table.h"

namespace quiln::core::testing {

class ProgramSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    root = std::filesystem::temp_directory_path() / ("quiln_session_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Set after program was built, yet seen by it, since the session refers to this object. The
    // folder must end with its separator because file names are appended directly.
    settings.CDRV1 = root.string() + "/";
    const std::string path = settings.CDRV1 + "Items.DBF";
    ASSERT_TRUE(dbf::Table::create(path, {{"CODE", 'C', 4, 0}}));
    dbf::TableOptions exclusive;
    exclusive.exclusive = true;
    auto t = dbf::Table::open(path, exclusive);
    ASSERT_TRUE(t.ok());
    for (const char* code : {"C001", "A001", "B002", "B001"}) {
      ASSERT_TRUE(t.value()->append());
      ASSERT_TRUE(t.value()->put("CODE", dbf::Value::character(code)));
    }
    ASSERT_TRUE(t.value()->close());
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  expr::Value eval(const std::string& text) { return program.env().evaluate(text); }
  std::string code() { return eval("CODE").string(); }
  std::string storedCode(uint32_t recno) {
    auto t = dbf::Table::open(settings.CDRV1 + "Items.DBF", {});
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return {};
    EXPECT_TRUE(t.value()->goTo(recno));
    return std::string(t.value()->raw(t.value()->fieldIndex("CODE")));
  }

  std::filesystem::path root;
  Settings settings;
  CurrentUser user;
  platform::FakeUi ui;
  platform::FakeClock clock{text::fromYmd(2024, 3, 5), {23, 59, 58, 0}};
  // Must stay the last member: it refers to the four before it, and so is built after them and
  // destroyed first.
  ProgramSession program{settings, user, ui, clock};
};

}  // namespace quiln::core::testing

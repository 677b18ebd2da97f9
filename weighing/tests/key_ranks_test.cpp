// Positions in index order from the kept marks, against the order itself, while another
// workstation adds tickets at the end and among the others.
#include "weighing/key_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "data/zero.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"
#include "runtime/testing/support.h"

namespace quiln::weighing {
namespace {

class KeyRanksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dbf::Table::create(dir.file("T.DBF"), {{"K", 'C', 8, 0}}).ok());
    rdd::Workspace setup;
    ASSERT_TRUE(setup.area(1).use(dir.file("T.DBF")));
    ASSERT_TRUE(setup.area(1).createIndex(dir.file("T.NTX"), "K"));
    ASSERT_TRUE(setup.area(1).close());
    for (rdd::Workspace* ws : {&mine, &other}) {
      ASSERT_TRUE(ws->area(1).use(dir.file("T.DBF")));
      ASSERT_TRUE(ws->area(1).openIndex(dir.file("T.NTX")));
    }
  }
  void add(const std::string& key) {
    rdd::WorkArea& a = other.area(1);
    ASSERT_TRUE(a.append());
    ASSERT_TRUE(a.put("K", dbf::Value::character(key)));
    ASSERT_TRUE(a.unlockAll());
    keys[key] = *a.recordCount();
  }
  // Every tenth record's position from the marks against its place among the sorted keys.
  void expectPositions(const char* when) {
    rdd::WorkArea& a = mine.area(1);
    uint64_t expected = 0;
    for (const auto& [key, recno] : keys) {
      ++expected;
      if (recno % 10 != 0 && expected != keys.size()) continue;
      ASSERT_TRUE(a.goTo(recno));
      auto position = ranks.positionOf(a);
      ASSERT_TRUE(position.ok());
      EXPECT_EQ(*position, expected) << when << ": " << key;
      EXPECT_EQ(a.recno(), recno);
    }
  }

  testing::TempFolder dir;
  rdd::Workspace mine, other;
  std::map<std::string, uint32_t> keys;  // key -> record number
  KeyRanks ranks;
};

TEST_F(KeyRanksTest, PositionsFollowTicketsAddedAnywhere) {
  for (uint32_t i = 0; i < 1500; ++i) add(data::ZERO((i * 7919) % 1500 * 10 + 5, 8));
  expectPositions("counted");
  for (int i = 0; i < 3; ++i) add("9999999" + std::to_string(i));
  expectPositions("added at the end");
  add("00000001");
  add(data::ZERO(7502, 8));
  expectPositions("added among the others");
  // A key this workstation changed: the owner forgets the marks.
  rdd::WorkArea& a = mine.area(1);
  const auto moved = keys.begin();
  ASSERT_TRUE(a.goTo(moved->second));
  ASSERT_TRUE(a.lockRecord());
  ASSERT_TRUE(a.put("K", dbf::Value::character("99999995")));
  ASSERT_TRUE(a.unlockAll());
  keys["99999995"] = moved->second;
  keys.erase(moved);
  ranks.forget();
  expectPositions("after a key changed here");
  ASSERT_TRUE(a.goBottom());
  ASSERT_TRUE(a.skip(1));
  EXPECT_EQ(*ranks.positionOf(a), 0u);
}

}  // namespace
}  // namespace quiln::weighing

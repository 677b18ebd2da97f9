// Positions in index order, and the records at positions, against the order itself, while another
// workstation adds records at the end and among the others.
#include "runtime/rdd/key_positions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "runtime/dbf/table.h"
#include "runtime/os/testing/memory_file_system.h"
#include "runtime/rdd/workarea.h"

namespace quiln::rdd {
namespace {

std::string padded(uint64_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(n));
  return text;
}

class KeyPositionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbf::TableOptions o;
    o.fileSystem = &fs;
    ASSERT_TRUE(dbf::Table::create("/site/T.DBF", {{"K", 'C', 8, 0}}, o).ok());
    Workspace setup{&fs};
    ASSERT_TRUE(setup.area(1).use("/site/T.DBF"));
    ASSERT_TRUE(setup.area(1).createIndex("/site/T.NTX", "K"));
    ASSERT_TRUE(setup.area(1).close());
    for (Workspace* ws : {&mine, &other}) {
      ASSERT_TRUE(ws->area(1).use("/site/T.DBF"));
      ASSERT_TRUE(ws->area(1).openIndex("/site/T.NTX"));
    }
  }
  void add(const std::string& key) {
    WorkArea& a = other.area(1);
    ASSERT_TRUE(a.append());
    ASSERT_TRUE(a.put("K", dbf::Value::character(key)));
    ASSERT_TRUE(a.unlockAll());
    keys[key] = *a.recordCount();
  }
  // Every tenth record (and the last) both ways: its position, and the records from there.
  void expectPositions(const char* when) {
    WorkArea& a = mine.area(1);
    uint64_t expected = 0;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      const uint32_t recno = it->second;
      ++expected;
      if (recno % 10 != 0 && expected != keys.size()) continue;
      ASSERT_TRUE(a.goTo(recno));
      auto position = positions.positionOf(a);
      ASSERT_TRUE(position.ok());
      EXPECT_EQ(*position, expected) << when << ": " << it->first;
      EXPECT_EQ(a.recno(), recno);
      auto records = positions.recordsFrom(a, expected, 2);
      ASSERT_TRUE(records.ok());
      std::vector<uint32_t> wanted{recno};
      if (std::next(it) != keys.end()) wanted.push_back(std::next(it)->second);
      EXPECT_EQ(*records, wanted) << when << ": " << it->first;
      EXPECT_EQ(a.recno(), recno) << "the area stays on its record";
    }
  }

  os::MemoryFileSystem fs;
  Workspace mine{&fs}, other{&fs};
  std::map<std::string, uint32_t> keys;  // key -> record number
  KeyPositions positions;
};

TEST_F(KeyPositionsTest, PositionsFollowRecordsAddedAnywhere) {
  for (uint32_t i = 0; i < 1500; ++i) add(padded((i * 7919) % 1500 * 10 + 5));
  expectPositions("counted");
  for (int i = 0; i < 3; ++i) add("9999999" + std::to_string(i));
  expectPositions("added at the end");
  add("00000001");
  add(padded(7502));
  expectPositions("added among the others");
  // A key this workstation changed: the owner forgets the marks.
  WorkArea& a = mine.area(1);
  const auto moved = keys.begin();
  ASSERT_TRUE(a.goTo(moved->second));
  ASSERT_TRUE(a.lockRecord());
  ASSERT_TRUE(a.put("K", dbf::Value::character("99999995")));
  ASSERT_TRUE(a.unlockAll());
  keys["99999995"] = moved->second;
  keys.erase(moved);
  positions.forget();
  expectPositions("after a key changed here");
  ASSERT_TRUE(a.goBottom());
  ASSERT_TRUE(a.skip(1));
  EXPECT_EQ(*positions.positionOf(a), 0u);
}

// Each position asked of a fresh service (reached from the top, the bottom, the marks or the index
// pages' counts) and of one that has marked the whole order.
TEST_F(KeyPositionsTest, RecordsAtPositionsFromEitherEndAndPastIt) {
  for (uint32_t i = 0; i < 3000; ++i) add(padded((i * 733) % 3000));
  WorkArea& a = mine.area(1);
  ASSERT_TRUE(a.goTop());
  KeyPositions marked;
  ASSERT_TRUE(marked.recordsFrom(a, 3000, 1).ok());
  ASSERT_TRUE(a.goBottom());
  ASSERT_EQ(*marked.positionOf(a), 3000u);
  const struct {
    uint64_t position;
    size_t asked;
    size_t given;
  } cases[] = {{1, 3, 3}, {512, 2, 2}, {513, 1, 1}, {700, 4, 4}, {1500, 4, 4}, {2999, 5, 2}, {3000, 1, 1}, {3001, 3, 0}, {0, 3, 0}};
  for (const auto& c : cases) {
    for (KeyPositions* service : {&marked, &positions}) {
      KeyPositions fresh;
      if (service == &positions) service = &fresh;
      auto records = service->recordsFrom(a, c.position, c.asked);
      ASSERT_TRUE(records.ok()) << c.position;
      ASSERT_EQ(records->size(), c.given) << c.position;
      for (size_t i = 0; i < c.given; ++i)
        EXPECT_EQ(keys[padded(c.position - 1 + i)], (*records)[i]) << c.position << "+" << i;
    }
  }
  EXPECT_TRUE(a.eof() == false && a.recno() == keys[padded(2999)]) << "the area stays where it was";
}

// The owner's moves keep its place known. Another workstation's record at the end leaves it right;
// one among the others must not leave it one short.
TEST_F(KeyPositionsTest, MovesKeepThePlaceThroughOtherWorkstationsRecords) {
  for (uint32_t i = 0; i < 100; ++i) add(padded(i * 10));
  WorkArea& a = mine.area(1);
  ASSERT_TRUE(a.goTo(keys[padded(500)]));
  positions.remember(a, 51);
  const struct {
    std::string added;
    uint64_t expected;
  } cases[] = {{"99999999", 52}, {padded(5), 54}};
  for (const auto& c : cases) {
    add(c.added);
    const uint32_t from = a.recno();
    ASSERT_TRUE(a.skip(1));
    positions.moved(a, from, 1);
    EXPECT_EQ(*positions.positionOf(a), c.expected) << c.added;
  }
}

TEST_F(KeyPositionsTest, AScopeCountsOnlyItsKeys) {
  for (const char* k : {"A1", "B2", "B1", "C1", "B3"}) add(k);
  WorkArea& a = mine.area(1);
  ASSERT_TRUE(a.setScope("B"));
  ASSERT_TRUE(a.goTop());
  EXPECT_EQ(*positions.count(a), 3u);
  ASSERT_TRUE(a.goTo(keys["B3"]));
  EXPECT_EQ(*positions.positionOf(a), 3u);
  EXPECT_EQ(*positions.recordsFrom(a, 2, 5), (std::vector<uint32_t>{keys["B2"], keys["B3"]}));
  ASSERT_TRUE(a.goTo(keys["C1"]));
  EXPECT_EQ(*positions.positionOf(a), 0u) << "outside the scope";
  // Far from both ends of a larger scope, counted from the index pages less the keys before it.
  for (uint32_t i = 0; i < 1500; ++i) add("B" + padded((i * 7919) % 1500).substr(1));
  std::vector<std::string> inScope;
  for (const auto& entry : keys)
    if (entry.first[0] == 'B') inScope.push_back(entry.first);
  for (uint64_t p : {700u, 751u}) {
    KeyPositions fresh;
    EXPECT_EQ(*fresh.recordsFrom(a, p, 2), (std::vector<uint32_t>{keys[inScope[p - 1]], keys[inScope[p]]})) << p;
  }
  ASSERT_TRUE(a.goTo(keys[inScope[760]]));
  KeyPositions fresh;
  EXPECT_EQ(*fresh.positionOf(a), 761u);
}

TEST_F(KeyPositionsTest, AnIndexThatCannotBeReadIsAnError) {
  for (int i = 0; i < 20; ++i) add(padded(i));
  WorkArea& a = mine.area(1);
  ASSERT_TRUE(a.goTo(7));
  const std::string good = *fs.contents("/site/T.NTX");
  // Another writer's header (a new change counter) whose root lies past the end of the file.
  std::string bad = good;
  bad[2] = char(bad[2] + 1);
  bad[5] = bad[6] = char(0x7f);
  fs.setContents("/site/T.NTX", bad);
  EXPECT_FALSE(positions.positionOf(a).ok());
  EXPECT_FALSE(positions.recordsFrom(a, 3, 2).ok());
  bad = good;
  bad[2] = char(bad[2] + 2);
  fs.setContents("/site/T.NTX", bad);
  EXPECT_EQ(*positions.positionOf(a), 7u);
}

}  // namespace
}  // namespace quiln::rdd

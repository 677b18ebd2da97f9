#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "runtime/ntx/ntx.h"
#include "runtime/ntx/tests/ntx_test_util.h"

namespace quiln::ntx {
namespace {

using testing::readAll;
using testing::TempDir;
using Pairs = std::vector<std::pair<std::string, uint32_t>>;

IndexInfo charInfo(uint16_t size, const char* expr = "NAME") {
  IndexInfo info;
  info.expression = expr;
  info.keySize = size;
  return info;
}

Pairs walkAll(Index& ix) {
  Pairs out;
  EXPECT_TRUE(ix.goTop());
  while (!ix.eof()) {
    out.emplace_back(ix.currentKey(), ix.currentRecno());
    EXPECT_TRUE(ix.skip(1));
  }
  return out;
}

Pairs entriesOf(const KeyList& keys) {
  Pairs out;
  for (size_t i = 0; i < keys.size(); ++i) out.emplace_back(std::string(keys.key(i)), keys.recno(i));
  return out;
}

void expectSound(Index& ix) {
  auto report = ix.verify();
  ASSERT_TRUE(report) << report.status().message();
  for (auto& f : report->faults) ADD_FAILURE() << f;
}

std::string hexLine(const std::string& bytes, size_t off, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", uint8_t(bytes[off + i]));
    out += b;
  }
  return out;
}

// The two indexes of the worked example, built from their keys and compared byte for byte.
TEST(NtxBuild, WorkedExamplesByteForByte) {
  TempDir dir;
  auto& fs = os::localFileSystem();

  KeyList names(10);
  names.add("SOMCHAI", 1);
  names.add("ANAN", 2);
  names.add("BOON", 3);
  auto name = Index::create(fs, dir.file("NAME.NTX"), charInfo(10), names, os::ShareMode::Exclusive);
  ASSERT_TRUE(name) << name.status().message();
  ASSERT_TRUE((*name)->close());
  std::string b = readAll(dir.file("NAME.NTX"));
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(hexLine(b, 0, 16), "06000100000400000000000012000a00");
  EXPECT_EQ(hexLine(b, 16, 16), "000032001900" "4e414d45000000000000");
  EXPECT_EQ(hexLine(b, 0x400, 16), "030068007a008c009e00b000c200d400");
  EXPECT_EQ(hexLine(b, 0x468, 18), "0000000002000000414e414e202020202020");
  EXPECT_EQ(hexLine(b, 0x47a, 18), "0000000003000000424f4f4e202020202020");
  EXPECT_EQ(hexLine(b, 0x48c, 18), "0000000001000000534f4d43484149202020");
  // Header tail, slot table tail and everything after item 2 are as a fresh file has them.
  std::string expected(2048, '\0');
  std::memcpy(expected.data(), b.data(), 26);
  std::memcpy(expected.data() + 0x400, b.data() + 0x400, 0x68 + 3 * 18);
  EXPECT_EQ(b.substr(26, 1024 - 26), expected.substr(26, 1024 - 26));
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(uint8_t(b[0x402 + 2 * i]) | uint8_t(b[0x403 + 2 * i]) << 8, 0x68 + 18 * i);
  EXPECT_EQ(b.substr(0x49e), expected.substr(0x49e));

  KeyList amounts(8);
  amounts.add(numericKey(1234.50, 8, 2), 1);
  amounts.add(numericKey(-7.25, 8, 2), 2);
  amounts.add(numericKey(0.0, 8, 2), 3);
  IndexInfo amt = charInfo(8, "AMT");
  amt.keyDecimals = 2;
  auto amtIx = Index::create(fs, dir.file("AMT.NTX"), amt, amounts, os::ShareMode::Exclusive);
  ASSERT_TRUE(amtIx);
  ASSERT_TRUE((*amtIx)->close());
  b = readAll(dir.file("AMT.NTX"));
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(hexLine(b, 0, 16), "06000100000400000000000010000800");
  EXPECT_EQ(hexLine(b, 16, 10), "020036001b00414d5400");
  EXPECT_EQ(hexLine(b, 0x400, 16), "0300700080009000a000b000c000d000");
  EXPECT_EQ(hexLine(b, 0x470, 16), "00000000020000002c2c2c2c252e2a27");
  EXPECT_EQ(hexLine(b, 0x480, 16), "000000000300000030303030302e3030");
  EXPECT_EQ(hexLine(b, 0x490, 16), "00000000010000003031323334" "2e3530");
}

TEST(NtxBuild, EmptyIndexIsOneEmptyRootAndFlagsReachTheHeader) {
  TempDir dir;
  IndexInfo info = charInfo(6, "code");
  info.forExpression = "!deleted()";
  info.unique = true;
  info.descending = true;
  auto ix = Index::create(os::localFileSystem(), dir.file("E.NTX"), info, KeyList(6), os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  EXPECT_TRUE((*ix)->eof());
  ASSERT_TRUE((*ix)->goTop());
  EXPECT_TRUE((*ix)->eof());
  EXPECT_TRUE((*ix)->bof());
  EXPECT_FALSE(*(*ix)->seek(""));
  ASSERT_TRUE((*ix)->close());
  std::string b = readAll(dir.file("E.NTX"));
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(hexLine(b, 0, 8), "0700010000040000");
  EXPECT_EQ(b[278], 1);
  EXPECT_EQ(b[280], 1);
  EXPECT_EQ(b.substr(282, 11), std::string("!deleted()") + '\0');
  auto again = Index::open(os::localFileSystem(), dir.file("E.NTX"), os::ShareMode::Exclusive);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->info().expression, "code");
  EXPECT_EQ((*again)->info().forExpression, "!deleted()");
  EXPECT_TRUE((*again)->info().unique);
  EXPECT_TRUE((*again)->info().descending);
}

// 200 keys, 50 a page: leaves 50/50/50/47 under a root of 3, written last; a short last leaf
// borrows from its neighbour.
TEST(NtxBuild, BulkShapeFollowsTheFormat) {
  TempDir dir;
  struct Case {
    int keys;
    std::vector<int> leaves;
  };
  const Case cases[] = {{200, {50, 50, 50, 47}}, {102, {50, 25, 25}}, {50, {50}}, {2601, {}}};
  for (const Case& c : cases) {
    KeyList keys(10);
    for (int i = c.keys; i >= 1; --i) keys.add("K" + std::to_string(100000 + i), uint32_t(i));
    std::string path = dir.file("B" + std::to_string(c.keys) + ".NTX");
    auto ix = Index::create(os::localFileSystem(), path, charInfo(10), keys, os::ShareMode::Exclusive);
    ASSERT_TRUE(ix);
    expectSound(**ix);
    auto walked = walkAll(**ix);
    ASSERT_EQ(walked.size(), size_t(c.keys));
    for (int i = 0; i < c.keys; ++i) EXPECT_EQ(walked[i].second, uint32_t(i + 1));
    ASSERT_TRUE((*ix)->close());
    std::string b = readAll(path);
    uint32_t root = uint8_t(b[4]) | uint8_t(b[5]) << 8 | uint8_t(b[6]) << 16;
    EXPECT_EQ(root + 1024, b.size()) << "root is the last page";
    for (size_t i = 0; i < c.leaves.size(); ++i)
      EXPECT_EQ(uint8_t(b[1024 * (i + 1)]), c.leaves[i]) << c.keys << " keys, leaf " << i;
  }
}

TEST(NtxBuild, SortsByKeyThenRecordAndUniqueKeepsTheFirst) {
  TempDir dir;
  KeyList keys(2);
  const std::pair<const char*, uint32_t> input[] = {{"C", 4}, {"A", 3}, {"B", 2}, {"A", 1}, {"B", 5}};
  for (auto& [k, r] : input) keys.add(k, r);
  auto plain = Index::create(os::localFileSystem(), dir.file("P.NTX"), charInfo(2), keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(plain);
  EXPECT_EQ(walkAll(**plain), (Pairs{{"A ", 1}, {"A ", 3}, {"B ", 2}, {"B ", 5}, {"C ", 4}}));
  IndexInfo u = charInfo(2);
  u.unique = true;
  auto uniq = Index::create(os::localFileSystem(), dir.file("U.NTX"), u, keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(uniq);
  EXPECT_EQ(walkAll(**uniq), (Pairs{{"A ", 1}, {"B ", 2}, {"C ", 4}}));
  ASSERT_TRUE((*uniq)->insert("A ", 9));
  EXPECT_EQ(walkAll(**uniq).size(), 3u);
  IndexInfo d = charInfo(2);
  d.descending = true;
  auto desc = Index::create(os::localFileSystem(), dir.file("D.NTX"), d, keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(desc);
  EXPECT_EQ(walkAll(**desc), (Pairs{{"C ", 4}, {"B ", 2}, {"B ", 5}, {"A ", 1}, {"A ", 3}}));
  EXPECT_TRUE(*(*desc)->seek("B"));
  EXPECT_EQ((*desc)->currentRecno(), 2u);
  ASSERT_TRUE((*desc)->insert("BB", 6).ok());
  expectSound(**desc);
}

// A large build: every key in order, equal keys by record number, long runs of keys equal in their
// first 16 bytes, both directions, and unique.
TEST(NtxBuild, ALargeBuildSortsAsASmallOneDoes) {
  TempDir dir;
  KeyList keys(20);
  std::mt19937 rng(7);
  Pairs model;
  for (uint32_t r = 1; r <= 70000; ++r) {
    // Few distinct first bytes, so that long runs of equal prefixes reach the longer key bytes.
    std::string k = std::string(1, char('A' + rng() % 3)) + std::to_string(rng() % 40000);
    k.resize(20, ' ');
    keys.add(k, r);
    model.emplace_back(k, r);
  }
  std::sort(model.begin(), model.end());
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    IndexInfo info = charInfo(20);
    info.descending = variant == 1;
    info.unique = variant == 2;
    auto ix = Index::create(os::localFileSystem(), dir.file("L" + std::to_string(variant) + ".NTX"), info, keys,
                            os::ShareMode::Exclusive);
    ASSERT_TRUE(ix);
    Pairs want;
    if (variant == 0) want = model;
    if (variant == 1) {
      // Descending keys; equal keys still by record number.
      want = model;
      std::stable_sort(want.begin(), want.end(), [](auto& x, auto& y) { return x.first > y.first; });
    }
    if (variant == 2)
      for (auto& e : model)
        if (want.empty() || want.back().first != e.first) want.push_back(e);
    EXPECT_TRUE(walkAll(**ix) == want);
    expectSound(**ix);
  }
}

// Keys A1 A3 B2 C4; record 2 becomes A, then 4 becomes A and 1 becomes B then A.
TEST(NtxUpkeep, NewKeysGoAfterEqualKeys) {
  TempDir dir;
  KeyList keys(1);
  keys.add("A", 1);
  keys.add("B", 2);
  keys.add("A", 3);
  keys.add("C", 4);
  auto ix = Index::create(os::localFileSystem(), dir.file("DUP.NTX"), charInfo(1), keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  Index& x = **ix;
  ASSERT_TRUE(x.update("B", "A", 2));
  EXPECT_EQ(walkAll(x), (Pairs{{"A", 1}, {"A", 3}, {"A", 2}, {"C", 4}}));
  ASSERT_TRUE(x.update("C", "A", 4));
  ASSERT_TRUE(x.update("A", "B", 1));
  ASSERT_TRUE(x.update("B", "A", 1));
  EXPECT_EQ(walkAll(x), (Pairs{{"A", 3}, {"A", 2}, {"A", 4}, {"A", 1}}));
  EXPECT_EQ(x.remove("C", 4).code(), ErrorCode::NotFound);
  EXPECT_EQ(x.update("C", "D", 4).code(), ErrorCode::NotFound);
  KeyList again(1);
  for (auto& [k, r] : walkAll(x)) again.add(k, r);
  ASSERT_TRUE(x.rebuild(again));
  EXPECT_EQ(walkAll(x), (Pairs{{"A", 1}, {"A", 2}, {"A", 3}, {"A", 4}}));
}

TEST(NtxUpkeep, SplitMakesANewLowerPageAndANewRoot) {
  TempDir dir;
  KeyList keys(5);
  for (int i = 1; i <= 50; ++i) keys.add("K" + std::to_string(1000 + i).substr(0, 4), uint32_t(i));
  IndexInfo info = charInfo(5);
  ASSERT_EQ(maxItemsFor(5), 66);
  // Use a key size with max_item 50 like the recorded case.
  info = charInfo(10);
  KeyList ten(10);
  for (int i = 1; i <= 50; ++i) ten.add("K" + std::to_string(10000 + i).substr(1), uint32_t(i));
  auto ix = Index::create(os::localFileSystem(), dir.file("S.NTX"), info, ten, os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  ASSERT_TRUE((*ix)->insert(characterKey("K0051", 10), 51));
  ASSERT_TRUE((*ix)->close());
  std::string b = readAll(dir.file("S.NTX"));
  ASSERT_EQ(b.size(), 4096u);
  EXPECT_EQ(hexLine(b, 4, 4), "000c0000");  // root 3072
  EXPECT_EQ(uint8_t(b[3072]), 1);
  EXPECT_EQ(uint8_t(b[2048]), 25);
  EXPECT_EQ(uint8_t(b[1024]), 25);
  EXPECT_EQ(hexLine(b, 2, 2), "0200");  // one write session on top of creation
}

// Seek, soft seek, seek-last, skip, BOF and EOF over A1 A3 B2 C4 plus a run of equal keys.
TEST(NtxCursor, SeekAndSkipTable) {
  TempDir dir;
  KeyList keys(4);
  const std::pair<const char*, uint32_t> input[] = {
      {"AB", 1}, {"AC", 2}, {"B", 3}, {"BA", 4}, {"BA", 5}, {"BA", 6}, {"SOMC", 7}, {"Z", 8}};
  for (auto& [k, r] : input) keys.add(k, r);
  auto ix = Index::create(os::localFileSystem(), dir.file("C.NTX"), charInfo(4), keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  Index& x = **ix;
  struct Case {
    const char* key;
    bool soft, last;
    bool found;
    uint32_t recno;  // 0 = EOF
  };
  const Case cases[] = {
      {"", false, false, true, 1},     {"A", false, false, true, 1},     {"A", false, true, true, 2},
      {"AC", false, false, true, 2},   {"AA", false, false, false, 0},   {"AA", true, false, false, 1},
      {"B", false, false, true, 3},    {"B   ", false, false, true, 3},  {"BA", false, true, true, 6},
      {"BA", false, false, true, 4},   {"BB", true, false, false, 7},    {"SOM", false, false, true, 7},
      {"SOMCHAI", false, false, true, 7}, {"ZZ", true, false, false, 0}, {"ZZ", true, true, false, 0},
      {"Z", true, true, true, 8},      {"0", true, false, false, 1},     {"BB", true, true, false, 7},
  };
  for (const Case& c : cases) {
    auto r = x.seek(c.key, c.soft, c.last);
    ASSERT_TRUE(r) << r.status().message();
    EXPECT_EQ(*r, c.found) << "'" << c.key << "' soft " << c.soft << " last " << c.last;
    EXPECT_EQ(x.currentRecno(), c.recno) << "'" << c.key << "' soft " << c.soft << " last " << c.last;
    EXPECT_EQ(x.eof(), c.recno == 0);
  }
  ASSERT_TRUE(x.goTop());
  ASSERT_TRUE(x.skip(-1));
  EXPECT_TRUE(x.bof());
  EXPECT_EQ(x.currentRecno(), 1u);
  ASSERT_TRUE(x.skip(1));
  EXPECT_FALSE(x.bof());
  EXPECT_EQ(x.currentRecno(), 2u);
  ASSERT_TRUE(x.goBottom());
  EXPECT_EQ(x.currentRecno(), 8u);
  ASSERT_TRUE(x.skip(1));
  EXPECT_TRUE(x.eof());
  ASSERT_TRUE(x.skip(-1));
  EXPECT_EQ(x.currentRecno(), 8u);
  ASSERT_TRUE(x.skip(-3));
  EXPECT_EQ(x.currentRecno(), 5u);
  ASSERT_TRUE(x.skip(-100));
  EXPECT_TRUE(x.bof());
  EXPECT_EQ(x.currentRecno(), 1u);
  ASSERT_TRUE(x.skip(100));
  EXPECT_TRUE(x.eof());
  EXPECT_TRUE(*x.gotoKey("BA  ", 5));
  EXPECT_EQ(x.currentRecno(), 5u);
  EXPECT_FALSE(*x.gotoKey("BA  ", 9));
  EXPECT_EQ(x.currentRecno(), 7u);
  EXPECT_EQ(*x.keyCount(), 8u);
}

// The cursor keeps its place across changes made elsewhere in the tree.
TEST(NtxCursor, SkipAfterUpkeepRelocates) {
  TempDir dir;
  KeyList keys(6);
  for (int i = 0; i < 500; ++i) keys.add(std::to_string(100000 + i * 2), uint32_t(i + 1));
  auto ix = Index::create(os::localFileSystem(), dir.file("R.NTX"), charInfo(6), keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(ix);
  Index& x = **ix;
  ASSERT_TRUE(*x.seek("100400"));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(x.insert(std::to_string(100001 + i * 2), uint32_t(1000 + i)));
  EXPECT_EQ(x.currentKey(), "100400");
  ASSERT_TRUE(x.skip(1));
  EXPECT_EQ(x.currentKey(), "100401");
  ASSERT_TRUE(x.remove("100401", 1200));
  ASSERT_TRUE(x.skip(-1));
  EXPECT_EQ(x.currentKey(), "100400");
}

// Random inserts, deletes and key changes against a model; the tree stays sound and in model order.
TEST(NtxUpkeep, RandomChangesAgreeWithAModel) {
  TempDir dir;
  std::mt19937 rng(12345);
  for (uint16_t keySize : {uint16_t(3), uint16_t(40), uint16_t(200)}) {
    std::multimap<std::string, uint32_t> model;  // equal keys in insertion order, as the index keeps them
    KeyList initial(keySize);
    uint32_t nextRec = 1;
    auto randomKey = [&] {
      std::string k(keySize, ' ');
      for (size_t i = 0; i < std::min<size_t>(3, keySize); ++i) k[i] = char('A' + rng() % 12);
      return k;
    };
    // Build from sorted-by-(key, recno) initial keys so the model's order matches the bulk order.
    std::map<std::pair<std::string, uint32_t>, int> seed;
    for (int i = 0; i < 300; ++i) seed[{randomKey(), nextRec++}] = 0;
    for (auto& [kr, unused] : seed) {
      initial.add(kr.first, kr.second);
      model.emplace(kr.first, kr.second);
    }
    std::string path = dir.file("M" + std::to_string(keySize) + ".NTX");
    auto ix = Index::create(os::localFileSystem(), path, charInfo(keySize), initial, os::ShareMode::Exclusive);
    ASSERT_TRUE(ix);
    for (int step = 0; step < 4000; ++step) {
      int op = int(rng() % 10);
      if (op < 5 || model.empty()) {
        std::string k = randomKey();
        ASSERT_TRUE((*ix)->insert(k, nextRec));
        model.emplace(k, nextRec++);
      } else {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        std::string k = it->first;
        uint32_t r = it->second;
        model.erase(it);
        if (op < 8) {
          ASSERT_TRUE((*ix)->remove(k, r)) << step;
        } else {
          std::string nk = randomKey();
          ASSERT_TRUE((*ix)->update(k, nk, r)) << step;
          model.emplace(nk, r);
        }
      }
      if (step % 1000 == 999) expectSound(**ix);
    }
    Pairs expected(model.begin(), model.end());
    EXPECT_EQ(walkAll(**ix), expected) << "key size " << keySize;
    // Places counted from the pages (dirty ones still in the cache) agree with the walk.
    auto places = [&](Index& x) {
      EXPECT_EQ(*x.keyCount(), expected.size());
      for (size_t i = 0; i < expected.size(); i += 7) {
        auto n = x.keyNumber(expected[i].first, expected[i].second);
        ASSERT_TRUE(n) << n.status().message();
        EXPECT_EQ(*n, i + 1) << "key size " << keySize;
        EXPECT_EQ(x.currentRecno(), expected[i].second);
      }
      EXPECT_EQ(*x.keyNumber(expected.front().first, nextRec + 1), 0u);
      for (size_t i = 3; i < expected.size(); i += 11) {
        ASSERT_TRUE(*x.gotoNumber(i + 1));
        EXPECT_EQ(std::make_pair(x.currentKey(), x.currentRecno()), expected[i]);
      }
      EXPECT_FALSE(*x.gotoNumber(expected.size() + 1));
      EXPECT_TRUE(x.eof());
    };
    places(**ix);
    ASSERT_TRUE((*ix)->close());
    auto reopened = Index::open(os::localFileSystem(), path, os::ShareMode::Shared);
    ASSERT_TRUE(reopened);
    auto report = (*reopened)->verify();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->faults.empty()) << report->faults.front();
    EXPECT_EQ(entriesOf(report->entries), expected);
    EXPECT_GT(report->freePages + report->pages, 0u);
    places(**reopened);
    Pairs backwards;
    ASSERT_TRUE((*reopened)->goBottom());
    while (!(*reopened)->bof()) {
      backwards.emplace_back((*reopened)->currentKey(), (*reopened)->currentRecno());
      ASSERT_TRUE((*reopened)->skip(-1));
    }
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expected);
    // Delete everything: pages return to the free list and the root ends an empty leaf.
    for (auto& [k, r] : expected) ASSERT_TRUE((*reopened)->remove(k, r));
    auto empty = (*reopened)->verify();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->faults.empty());
    EXPECT_EQ(empty->entries.size(), 0u);
    EXPECT_EQ(empty->pages, 1u);
  }
}

// Two opens of one file in one process, both shared: a change by one is seen by the other.
TEST(NtxShared, OtherOpenSeesChangesThroughTheVersion) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  KeyList keys(4);
  for (int i = 0; i < 100; ++i) keys.add(std::to_string(1000 + i * 10), uint32_t(i + 1));
  std::string path = dir.file("SH.NTX");
  auto a = Index::create(fs, path, charInfo(4), keys, os::ShareMode::Shared);
  ASSERT_TRUE(a) << a.status().message();
  auto b = Index::open(fs, path, os::ShareMode::Shared);
  ASSERT_TRUE(b);
  EXPECT_FALSE(*(*b)->seek("1005"));  // caches pages in b
  ASSERT_TRUE(*(*b)->seek("1000"));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE((*a)->insert(std::to_string(1005 + i * 10).substr(0, 4), uint32_t(200 + i)));
  EXPECT_TRUE(*(*b)->seek("1005"));
  EXPECT_EQ((*b)->currentRecno(), 200u);
  EXPECT_EQ(*(*b)->keyCount(), 300u);
  ASSERT_TRUE((*b)->remove("1005", 200));
  EXPECT_FALSE(*(*a)->seek("1005"));
  expectSound(**a);
  std::string h = readAll(path);
  EXPECT_EQ(uint8_t(h[2]) | uint8_t(h[3]) << 8, 1 + 200 + 1) << "one version per write session";
  // Exclusive opens are refused while shared ones live.
  EXPECT_EQ(Index::open(fs, path, os::ShareMode::Exclusive).status().code(), ErrorCode::Sharing);
  EXPECT_EQ((*a)->rebuild(keys).code(), ErrorCode::Invalid);
}

// The key count is kept between calls; it must follow upkeep by this open and by another one,
// unique inserts that add nothing, removes of absent pairs, failed changes and rebuilds.
TEST(NtxShared, KeyCountFollowsChangesByEitherOpen) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  auto truth = [](Index& ix) -> uint64_t {
    auto r = ix.verify();
    return r ? r->entries.size() : ~uint64_t(0);
  };
  KeyList keys(4);
  for (int i = 0; i < 100; ++i) keys.add(std::to_string(1000 + i * 10), uint32_t(i + 1));
  std::string path = dir.file("KC.NTX");
  auto a = Index::create(fs, path, charInfo(4), keys, os::ShareMode::Shared);
  ASSERT_TRUE(a);
  auto b = Index::open(fs, path, os::ShareMode::Shared);
  ASSERT_TRUE(b);
  Index& x = **a;
  Index& y = **b;
  EXPECT_EQ(*x.keyCount(), 100u);
  EXPECT_EQ(*y.keyCount(), 100u);
  // Enough inserts to split pages and grow a level, then removes that merge them again.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(x.insert(std::to_string(1001 + i * 3).substr(0, 4), uint32_t(200 + i)));
  EXPECT_EQ(*x.keyCount(), 400u);
  EXPECT_EQ(*y.keyCount(), 400u);
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(y.remove(std::to_string(1001 + i * 3).substr(0, 4), uint32_t(200 + i)));
  EXPECT_EQ(y.remove("1000", 999).code(), ErrorCode::NotFound);
  EXPECT_EQ(*y.keyCount(), 150u);
  EXPECT_EQ(*x.keyCount(), 150u);
  ASSERT_TRUE(x.update("1000", "0999", 1));
  EXPECT_EQ(*y.keyCount(), 150u);
  EXPECT_EQ(truth(x), 150u);
  EXPECT_EQ(x.insert("12", 7).code(), ErrorCode::Invalid);
  EXPECT_EQ(*x.keyCount(), 150u);
  a->reset();
  b->reset();

  // Exclusive: a unique index ignores a key already present; rebuild starts the count again.
  IndexInfo info = charInfo(4);
  info.unique = true;
  auto u = Index::create(fs, dir.file("KU.NTX"), info, keys, os::ShareMode::Exclusive);
  ASSERT_TRUE(u);
  EXPECT_EQ(*(*u)->keyCount(), 100u);
  ASSERT_TRUE((*u)->insert("1000", 500));
  ASSERT_TRUE((*u)->insert("1001", 501));
  EXPECT_EQ(*(*u)->keyCount(), 101u);
  EXPECT_EQ(truth(**u), 101u);
  KeyList twice(4);
  for (int i = 0; i < 40; ++i) twice.add(std::to_string(2000 + i / 2), uint32_t(i + 1));
  ASSERT_TRUE((*u)->rebuild(twice));
  EXPECT_EQ(*(*u)->keyCount(), 20u);
  ASSERT_TRUE((*u)->close());
  auto reopened = Index::open(fs, dir.file("KU.NTX"), os::ShareMode::Exclusive);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*(*reopened)->keyCount(), 20u);
}

// Shared upkeep with two keys a page: nearly every insert splits a leaf and its parents in one write
// session, each new page taken at the end of the file. Both opens then see one sound tree.
TEST(NtxShared, SplitsAllocateDistinctPagesInOneSession) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  std::string path = dir.file("DEEP.NTX");
  auto a = Index::create(fs, path, charInfo(200), KeyList(200), os::ShareMode::Shared);
  ASSERT_TRUE(a);
  auto b = Index::open(fs, path, os::ShareMode::Shared);
  ASSERT_TRUE(b);
  Pairs expected;
  for (int i = 0; i < 120; ++i) {
    std::string k = std::to_string(1000 + (i * 37) % 120);
    k.resize(200, ' ');
    Index& by = i % 3 == 0 ? **b : **a;  // the other open's pages are stale each time
    ASSERT_TRUE(by.insert(k, uint32_t(i + 1))) << i;
    expected.emplace_back(k, uint32_t(i + 1));
  }
  std::sort(expected.begin(), expected.end());
  expectSound(**a);
  EXPECT_EQ(walkAll(**a), expected);
  EXPECT_EQ(walkAll(**b), expected);
  auto report = (*b)->verify();
  ASSERT_TRUE(report);
  EXPECT_GE(report->depth, 4u);
}

TEST(NtxShared, WaitsForTheIndexLock) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  KeyList keys(4);
  keys.add("AAAA", 1);
  std::string path = dir.file("L.NTX");
  auto ix = Index::create(fs, path, charInfo(4), keys, os::ShareMode::Shared);
  ASSERT_TRUE(ix);
  // Between operations no byte lock is held: another open may take the write lock.
  auto other = fs.open(path, {.write = true, .create = false, .truncate = false, .share = os::ShareMode::Shared});
  ASSERT_TRUE(other);
  EXPECT_TRUE((*other)->lock(kIndexLockOffset, 1, os::LockType::Write, false));
  ASSERT_TRUE((*other)->unlock(kIndexLockOffset, 1));
  ASSERT_TRUE(*(*ix)->seek("AAAA"));
  EXPECT_TRUE((*other)->lock(kIndexLockOffset, 1, os::LockType::Write, false));
}

TEST(NtxOpen, NtxLock2SignatureIsReported) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  std::string path = dir.file("L2.NTX");
  ASSERT_TRUE(Index::create(fs, path, charInfo(4), KeyList(4), os::ShareMode::Exclusive));
  std::string b = readAll(path);
  b[0] = 0x16;
  testing::writeAll(path, b);
  auto ix = Index::open(fs, path, os::ShareMode::Shared);
  ASSERT_TRUE(ix);
  EXPECT_TRUE((*ix)->usesNtxLock2());
}

// Damaged files give a Status naming the file, never a crash or a hang.
TEST(NtxOpen, DamagedFilesAreReported) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  KeyList keys(10);
  for (int i = 0; i < 400; ++i) keys.add("K" + std::to_string(100000 + i), uint32_t(i + 1));
  std::string good = dir.file("GOOD.NTX");
  ASSERT_TRUE(Index::create(fs, good, charInfo(10), keys, os::ShareMode::Exclusive));
  const std::string bytes = readAll(good);
  uint32_t root = uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16;
  auto set16 = [](std::string& b, size_t off, uint16_t v) {
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8);
  };
  auto set32 = [](std::string& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = char(v >> (8 * i));
  };
  auto slotOf = [&](const std::string& b, size_t page, int i) {
    return page + (uint8_t(b[page + 2 + 2 * i]) | uint8_t(b[page + 3 + 2 * i]) << 8);
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool failsOpen;  // else the walk or verify must report it
  };
  const std::vector<Case> cases = {
      {"empty file", [](std::string& b) { b.clear(); }, true},
      {"truncated header", [](std::string& b) { b.resize(500); }, true},
      {"bad signature", [&](std::string& b) { set16(b, 0, 0x0100); }, true},
      {"compound file", [&](std::string& b) { set16(b, 0, 0x8006); }, true},
      {"key size zero", [&](std::string& b) { set16(b, 14, 0); }, true},
      {"max item too large", [&](std::string& b) { set16(b, 18, 200); }, true},
      {"root out of range", [&](std::string& b) { set32(b, 4, 1u << 30); }, true},
      {"root not aligned", [&](std::string& b) { set32(b, 4, 1030); }, true},
      {"truncated pages", [&](std::string& b) { b.resize(root); }, true},
      {"child out of range", [&](std::string& b) { set32(b, slotOf(b, root, 0), 0x7FFFFC00); }, false},
      {"cyclic child", [&](std::string& b) { set32(b, slotOf(b, root, 0), root); }, false},
      {"child to a leaf's sibling",
       [&](std::string& b) { set32(b, slotOf(b, root, 1), uint32_t(uint8_t(b[slotOf(b, root, 0)]) | uint8_t(b[slotOf(b, root, 0) + 1]) << 8)); },
       false},
      {"slot table out of range", [&](std::string& b) { set16(b, 1024 + 2, 1020); }, false},
      {"key count too large", [&](std::string& b) { set16(b, 1024, 60); }, false},
      {"keys out of order", [&](std::string& b) { b[slotOf(b, 1024, 0) + 8] = 'Z'; }, false},
      {"free list cycle", [&](std::string& b) { set32(b, 8, 1024); }, false},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    c.damage(damaged);
    std::string path = dir.file("BAD.NTX");
    testing::writeAll(path, damaged);
    auto ix = Index::open(fs, path, os::ShareMode::Exclusive);
    if (c.failsOpen) {
      ASSERT_FALSE(ix) << c.name;
      EXPECT_EQ(ix.status().code(), ErrorCode::Corrupt) << c.name;
      EXPECT_NE(ix.status().message().find("BAD.NTX"), std::string::npos) << ix.status().message();
      continue;
    }
    ASSERT_TRUE(ix) << c.name << ": " << ix.status().message();
    auto report = (*ix)->verify();
    ASSERT_TRUE(report) << c.name;
    EXPECT_FALSE(report->faults.empty()) << c.name;
    // The cursor either walks or stops with an error; it never loops or crashes.
    Status s = (*ix)->goTop();
    for (int steps = 0; s && !(*ix)->eof() && steps < 100000; ++steps) s = (*ix)->skip(1);
    EXPECT_TRUE(!s || (*ix)->eof()) << c.name;
    (void)(*ix)->seek("K100200");
    // A tree that cannot be counted says so; it never gives a count.
    const bool broken = std::string(c.name).find("child") != std::string::npos ||
                        std::string(c.name).find("slot table") != std::string::npos ||
                        std::string(c.name).find("key count") != std::string::npos;
    auto counted = (*ix)->keyCount();
    if (broken) {
      EXPECT_FALSE(counted) << c.name;
    }
    auto placed = (*ix)->keyNumber(characterKey("K100399", 10), 400);
    if (broken) {
      EXPECT_FALSE(placed && *placed != 0) << c.name;
      EXPECT_FALSE((*ix)->gotoNumber(399)) << c.name;
    }
    (void)(*ix)->insert(characterKey("K1", 10), 9999);
  }
}

// A free-list head that points into the tree must stop the split that would take it, not let the
// split overwrite the live keys there.
TEST(NtxUpkeep, FreeListIntoTheTreeIsRefusedNotReused) {
  TempDir dir;
  auto& fs = os::localFileSystem();
  KeyList keys(10);
  for (int i = 0; i < 200; ++i) keys.add("K" + std::to_string(100000 + i), uint32_t(i + 1));
  std::string path = dir.file("FREE.NTX");
  ASSERT_TRUE(Index::create(fs, path, charInfo(10), keys, os::ShareMode::Exclusive));
  std::string b = readAll(path);
  ASSERT_EQ(uint8_t(b[1024]), 50);  // the first leaf, full
  b[8] = 0;
  b[9] = 4;  // free-list head 1024: the first leaf
  testing::writeAll(path, b);
  for (auto mode : {os::ShareMode::Exclusive, os::ShareMode::Shared}) {
    auto ix = Index::open(fs, path, mode);
    ASSERT_TRUE(ix) << ix.status().message();
    Status s = (*ix)->insert(characterKey("K0", 10), 999);  // lands in the full first leaf: a split
    EXPECT_EQ(s.code(), ErrorCode::Corrupt);
    EXPECT_NE(s.message().find("FREE.NTX"), std::string::npos) << s.message();
    (void)(*ix)->close();
    auto again = Index::open(fs, path, os::ShareMode::Exclusive);
    ASSERT_TRUE(again) << again.status().message();
    EXPECT_EQ(walkAll(**again), entriesOf(keys));
  }
}

}  // namespace
}  // namespace quiln::ntx

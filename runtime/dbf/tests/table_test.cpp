#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/dbf/table.h"
#include "runtime/dbf/tests/test_support.h"

using namespace quiln;
using namespace quiln::dbf;
using namespace quiln::dbf::testing;

namespace {

text::Date fixedDay() { return text::fromYmd(2026, 12, 15); }

const std::vector<FieldSpec> kNameAmt = {{"name", 'C', 10, 0}, {"AMT", 'N', 8, 2}};

TableOptions shared() { return {.today = fixedDay}; }
TableOptions exclusive() { return {.exclusive = true, .today = fixedDay}; }

std::unique_ptr<Table> openOk(const std::string& path, const TableOptions& o) {
  auto t = Table::open(path, o);
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t ? std::move(*t) : nullptr;
}

void addRecord(Table& t, const std::string& name, double amt) {
  ASSERT_TRUE(t.append().ok());
  ASSERT_TRUE(t.put("NAME", Value::character(name)).ok());
  ASSERT_TRUE(t.put("amt", Value::numeric(amt)).ok());
  ASSERT_TRUE(t.commit().ok());
}

}  // namespace

TEST(Table, ExclusiveSessionWritesTheWorkedExampleByteForByte) {
  std::string path = tempDir("worked") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, exclusive()).ok());
  {
    auto t = openOk(path, exclusive());
    addRecord(*t, "SOMCHAI", 1234.5);
    addRecord(*t, "ANAN", -7.25);
    // Until close the header keeps the old count.
    EXPECT_EQ(fileBytes(path)[4], 0);
    ASSERT_TRUE(t->close().ok());
  }
  const unsigned char want[] = {
      0x03, 0x7e, 0x0c, 0x0f, 0x02, 0x00, 0x00, 0x00, 0x62, 0x00, 0x13, 0x00, 0, 0, 0, 0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
      'N',  'A',  'M',  'E',  0,    0,    0,    0,    0,    0,    0,    'C',  0, 0, 0, 0,
      0x0a, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
      'A',  'M',  'T',  0,    0,    0,    0,    0,    0,    0,    0,    'N',  0, 0, 0, 0,
      0x08, 0x02, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
      0x0d, 0x00};
  std::string expected(reinterpret_cast<const char*>(want), sizeof want);
  expected += " SOMCHAI    1234.50 ANAN         -7.25\x1a";
  EXPECT_EQ(fileBytes(path), expected);
}

TEST(Table, SharedAppendUpdatesHeaderAtOnceAndWritesNoEndMarker) {
  std::string path = tempDir("shared_append") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  auto a = openOk(path, shared());
  auto b = openOk(path, shared());
  addRecord(*a, "ONE", 1);
  addRecord(*a, "TWO", 2);
  std::string bytes = fileBytes(path);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes.size(), 98u + 2 * 19);  // ends with the last record: the 0x1A is gone
  // The other open sees the count from the file size and the new record still locked by a.
  EXPECT_EQ(*b->recordCount(), 2u);
  ASSERT_TRUE(b->goBottom().ok());
  EXPECT_EQ(b->recno(), 2u);
  EXPECT_EQ(b->get(0).text, "TWO       ");
  EXPECT_EQ(b->lockRecord(2).code(), ErrorCode::Locked);
  EXPECT_TRUE(b->lockRecord(1).ok());
  ASSERT_TRUE(a->unlockAll().ok());
  EXPECT_TRUE(b->lockRecord(2).ok());
  // An append whose new record number is locked elsewhere is refused, not waited for.
  EXPECT_EQ(b->lockRecord(3).code(), ErrorCode::Ok);
  EXPECT_EQ(a->append().code(), ErrorCode::Locked);
  EXPECT_EQ(*a->recordCount(), 2u);
}

TEST(Table, CountComesFromTheFileSizeNotTheHeader) {
  std::string path = tempDir("count") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  {
    auto t = openOk(path, exclusive());
    for (int i = 0; i < 5; ++i) addRecord(*t, "R" + std::to_string(i), i);
  }
  std::string bytes = fileBytes(path);
  bytes[4] = 1;  // a stale header count
  writeBytes(path, bytes);
  auto t = openOk(path, shared());
  EXPECT_EQ(*t->recordCount(), 5u);
  auto check = t->check();
  ASSERT_TRUE(check.ok());
  ASSERT_EQ(check->faults.size(), 1u);
  EXPECT_NE(check->faults[0].find("header says 1"), std::string::npos);
}

TEST(Table, NavigatesNaturalOrderWithEofAndBof) {
  std::string path = tempDir("nav") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  auto t = openOk(path, exclusive());
  EXPECT_TRUE(t->eof() && t->bof());  // empty table
  ASSERT_TRUE(t->goBottom().ok());
  EXPECT_TRUE(t->eof() && t->bof());
  for (int i = 1; i <= 3; ++i) addRecord(*t, "R" + std::to_string(i), i);
  ASSERT_TRUE(t->goTop().ok());
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_FALSE(t->eof() || t->bof());
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->skip(2).ok());
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_DOUBLE_EQ(t->get(1).number, 3);
  ASSERT_TRUE(t->skip(1).ok());
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->bof());
  EXPECT_EQ(t->recno(), 4u);
  EXPECT_EQ(t->get(0).text, std::string(10, ' '));  // the blank record at EOF
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_EQ(t->recno(), 3u);
  ASSERT_TRUE(t->goTo(9).ok());
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->goTo(2).ok());
  EXPECT_EQ(t->get(0).text, "R2        ");
}

TEST(Table, FieldWritesFollowTheFormatRules) {
  std::string path = tempDir("fields") + "/T.DBF";
  ASSERT_TRUE(Table::create(path,
                            {{"longnamexyz12", 'C', 300, 0}, {"N", 'N', 5, 2}, {"D", 'D', 0, 0}, {"L", 'L', 0, 0}},
                            shared())
                  .ok());
  auto t = openOk(path, shared());
  ASSERT_EQ(t->fieldCount(), 4);
  EXPECT_EQ(t->fields()[0].name, "LONGNAMEXY");
  EXPECT_EQ(t->fields()[0].width, 300u);
  EXPECT_EQ(t->fields()[2].width, 8u);
  EXPECT_EQ(t->fieldIndex("LongNameXy"), 0);
  EXPECT_EQ(t->fieldIndex("nothere"), -1);
  std::string bytes = fileBytes(path);
  EXPECT_EQ(bytes.substr(32 + 16, 2), std::string("\x2c\x01", 2));  // C(300): low byte, high byte

  ASSERT_TRUE(t->append().ok());
  Status width = t->put(1, Value::numeric(1000));
  EXPECT_FALSE(width.ok());
  EXPECT_NE(width.message().find("Data width error"), std::string::npos);
  EXPECT_EQ(t->raw(1), "*****");
  EXPECT_EQ(t->put(1, Value::character("x")).code(), ErrorCode::Invalid);  // type mismatch
  ASSERT_TRUE(t->put(3, Value::boolean(true)).ok());
  ASSERT_TRUE(t->setDeleted(true).ok());
  ASSERT_TRUE(t->commit().ok());
  ASSERT_TRUE(t->unlockAll().ok());
  // A shared table refuses writes to a record that is not locked.
  EXPECT_EQ(t->put(3, Value::boolean(false)).code(), ErrorCode::Locked);
  EXPECT_EQ(t->setDeleted(false).code(), ErrorCode::Locked);
  ASSERT_TRUE(t->lockRecord(1).ok());
  EXPECT_TRUE(t->deleted());
  EXPECT_TRUE(t->get(3).logical);
  EXPECT_EQ(t->get(2).date, text::kEmptyDate);
  ASSERT_TRUE(t->close().ok());

  auto ro = openOk(path, {.readOnly = true});
  ASSERT_TRUE(ro->lockRecord(1).ok());
  EXPECT_EQ(ro->put(3, Value::boolean(false)).code(), ErrorCode::Invalid);
}

TEST(Table, SharingAndLocksExcludeAcrossOpens) {
  std::string path = tempDir("locks") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  auto a = openOk(path, shared());
  EXPECT_EQ(Table::open(path, exclusive()).status().code(), ErrorCode::Sharing);
  auto b = openOk(path, shared());
  addRecord(*a, "A", 1);
  addRecord(*a, "B", 2);
  ASSERT_TRUE(a->unlockAll().ok());

  ASSERT_TRUE(a->lockRecord(1).ok());
  EXPECT_EQ(b->lockRecord(1).code(), ErrorCode::Locked);
  EXPECT_EQ(b->lockFile().code(), ErrorCode::Locked);
  ASSERT_TRUE(a->unlockAll().ok());
  ASSERT_TRUE(b->lockFile().ok());
  EXPECT_EQ(a->lockRecord(2).code(), ErrorCode::Locked);
  ASSERT_TRUE(b->unlockAll().ok());
  EXPECT_TRUE(a->lockRecord(2).ok());

  // A write made under a lock is seen by the other open at its next positioning.
  ASSERT_TRUE(a->goTo(2).ok());
  ASSERT_TRUE(a->put("AMT", Value::numeric(42)).ok());
  ASSERT_TRUE(a->commit().ok());
  ASSERT_TRUE(b->goTo(2).ok());
  EXPECT_DOUBLE_EQ(b->get(1).number, 42);

  a.reset();
  b.reset();
  EXPECT_TRUE(Table::open(path, exclusive()).ok());
}

TEST(Table, LockOffsetsFollowTheChosenScheme) {
  std::string path = tempDir("scheme") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  struct Case {
    LockScheme scheme;
    uint64_t recordThree;
  } cases[] = {{LockScheme::clipper(), 1'000'000'003}, {LockScheme::clipper2(), 4'000'000'003}};
  for (const Case& c : cases) {
    auto t = openOk(path, {.lockScheme = c.scheme});
    ASSERT_TRUE(t->lockRecord(3).ok());
    auto probe = os::localFileSystem().open(path, {.write = true});
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ((*probe)->lock(c.recordThree, 1, os::LockType::Write, false).code(), ErrorCode::Locked);
    EXPECT_TRUE((*probe)->lock(c.recordThree + 1, 1, os::LockType::Write, false).ok());
    (void)(*probe)->unlock(c.recordThree + 1, 1);
    // The header byte blocks an append; the file lock covers records but not the header byte.
    ASSERT_TRUE(t->unlockAll().ok());
    ASSERT_TRUE(t->lockFile().ok());
    EXPECT_TRUE((*probe)->lock(c.scheme.base, 1, os::LockType::Write, false).ok());
    EXPECT_EQ((*probe)->lock(c.scheme.base + c.scheme.fileLength, 1, os::LockType::Write, false).code(),
              ErrorCode::Locked);
  }
}

TEST(Table, PackAndZapNeedExclusiveUseAndLeaveATidyFile) {
  std::string path = tempDir("pack") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  {
    auto t = openOk(path, shared());
    for (int i = 1; i <= 5; ++i) addRecord(*t, "R" + std::to_string(i), i);
    for (uint32_t r : {1u, 3u, 4u}) {
      ASSERT_TRUE(t->goTo(r).ok());
      ASSERT_TRUE(t->lockRecord(r).ok());
      ASSERT_TRUE(t->setDeleted(true).ok());
    }
    EXPECT_EQ(t->pack().code(), ErrorCode::Invalid);
    EXPECT_EQ(t->zap().code(), ErrorCode::Invalid);
  }
  auto t = openOk(path, exclusive());
  ASSERT_TRUE(t->pack().ok());
  EXPECT_EQ(*t->recordCount(), 2u);
  ASSERT_TRUE(t->goTop().ok());
  EXPECT_EQ(t->get(0).text, "R2        ");
  ASSERT_TRUE(t->skip().ok());
  EXPECT_EQ(t->get(0).text, "R5        ");
  std::string bytes = fileBytes(path);
  EXPECT_EQ(bytes.size(), 98u + 2 * 19 + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
  EXPECT_EQ(bytes[4], 2);

  ASSERT_TRUE(t->zap().ok());
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->close().ok());
  bytes = fileBytes(path);
  EXPECT_EQ(bytes.size(), 99u);
  EXPECT_EQ(bytes[4], 0);
}

TEST(Table, DamagedFilesGiveAStatusNamingFileAndFault) {
  std::string dir = tempDir("damaged");
  std::string good = dir + "/GOOD.DBF";
  ASSERT_TRUE(Table::create(good, kNameAmt, shared()).ok());
  const std::string base = fileBytes(good);
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;
  } cases[] = {
      {"empty", "", "truncated header"},
      {"short", base.substr(0, 20), "truncated header"},
      {"version", "\x7f" + base.substr(1), "unknown version"},
      {"beyond", base.substr(0, 8) + std::string("\xff\x7f", 2) + base.substr(10), "beyond"},
      {"nofields", base.substr(0, 8) + std::string("\x22\x00", 2) + base.substr(10, 22) + "\x0d\x00",
       "too small"},
      {"terminator", base.substr(0, 32) + "\x0d" + base.substr(33), "no fields"},
      {"badtype", base.substr(0, 32 + 11) + "X" + base.substr(32 + 12), "unknown type"},
      {"zerowidth", base.substr(0, 32 + 16) + std::string(1, '\0') + base.substr(32 + 17), "width 0"},
      {"noname", base.substr(0, 32) + std::string(1, '\0') + base.substr(33), "no name"},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name + ".dbf";
    writeBytes(path, c.bytes);
    auto t = Table::open(path, shared());
    ASSERT_FALSE(t.ok()) << c.name;
    EXPECT_EQ(t.status().code(), ErrorCode::Corrupt) << c.name;
    EXPECT_NE(t.status().message().find(path), std::string::npos) << t.status().message();
    EXPECT_NE(t.status().message().find(c.fault), std::string::npos) << c.name << ": " << t.status().message();
  }
}

TEST(Table, CutShortAppendStillOpensAndTheNextAppendMendsIt) {
  std::string path = tempDir("partial") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  {
    auto t = openOk(path, shared());
    addRecord(*t, "A", 1);
    addRecord(*t, "B", 2);
  }
  std::string bytes = fileBytes(path);
  writeBytes(path, bytes + " HALF");  // a record cut short
  auto t = openOk(path, shared());
  EXPECT_EQ(*t->recordCount(), 2u);
  auto check = t->check();
  ASSERT_TRUE(check.ok());
  ASSERT_EQ(check->faults.size(), 1u);
  EXPECT_NE(check->faults[0].find("partial record"), std::string::npos);
  addRecord(*t, "C", 3);
  EXPECT_EQ(fileBytes(path).size(), 98u + 3 * 19);
  EXPECT_TRUE(t->check()->faults.empty());
  ASSERT_TRUE(t->goTo(3).ok());
  EXPECT_EQ(t->record(), std::string(" C         ") + "    3.00");
}

TEST(Table, FileNamesMatchWithoutRegardToCase) {
  std::string dir = tempDir("nocase");
  ASSERT_TRUE(Table::create(dir + "/Data.dbf", kNameAmt, shared()).ok());
  auto t = Table::open(dir + "/DATA.DBF", shared());
  ASSERT_TRUE(t.ok()) << t.status().message();
  EXPECT_EQ((*t)->path(), dir + "/Data.dbf");
  EXPECT_EQ(Table::open(dir + "/missing.dbf", shared()).status().code(), ErrorCode::NotFound);
}

TEST(Table, ExclusiveWriteBehindKeepsRecordsReadable) {
  std::string path = tempDir("writebehind") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  auto t = openOk(path, exclusive());
  const int n = 70000;  // more than one write-behind buffer
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->put(1, Value::numeric(i)).ok());
  }
  for (uint32_t r : {1u, 100u, 55000u, 69999u, 70000u}) {
    ASSERT_TRUE(t->goTo(r).ok());
    EXPECT_DOUBLE_EQ(t->get(1).number, r);
  }
  ASSERT_TRUE(t->goTo(10).ok());
  ASSERT_TRUE(t->put(1, Value::numeric(-1)).ok());
  ASSERT_TRUE(t->close().ok());
  auto again = openOk(path, shared());
  EXPECT_EQ(*again->recordCount(), static_cast<uint32_t>(n));
  EXPECT_EQ(again->header().storedCount, static_cast<uint32_t>(n));
  ASSERT_TRUE(again->goTo(10).ok());
  EXPECT_DOUBLE_EQ(again->get(1).number, -1);
  EXPECT_TRUE(again->check()->faults.empty());
}

// Exclusive opens keep records from random reads; a changed, packed or re-read record must never come
// back from that store in its old state.
TEST(Table, ExclusiveRandomReadsSeeEveryLaterChange) {
  std::string path = tempDir("recent") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  {
    auto t = openOk(path, exclusive());
    for (int i = 1; i <= 3000; ++i) addRecord(*t, "R" + std::to_string(i), i);
  }
  auto t = openOk(path, exclusive());
  for (uint32_t r : {2500u, 17u, 1300u, 2999u}) {
    ASSERT_TRUE(t->goTo(r).ok());
    EXPECT_DOUBLE_EQ(t->get(1).number, r);
  }
  ASSERT_TRUE(t->goTo(1300).ok());
  ASSERT_TRUE(t->put(1, Value::numeric(-5)).ok());
  ASSERT_TRUE(t->goTo(17).ok());
  ASSERT_TRUE(t->goTo(1300).ok());
  EXPECT_DOUBLE_EQ(t->get(1).number, -5);
  ASSERT_TRUE(t->goTo(2999).ok());
  ASSERT_TRUE(t->put(1, Value::numeric(-6)).ok());
  ASSERT_TRUE(t->commit().ok());
  ASSERT_TRUE(t->goTo(5).ok());
  ASSERT_TRUE(t->goTo(2999).ok());
  EXPECT_DOUBLE_EQ(t->get(1).number, -6);
  // Pack moves every record after the first thousand down by a thousand.
  ASSERT_TRUE(t->goTo(1).ok());
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_TRUE(t->setDeleted(true).ok());
    ASSERT_TRUE(t->skip().ok());
  }
  ASSERT_TRUE(t->pack().ok());
  EXPECT_EQ(*t->recordCount(), 2000u);
  const std::pair<uint32_t, double> afterPack[] = {{1300, 2300}, {300, -5}, {1999, -6}, {1500, 2500}};
  for (auto [r, amt] : afterPack) {
    ASSERT_TRUE(t->goTo(r).ok());
    EXPECT_DOUBLE_EQ(t->get(1).number, amt) << r;
  }
  ASSERT_TRUE(t->goTo(2000).ok());
  EXPECT_EQ(t->get(0).text, "R3000     ");
}

// Shared reads go to the file each time: another open's append is there at once, a record cut
// short is not, and a record number past the end gives EOF on the blank record.
TEST(Table, SharedPositioningFollowsTheFileAsItIsNow) {
  std::string path = tempDir("sharedread") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  auto a = openOk(path, shared());
  auto b = openOk(path, shared());
  addRecord(*a, "A", 1);
  addRecord(*a, "B", 2);
  ASSERT_TRUE(b->goTo(2).ok());
  EXPECT_EQ(b->get(0).text, "B         ");
  ASSERT_TRUE(b->goTo(3).ok());
  EXPECT_TRUE(b->eof());
  EXPECT_EQ(b->recno(), 3u);
  addRecord(*a, "C", 3);
  ASSERT_TRUE(b->goTo(3).ok());
  EXPECT_FALSE(b->eof());
  EXPECT_DOUBLE_EQ(b->get(1).number, 3);
  ASSERT_TRUE(a->unlockAll().ok());
  ASSERT_TRUE(a->close().ok());
  writeBytes(path, fileBytes(path) + " HALF");
  ASSERT_TRUE(b->goTo(4).ok());
  EXPECT_TRUE(b->eof());
  EXPECT_EQ(b->recno(), 4u);
  EXPECT_EQ(b->record(), std::string(19, ' '));
  ASSERT_TRUE(b->goTo(1).ok());
  EXPECT_EQ(b->get(0).text, "A         ");
}

// Records a shared open has seen may still be cut away by a program that ignores the share modes:
// what is gone reads as the end of the table, or as an error naming the file, never as a crash or
// a record of zeros.
TEST(Table, SharedRecordsCutAwayUnderTheOpenAreTheEndOrAnError) {
  std::string path = tempDir("cutaway") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, shared()).ok());
  auto a = openOk(path, shared());
  for (int i = 0; i < 400; ++i) addRecord(*a, "R" + std::to_string(i), i);
  ASSERT_TRUE(a->unlockAll().ok());
  auto b = openOk(path, shared());
  auto c = openOk(path, shared());
  ASSERT_TRUE(b->goTo(350).ok());  // past the first 4 KiB of the file
  EXPECT_EQ(b->get(0).text, "R349      ");
  ASSERT_TRUE(b->goTo(3).ok());
  EXPECT_EQ(b->get(0).text, "R2        ");
  const std::string head = fileBytes(path);
  const uint64_t headerLength = uint8_t(head[8]) | uint8_t(head[9]) << 8;
  std::filesystem::resize_file(path, headerLength + 3 * 19);
  // In the file's last page a mapping shows zeros; the file says the record is gone.
  ASSERT_TRUE(c->goTo(5).ok());
  EXPECT_TRUE(c->eof());
  // In a page past the end there is nothing to show: an error naming the file.
  Status gone = b->goTo(350);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.code(), ErrorCode::Io);
  EXPECT_NE(gone.message().find("T.DBF"), std::string::npos) << gone.message();
  ASSERT_TRUE(b->goTo(350).ok());  // the next try asks the file
  EXPECT_TRUE(b->eof());
  ASSERT_TRUE(b->goTo(3).ok());
  EXPECT_EQ(b->get(0).text, "R2        ");
}

// Field numbers by name come from a hash of the upper-cased name: every name of a wide table, in any
// case and with trailing blanks, and no name that is not there.
TEST(Table, FieldIndexFindsEveryNameOfAWideTable) {
  std::string path = tempDir("wide") + "/T.DBF";
  std::vector<FieldSpec> specs;
  for (int i = 0; i < 300; ++i) specs.push_back({"f" + std::to_string(i), 'C', 2, 0});
  ASSERT_TRUE(Table::create(path, specs, exclusive()).ok());
  auto t = openOk(path, exclusive());
  ASSERT_EQ(t->fieldCount(), 300);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(t->fieldIndex("F" + std::to_string(i)), i);
    EXPECT_EQ(t->fieldIndex("f" + std::to_string(i) + "  "), i);
  }
  EXPECT_EQ(t->fieldIndex("F300"), -1);
  EXPECT_EQ(t->fieldIndex(""), -1);
  EXPECT_EQ(t->fieldIndex("   "), -1);
  EXPECT_EQ(t->fieldIndex(" F1"), -1);
  EXPECT_EQ(t->fieldIndex("F1X"), -1);
}

// Records read in order on an exclusive open are read in place; a change, a jump and a read of
// another record must still show each record's own bytes.
TEST(Table, ExclusiveReadsInOrderThenChanges) {
  std::string path = tempDir("inplace") + "/T.DBF";
  ASSERT_TRUE(Table::create(path, kNameAmt, exclusive()).ok());
  {
    auto t = openOk(path, exclusive());
    for (int i = 1; i <= 2000; ++i) addRecord(*t, "R" + std::to_string(i), i);
    ASSERT_TRUE(t->close().ok());
  }
  auto name = [](uint32_t r) {
    std::string n = "R" + std::to_string(r);
    return n + std::string(10 - n.size(), ' ');
  };
  auto t = openOk(path, exclusive());
  for (uint32_t r = 1; r <= 2000; ++r) {
    ASSERT_TRUE(t->goTo(r).ok());
    ASSERT_EQ(t->get(0).text, name(r));
    if (r % 7 == 0) {
      ASSERT_TRUE(t->put(1, Value::numeric(-double(r))).ok());
      ASSERT_TRUE(t->setDeleted(true).ok());
    }
    if (r % 100 == 0) {
      auto other = t->readRecord(r - 50);
      ASSERT_TRUE(other.ok());
      EXPECT_EQ(other->substr(1, 10), name(r - 50));
      EXPECT_EQ(t->get(0).text, name(r));
    }
  }
  ASSERT_TRUE(t->commit().ok());
  for (uint32_t r = 1; r <= 2000; ++r) {
    ASSERT_TRUE(t->goTo(r).ok());
    EXPECT_EQ(t->get(0).text, name(r));
    EXPECT_EQ(t->deleted(), r % 7 == 0) << r;
    EXPECT_DOUBLE_EQ(t->get(1).number, r % 7 == 0 ? -double(r) : double(r)) << r;
    EXPECT_EQ(t->record().size(), 19u);
  }
}

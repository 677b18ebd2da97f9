/*
 * Exercises a Session from two sides: the table API on its Workspace and expression text run
 * through its Environment, checking that each side sees what the other did. The fixture gives
 * every test its own directory with two empty tables, Data and Company, and its own Session with
 * nothing open yet. A test therefore opens its tables first, fills them, and builds an index
 * before it seeks or sets a relation.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/dbf/table.h"
#include "runtime/expr/error.h"
#include "runtime/xbase/session.h"

using namespace quiln;

namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("quiln_xbase_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended early may have left a directory of this name, since process ids are reused.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
    // missing tables.
    ASSERT_TRUE(dbf::Table::create(path("Data.dbf"), {{"TICKET", 'C', 10, 0},
                                                      {"DATE", 'D', 8, 0},
                                                      {"TIME", 'C', 8, 0},
                                                      {"COMPANY", 'C', 10, 0},
                                                      {"GROSS", 'N', 10, 3}})
                    .ok());
    ASSERT_TRUE(dbf::Table::create(path("Company.dbf"), {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}}).ok());
  }
  // Runs before s_ is destroyed, so tables may still be open here; POSIX lets an open file be
  // unlinked.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  expr::Value eval(const std::string& text) { return s_.env().evaluate(text); }
  std::string str(const std::string& text) { return eval(text).string(); }
  double num(const std::string& text) { return eval(text).number(); }

  std::filesystem::path dir_;
  xbase::Session s_;
};

// Covers writing by field position, by alias and by bare name, then reading back through an index
// and a relation.
TEST_F(SessionTest, ExpressionsReadAndWriteFieldsOfWorkAreas) {
  auto& ws = s_.tables();
  ASSERT_TRUE(ws.area(1).use(path("Company.dbf"), "Company").ok());
  ASSERT_TRUE(ws.area(2).use(path("Data.dbf"), "Head").ok());
  ASSERT_TRUE(ws.select(1).ok());
  // Each pass works on the record just appended. FIELDPUT(1, ...) reaches CODE because it is the
  // first field of Company, the area selected above.
  for (auto [code, name] : {std::pair{"C1", "Alpha"}, {"C2", "Beta"}}) {
    ASSERT_TRUE(eval("DBAPPEND()").isNil());
    eval(std::string("FIELDPUT(1, '") + code + "')");
    eval(std::string("Company->NAME := '") + name + "'");
    eval("DBCOMMIT()");
    eval("DBUNLOCK()");
  }
  ASSERT_TRUE(ws.area(1).createIndex(path("Company.ntx"), "upper(code)").ok());

  // Bare names such as TICKET and DATE below resolve in the selected area, so Head has to be
  // selected before they are assigned.
  ASSERT_TRUE(ws.select("Head").ok());
  eval("DBAPPEND()");
  eval("TICKET := '0000000001'");
  eval("DATE := CTOD('15/12/2026')");
  eval("TIME := '08:30:00'");
  eval("COMPANY := 'C2'");
  eval("GROSS := 1234.5");
  eval("DBCOMMIT()");
  eval("DBUNLOCK()");
  // The relation looks up Head's COMPANY in Company's index, so the index on upper(code) must
  // exist by now. Moving Head with goTop then brings Company to C2, which is why NAME reads Beta
  // below.
  ASSERT_TRUE(ws.area(2).setRelation(ws.area(1), "COMPANY").ok());
  ASSERT_TRUE(ws.area(2).goTop().ok());

  // Field widths decide the key: 8 characters of date, 8 of time and 10 of ticket give 26 with no
  // separators.
  EXPECT_EQ(str("dtos(date)+time+ticket"), "2026121508:30:000000000001");
  // A field read keeps its padding: Beta is 4 characters of a 30 character field, so 26 spaces
  // follow.
  EXPECT_EQ(str("Company->NAME"), std::string("Beta") + std::string(26, ' '));
  // Without a width STR() takes the field's own format, 10 wide with 3 decimals.
  EXPECT_EQ(str("STR(GROSS)"), "  1234.500");
  EXPECT_EQ(num("Head->(RECNO())"), 1);
  EXPECT_EQ(str("ALIAS()"), "HEAD");
  EXPECT_EQ(str("Company->(INDEXKEY(0))"), "upper(code)");
  // The seek runs with Company as the current area and moves it from C2 to C1 while Head stays
  // put, so the next read gives Alpha.
  EXPECT_TRUE(eval("Company->(DBSEEK('C1'))").logicalValue());
  EXPECT_EQ(str("TRIM(Company->NAME)"), "Alpha");
}

// Builds an index from expression text, walks it in key order, seeks by a partial key, and checks
// how a bad key is reported.
TEST_F(SessionTest, IndexKeysAreCompiledByTheEngine) {
  auto& ws = s_.tables();
  ASSERT_TRUE(ws.area(1).use(path("Data.dbf"), "Data", {.exclusive = true}).ok());
  auto& a = ws.area(1);
  // Date is the same in all three records, so time alone decides the order: 07 is record 2, 08 is
  // record 3, 09 is record 1.
  const char* times[] = {"09:00:00", "07:00:00", "08:00:00"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a.append().ok());
    ASSERT_TRUE(a.put("TICKET", dbf::Value::character(std::to_string(i + 1))).ok());
    ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(text::fromYmd(2026, 12, 15))).ok());
    ASSERT_TRUE(a.put("TIME", dbf::Value::character(times[i])).ok());
  }
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.createIndex(path("Data.ntx"), "dtos(date)+time+ticket").ok());
  ASSERT_TRUE(a.goTop().ok());
  std::vector<uint32_t> order;
  while (!a.eof()) {
    order.push_back(a.recno());
    ASSERT_TRUE(a.skip(1).ok());
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 1}));
  // Only the date and the hour are given. The key of record 3 starts 2026121508, and a matching
  // start is enough to find it.
  auto found = a.seek("2026121508");
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(*found);
  EXPECT_EQ(a.recno(), 3u);

  // A key that names nothing fails the build with a message naming the expression.
  Status bad = a.createIndex(path("Bad.ntx"), "nosuchfield+1");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("nosuchfield+1"), std::string::npos);
}

// Keys of fields and DTOS() read the record's bytes directly; every other form is the engine's.
// Either way the index holds what the engine makes of the expression on each record.
TEST_F(SessionTest, IndexKeysHoldTheEnginesValueOfTheExpression) {
  auto& ws = s_.tables();
  ASSERT_TRUE(ws.area(1).use(path("Data.dbf"), "Data", {.exclusive = true}).ok());
  auto& a = ws.area(1);
  // The values are picked so that every key below sorts as records 2, 3, 1, though the records
  // were entered otherwise. Gross gives 9.5, 10, 100; company gives C1, C10, c2, where lower case
  // sorts after upper case; a blank date comes before any real one.
  const struct {
    const char* ticket;
    int day;  // 0: a blank date
    const char* company;
    double gross;
  } rows[] = {{"3", 15, "c2", 100}, {"1", 0, "C1", 9.5}, {"2", 14, "C10", 10}};
  for (const auto& r : rows) {
    ASSERT_TRUE(a.append().ok());
    ASSERT_TRUE(a.put("TICKET", dbf::Value::character(r.ticket)).ok());
    // Day 0 skips the put, so the date stays as append left it, blank.
    if (r.day) {
      ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(text::fromYmd(2026, 12, r.day))).ok());
    }
    ASSERT_TRUE(a.put("COMPANY", dbf::Value::character(r.company)).ok());
    ASSERT_TRUE(a.put("GROSS", dbf::Value::numeric(r.gross)).ok());
  }
  ASSERT_TRUE(a.commit().ok());
  const struct {
    const char* key;
    std::vector<uint32_t> order;
  } cases[] = {
      {"dtos(date)+time+ticket", {2, 3, 1}},
      {"company + DTOS( date )", {2, 3, 1}},
      {"DATE", {2, 3, 1}},
      {"GROSS+GROSS", {2, 3, 1}},      // numbers added, not texts joined
      {"upper(company)+ticket", {2, 3, 1}},
      {"STR(GROSS,6,1)+ticket", {2, 3, 1}},
      {"ticket", {2, 3, 1}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(a.createIndex(path("K.ntx"), c.key).ok()) << c.key;
    ASSERT_TRUE(a.goTop().ok());
    std::vector<uint32_t> order;
    while (!a.eof()) {
      order.push_back(a.recno());
      auto key = a.keyFor(0);
      ASSERT_TRUE(key.ok());
      // Evaluated while a stands on the same record, so the stored key and the engine's value
      // describe the same data.
      const expr::Value v = eval(c.key);
      // DATE and GROSS+GROSS give values that are not character, with no string to compare, so for
      // them only the order is checked.
      if (v.type() == expr::Type::Char) {
        EXPECT_EQ(*key, v.string()) << c.key << " record " << a.recno();
      }
      ASSERT_TRUE(a.skip(1).ok());
    }
    EXPECT_EQ(order, c.order) << c.key;
  }
}

// Opening through DBUSEAREA, with a second Session playing the other workstation.
TEST_F(SessionTest, UseAndNetErrFromExpressions) {
  // The name has no extension and the wrong case for Data.dbf, so the open works only if both are
  // resolved.
  s_.env().define("cPath", expr::Value::str(path("DATA")));
  eval("DBUSEAREA(.T., , cPath, 'D1', .F.)");
  EXPECT_EQ(str("ALIAS()"), "D1");
  // A second workspace cannot open it shared while it is held exclusively.
  xbase::Session other;
  // Variables belong to one environment, so the second session needs its own cPath.
  other.env().define("cPath", expr::Value::str(path("data")));
  other.env().evaluate("DBUSEAREA(.T., , cPath, 'D2', .T.)");
  EXPECT_TRUE(other.env().evaluate("NETERR()").logicalValue());
  // Closing gives up the exclusive hold; the same open then succeeds and NETERR() goes back to
  // false.
  eval("DBCLOSEAREA()");
  other.env().evaluate("DBUSEAREA(.T., , cPath, 'D2', .T.)");
  EXPECT_FALSE(other.env().evaluate("NETERR()").logicalValue());
  // A table that does not exist is an error, not a sharing refusal.
  EXPECT_THROW(eval("DBUSEAREA(.T., , 'nowhere/none', 'X')"), expr::RuntimeError);
}

// Changes an indexed field under a record lock and checks that the index follows.
TEST_F(SessionTest, LockAndUnlockByRecordNumberKeepTheIndex) {
  auto& ws = s_.tables();
  ASSERT_TRUE(ws.area(1).use(path("Company.dbf"), "Company").ok());
  auto& a = ws.area(1);
  for (const char* code : {"C1", "C2"}) {
    ASSERT_TRUE(a.append().ok());
    ASSERT_TRUE(a.put("CODE", dbf::Value::character(code)).ok());
    ASSERT_TRUE(a.unlockAll().ok());
  }
  ASSERT_TRUE(a.createIndex(path("Company.ntx"), "code").ok());
  ASSERT_TRUE(eval("DBSEEK('C2')").logicalValue());
  ASSERT_TRUE(eval("DBRLOCK(RECNO())").logicalValue());
  // The record's key changes from C2 to C9, so its old entry must go and a new one appear. The
  // seeks below check both halves.
  eval("FIELDPUT(1, 'C9')");
  eval("DBRUNLOCK(RECNO())");
  EXPECT_FALSE(eval("DBSEEK('C2')").logicalValue());
  EXPECT_TRUE(eval("DBSEEK('C9')").logicalValue());
  auto report = a.index(0)->verify();
  ASSERT_TRUE(report.ok());
  // Still two entries for two records: a stale C2 left beside C9 would make three.
  EXPECT_EQ(report->entries.size(), 2u);
}

// GROSS is 10 wide and the value has 11 digits, so it cannot fit even without its decimals.
TEST_F(SessionTest, AFieldTooWideIsADataWidthError) {
  ASSERT_TRUE(s_.tables().area(1).use(path("Data.dbf"), "Data", {.exclusive = true}).ok());
  eval("DBAPPEND()");
  try {
    eval("GROSS := 12345678901");
    FAIL() << "no runtime error";
  } catch (const expr::RuntimeError& e) {
    EXPECT_EQ(e.genCode(), expr::GenCode::DataWidth);
  }
}

}  // namespace

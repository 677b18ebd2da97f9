// Backup pairs between Quiln and the other xBase programs of a site. The reference runtime's readings
// of a pair we wrote, and the pair it wrote (tests/interop/REF1.dbf, REF2.dbf: its DBCREATE, DBAPPEND,
// FIELDPUT and DBDELETE), were taken by hand and are kept here as tables.
#include <cstdlib>
#include <filesystem>

#include "maintenance/tests/archive_fixture.h"
#include "maintenance/ticket_archive.h"
#include "runtime/text/tis620.h"

namespace quiln::maintenance {
namespace {

using testing::ArchiveTest;

class ArchiveInteropTest : public ArchiveTest {};

// The reference runtime read this pair (QUILN_KEEP_PAIR=DIR keeps it for another look):
// LASTREC, FCOUNT, and per record TICKET|DTOS(DATE)|TIME|STR(GROSS,10,3)|STR(PRINT)|STAFF.
TEST_F(ArchiveInteropTest, APairWeWriteReadsAsTheReferenceRuntimeReadIt) {
  add({{"0000000001", d(1), "07:00:00", false, 2, 2, "SOM"}, {"0000000002", d(1), "08:00:00", true},
       {"0000000003", d(2), "09:30:00", false, 1, 0, "NOI"}, {"0000000004", d(7)}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(3), "IOP"));
  if (const char* keep = std::getenv("QUILN_KEEP_PAIR")) {
    for (const char* f : {"IOP1.DBF", "IOP2.DBF"})
      std::filesystem::copy_file(site.backup + f, std::string(keep) + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  struct Read {
    const char* file;
    uint32_t lastrec;
    int fcount;
    std::vector<std::string> records;
  };
  const Read reads[] = {
      {"IOP1.DBF", 2, 14,
       {"0000000001|20240501|07:00:00|  2001.000| 2|SOM   ", "0000000003|20240502|09:30:00|  1000.500| 0|NOI   "}},
      {"IOP2.DBF", 3, 10, {"202405010000001|0001|P1", "202405010000001|0002|P2", "202405020000003|0001|P1"}},
  };
  for (const Read& r : reads) {
    auto t = dbf::Table::open(site.backup + r.file);
    ASSERT_TRUE(t);
    dbf::Table& table = **t;
    EXPECT_EQ(*table.recordCount(), r.lastrec);
    EXPECT_EQ(table.header().storedCount, r.lastrec);
    EXPECT_EQ(table.fieldCount(), r.fcount);
    for (uint32_t n = 1; n <= r.lastrec; ++n) {
      ASSERT_TRUE(table.goTo(n));
      EXPECT_FALSE(table.deleted());
      auto f = [&](const char* name) { return std::string(table.raw(table.fieldIndex(name))); };
      std::string row = r.fcount == 14 ? f("TICKET") + "|" + f("DATE") + "|" + f("TIME") + "|" + f("GROSS") + "|" +
                                             f("PRINT") + "|" + f("STAFF")
                                       : f("INDENT") + "|" + f("ITEM") + "|" + f("PRODUCT").substr(0, 2);
      EXPECT_EQ(row, r.records[n - 1]) << r.file << " record " << n;
    }
    ASSERT_TRUE(table.close());
  }
}

TEST_F(ArchiveInteropTest, APairTheReferenceRuntimeWroteRestores) {
  for (const char* f : {"REF1.dbf", "REF2.dbf"})
    std::filesystem::copy_file(QUILN_SOURCE_DIR "/maintenance/tests/interop/" + std::string(f), site.backup + f);
  ASSERT_TRUE(restoreTickets(hk, "ref"));
  EXPECT_EQ(tickets(), (std::vector<std::string>{"0000000901 4 REF", "0000000903 1 REF"}));
  EXPECT_EQ(lineCount(), 3u);
  rdd::WorkArea& a = openPlain(ws, 1, "Data");
  ASSERT_TRUE(a.goTop());
  EXPECT_EQ(a.get(a.fieldIndex("REMARK1")).text.substr(0, 7), text::utf8ToTis620("ทดสอบ q"));
  EXPECT_DOUBLE_EQ(a.get(a.fieldIndex("GROSS")).number, 12345.678);
  EXPECT_EQ(a.get(a.fieldIndex("DATE")).date, text::fromYmd(2026, 3, 1));
  ASSERT_TRUE(ws.closeAll());
}

}  // namespace
}  // namespace quiln::maintenance

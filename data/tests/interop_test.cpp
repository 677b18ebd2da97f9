// An independent reader, Perl's XBase module, reads the tables and indexes we write and agrees
// with us record for record and key for key: Thai text, deleted records, numbers, blank dates, and
// indexes kept up by shared appends and key changes as well as bulk-built ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "data/access.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/dbf/table.h"
#include "runtime/ntx/ntx.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"
#include "tools/admin/demo/demo_data.h"

namespace quiln::data {
namespace {

bool perlHasXBase() { return std::system("perl -MXBase -MXBase::Index -e 1 >/dev/null 2>&1") == 0; }

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string perlRead(const std::string& dbf, const std::string& ntx) {
  const std::string cmd = "perl " QUILN_SOURCE_DIR "/data/tests/interop/read_table.pl '" + dbf + "' '" + ntx + "'";
  std::string text;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return text;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return text;
}

// The same text as read_table.pl prints, from our own reading of the files.
std::string ourRead(const std::string& dbf, const std::string& ntx) {
  std::ostringstream out;
  dbf::TableOptions ro;
  ro.readOnly = true;
  auto t = dbf::Table::open(dbf, ro);
  EXPECT_TRUE(t);
  dbf::Table& table = **t;
  for (uint32_t r = 1; r <= *table.recordCount(); ++r) {
    EXPECT_TRUE(table.goTo(r));
    out << r << '\t' << (table.deleted() ? '*' : ' ');
    for (int f = 0; f < table.fieldCount(); ++f) {
      const dbf::Field& field = table.fields()[static_cast<size_t>(f)];
      std::string_view raw = table.raw(f);
      out << '\t' << field.name << '=';
      if (field.type == dbf::FieldType::Character) {
        while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
        out << hex(raw);
      } else if (field.type == dbf::FieldType::Numeric) {
        if (raw.find_first_not_of(' ') == std::string_view::npos || raw.find('*') != std::string_view::npos) {
          out << "undef";
        } else {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(field.decimals), table.get(f).number);
          out << buf;
        }
      } else if (field.type == dbf::FieldType::Date) {
        const text::Date d = table.get(f).date;
        out << (d == text::kEmptyDate ? "" : text::dtos(d));
      }
    }
    out << '\n';
  }
  auto ix = ntx::Index::open(os::localFileSystem(), ntx, os::ShareMode::Shared, true);
  EXPECT_TRUE(ix);
  EXPECT_TRUE((*ix)->goTop());
  while (!(*ix)->eof()) {
    out << "K\t" << hex((*ix)->currentKey()) << '\t' << (*ix)->currentRecno() << '\n';
    EXPECT_TRUE((*ix)->skip(1));
  }
  return out.str();
}

TEST(Interop, PerlXBaseReadsOurTablesAndIndexesAsWeDo) {
  if (!perlHasXBase()) {
    if (std::getenv("QUILN_REQUIRE_INTEROP")) FAIL() << "perl with XBase (libdbd-xbase-perl) is not installed";
    GTEST_SKIP() << "perl with XBase (libdbd-xbase-perl) is not installed";
  }
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  ASSERT_TRUE(addUsers(site, admin::demoUsers()));
  ASSERT_TRUE(admin::writeDemoData(site, text::fromYmd(2024, 5, 31), 7, {"ADMIN", "CLERK"}));

  // Shared writes through the helpers: appends with index upkeep, a key change, marks, a blank
  // date and a negative number.
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock;
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(OPEN(ctx, site.data, "Data", "dtos(date)+time+ticket", false, "Data", "Data", "Head"));
  rdd::WorkArea& head = ws.current();
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(ADD_REC(ctx, 0));
    ASSERT_TRUE(REC_LOCK(ctx, 0));
    ASSERT_TRUE(head.put("TICKET", dbf::Value::character("99000000" + std::to_string(10 + i))));
    if (i % 7 != 0) {
      ASSERT_TRUE(head.put("DATE", dbf::Value::ofDate(text::fromYmd(2024, 5, 1 + i % 28))));
    }
    ASSERT_TRUE(head.put("TIME", dbf::Value::character("12:00:00")));
    ASSERT_TRUE(head.put("REMARK1", dbf::Value::character(text::utf8ToTis620("ทดสอบภาษาไทย " + std::to_string(i)))));
    ASSERT_TRUE(head.put("GROSS", dbf::Value::numeric(i % 5 == 0 ? -12.345 : 1234.5 * i)));
    if (i % 6 == 0) {
      ASSERT_TRUE(head.setDeleted(true));
    }
    ASSERT_TRUE(head.unlockAll());
  }
  ASSERT_TRUE(head.goTo(3));
  ASSERT_TRUE(REC_LOCK(ctx, 0));
  ASSERT_TRUE(head.put("TIME", dbf::Value::character("23:59:59")));  // moves its key
  ASSERT_TRUE(head.unlockAll());
  ASSERT_TRUE(ws.closeAll());

  for (const char* name : {"Data", "WData", "Audit", "Userlist", "Company"}) {
    const TableDef& def = *findTable(name);
    const std::string dbf = tablePath(site, def), ntx = indexPath(site, def);
    const std::string ours = ourRead(dbf, ntx);
    EXPECT_NE(ours.find("K\t"), std::string::npos) << name;
    EXPECT_EQ(perlRead(dbf, ntx), ours) << name;
  }
}

}  // namespace
}  // namespace quiln::data

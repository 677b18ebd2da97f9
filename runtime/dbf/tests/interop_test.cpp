// Files we write, read back by an independent reader: Perl's XBase module (libdbd-xbase-perl).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>

#include "runtime/dbf/table.h"
#include "runtime/dbf/tests/test_support.h"

using namespace quiln;
using namespace quiln::dbf;
using namespace quiln::dbf::testing;

namespace {

std::string dir_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool havePerlXBase() { return std::system("perl -MXBase -e 1 >/dev/null 2>&1") == 0; }

// One line per record: deletion flag, then the fields, separated by '|'; undef as "~".
std::string readWithPerl(const std::string& path) {
  std::string script = dir_of(path) + "/read.pl";
  writeBytes(script,
             "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
             "for my $i (0 .. $t->last_record) { my @r = $t->get_record($i);\n"
             "  print join('|', map { defined $_ ? $_ : '~' } @r), \"\\n\"; }\n");
  std::string out;
  FILE* p = ::popen(("perl " + script + " " + path).c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

TEST(Interop, PerlXBaseReadsWhatWeWrite) {
  if (!havePerlXBase()) {
    if (std::getenv("QUILN_REQUIRE_INTEROP")) FAIL() << "Perl XBase is not installed";
    GTEST_SKIP() << "Perl XBase is not installed";
  }
  std::string dir = tempDir("interop");
  for (bool exclusive : {true, false}) {
    std::string path = dir + (exclusive ? "/EXCL.DBF" : "/SHARED.DBF");
    ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 12, 0}, {"AMT", 'N', 8, 2}, {"DAY", 'D', 8, 0},
                                     {"OK", 'L', 1, 0}, {"WIDE", 'C', 300, 0}})
                    .ok());
    auto t = Table::open(path, {.exclusive = exclusive});
    ASSERT_TRUE(t.ok());
    struct Row {
      const char* name;
      double amt;
      text::Date day;
      bool ok, deleted;
    } rows[] = {{"\xca\xc1\xaa\xd2\xc2", 1234.5, text::fromYmd(2025, 1, 31), true, false},
                {"ANAN", -7.25, text::kEmptyDate, false, true}};
    for (const Row& r : rows) {
      ASSERT_TRUE((*t)->append().ok());
      ASSERT_TRUE((*t)->put(0, Value::character(r.name)).ok());
      ASSERT_TRUE((*t)->put(1, Value::numeric(r.amt)).ok());
      ASSERT_TRUE((*t)->put(2, Value::ofDate(r.day)).ok());
      ASSERT_TRUE((*t)->put(3, Value::boolean(r.ok)).ok());
      ASSERT_TRUE((*t)->put(4, Value::character(std::string(299, 'w') + "!")).ok());
      ASSERT_TRUE((*t)->setDeleted(r.deleted).ok());
      ASSERT_TRUE((*t)->commit().ok());
    }
    ASSERT_TRUE((*t)->close().ok());
    std::string wide = std::string(299, 'w') + "!";
    EXPECT_EQ(readWithPerl(path), "0|\xca\xc1\xaa\xd2\xc2|1234.5|20250131|1|" + wide + "\n" +
                                      "1|ANAN|-7.25|~|0|" + wide + "\n")
        << (exclusive ? "exclusive" : "shared");
  }
}

// quiln-admin on damaged and hostile sites: a fault is a line and status 1, never an abort, and
// print-ticket changes nothing whatever the site's templates ask.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "data/testing/site.h"
#include "runtime/dbf/table.h"

namespace quiln::admin {
namespace {

namespace fs = std::filesystem;
using quiln::testing::readAll;
using quiln::testing::TempFolder;

// status is the exit code, or -1 when the command could not be started or a signal ended it; out
// holds stdout and stderr together.
struct Outcome {
  int status;
  std::string out;
};

Outcome run(const std::string& args) {
  // The shell splits args, so callers quote their own paths. The time limit turns a hang into a
  // failing status, and the empty stdin means a question cannot wait for an answer.
  const std::string cmd = std::string("timeout 120 '") + QUILN_ADMIN + "' " + args + " 2>&1 </dev/null";
  Outcome r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int st = ::pclose(p);
  // An abort of the tool arrives as a signal or as a status above 128, so it cannot pass for the
  // status 1 the tests expect.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Every file under folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Paths are kept relative to folder. Two snapshots are equal only when the same files exist with
  // the same bytes, so a file added, removed or rewritten shows; a new empty folder does not.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = readAll(e.path());
  return files;
}

// One demo site for the whole program; each test works on a copy of its own.
class ToolFaultsTest : public ::testing::Test {
 protected:
  // Building the demo site is done once; the password file lies beside the site folder, so the
  // copies do not carry it.
  static void SetUpTestSuite() {
    demo_ = std::make_unique<TempFolder>();
    std::ofstream(demo_->file("pw")) << "demo12\n";
    const Outcome r = run("create-site --demo '" + demo_->file("site") + "' --password-file '" + demo_->file("pw") + "'");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  static void TearDownTestSuite() { demo_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(demo_);
    fs::copy(demo_->file("site"), site, fs::copy_options::recursive);
    // The settings name the demo's folders: point them at the copy.
    std::string settings = readAll(ini);
    const std::string from = demo_->file("site") + "/";
    // The search starts again from the beginning after each replacement. It ends because the
    // copy's path does not contain the demo's path.
    for (size_t at; (at = settings.find(from)) != std::string::npos;) settings.replace(at, from.size(), site + "/");
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << settings;
  }

  // The first of the demo's tickets that prints as it stands (a few are marked deleted).
  int printableTicket() {
    // Ticket numbers are tried from 1, which leaves 0 free to mean that none of the first twenty
    // printed; callers must check for it.
    for (int n = 1; n <= 20; ++n)
      if (run("print-ticket --settings '" + ini + "' --ticket " + std::to_string(n) + " --out '" +
              root.file("probe.pdf") + "'").status == 0)
        return n;
    return 0;
  }

  // The PDF goes beside the site folder, not into it, so a snapshot of the site shows only what
  // the command did to the site itself.
  Outcome printTicket(int number) {
    return run("print-ticket --settings '" + ini + "' --ticket " + std::to_string(number) + " --out '" +
               root.file("ticket.pdf") + "'");
  }

  // The range of dates is wide enough to take in the demo's tickets whatever day the site was
  // created.
  Outcome report() {
    return run("report --settings '" + ini + "' --code COMPANY --from 01/01/2000 --to 31/12/2099 --out '" +
               root.file("report.pdf") + "'");
  }

  static inline std::unique_ptr<TempFolder> demo_;
  // These four are initialised in this order, each path from the one before: root, then site, then
  // ini and folders. Reordering them would read a string not yet built.
  TempFolder root;
  std::string site = root.file("site");
  std::string ini = site + "/QUILN.INI";
  data::SiteFolders folders{site + "/table/", site + "/data/", site + "/backup/", site + "/work/"};
};

TEST_F(ToolFaultsTest, ReportOnATableOrIndexThatWillNotOpenIsALineAndStatusOne) {
  // Seven bytes are far less than an index header. Forty bytes of a DBF keep the 32-byte file
  // header and only 8 bytes of the first 32-byte field descriptor, so the table breaks off inside
  // its field list.
  struct Case {
    const char* file;
    size_t keep;  // bytes kept of the file, the rest cut off
  } cases[] = {{"table/RepList.NTX", 7}, {"table/Userlist.NTX", 7}, {"table/Company.DBF", 40}};
  // The untouched copy must give a report first, so that the failures below come from the damage.
  ASSERT_EQ(report().status, 0);
  for (const Case& c : cases) {
    const fs::path file = fs::path(site) / c.file;
    const std::string whole = readAll(file);
    fs::resize_file(file, c.keep);
    const Outcome r = report();
    EXPECT_EQ(r.status, 1) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(file.filename().string()), std::string::npos) << r.out;
    // Putting the whole file back leaves one damaged file per case, and an intact site for the
    // read-only check after the loop.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << whole;
  }
  if (::geteuid() != 0) {  // root opens read-only files for writing all the same
    // Only the files lose their write permission; the folder keeps its own, so they can still be
    // deleted afterwards.
    for (const auto& e : fs::directory_iterator(folders.table))
      if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::remove);
    const Outcome r = report();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(".DBF"), std::string::npos) << r.out;
  }
}

// Rebuilds the Data table from the catalogue's fields without INDENT, gives it a sound index and
// one ticket, and expects print-ticket to name the absent field.
TEST_F(ToolFaultsTest, PrintTicketOnADataTableWithoutALinkKeyNamesTheField) {
  const data::TableDef& def = *data::findTable("Data");
  std::vector<dbf::FieldSpec> fields;
  for (const dbf::FieldSpec& f : def.fields)
    if (f.name != "INDENT") fields.push_back(f);
  const std::string table = data::tablePath(folders, def), index = data::indexPath(folders, def);
  fs::remove(table);
  fs::remove(index);
  ASSERT_TRUE(dbf::Table::create(table, fields));
  {
    // The block ends the session, with table and index closed, before the record is added and the
    // tool opens the same files. The index can be built because its key does not need INDENT.
    xbase::Session session;
    rdd::WorkArea& area = session.tables().area(1);
    ASSERT_TRUE(area.use(table));
    ASSERT_TRUE(area.createIndex(index, def.key));
    ASSERT_TRUE(area.close());
  }
  // Ticket 1 is stored zero-filled to ten places. With the record present, the error is about the
  // field and not about an unknown ticket.
  data::testing::addRecords(folders, "Data",
                            {{{"TICKET", dbf::Value::character("0000000001")},
                              {"DATE", dbf::Value::ofDate(text::fromYmd(2024, 3, 1))},
                              {"TIME", dbf::Value::character("08:00:00")}}});
  const Outcome r = printTicket(1);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("INDENT"), std::string::npos) << r.out;
}

TEST_F(ToolFaultsTest, PrintTicketRefusesWhatATemplateAsksThatWouldWriteAFile) {
  // A ticket that prints with the original template, so that a failure below comes from the line
  // added to it.
  const int ticket = printableTicket();
  ASSERT_GT(ticket, 0);
  // VALTYPE turns whatever a call returns into a character, so the expression is printable and +
  // can join two calls: the first opens the audit table as Trail, the second tries to write. The
  // FIELDPUT case explicitly asks for a writable table and must still meet "read-only"; the last
  // case goes for HEAD, which the template's own line does not open.
  struct Case {
    const char* expression;
    const char* said;  // in the error line
  } cases[] = {
      {R"(VALTYPE(DBCREATE(CDRV2 + "Audit", {{"X", "C", 1, 0}})))", "DBCREATE"},
      {R"(VALTYPE(DBUSEAREA(.T., , CDRV2 + "Audit", "Trail")) + VALTYPE(ORDCREATE(CDRV2 + "Other", , "TIME")))", "ORDCREATE"},
      {R"(VALTYPE(DBUSEAREA(.T., , CDRV2 + "Audit", "Trail")) + VALTYPE(DBCREATEINDEX(CDRV2 + "Audit", "TIME")))",
       "DBCREATEINDEX"},
      {R"(VALTYPE(DBUSEAREA(.T., , CDRV2 + "Audit", "Trail", .T., .F.)) + VALTYPE(FIELDPUT(3, "X")))", "read-only"},
      {R"(VALTYPE(DBUSEAREA(.T., , CDRV2 + "Audit", "Trail")) + VALTYPE(DBAPPEND()))", "read-only"},
      {R"(VALTYPE(HEAD->(DBDELETE())))", "read-only"},
  };
  const fs::path ticketTemplate = fs::path(folders.table) / "Ticket1.txt";
  const std::string original = readAll(ticketTemplate);
  for (const Case& c : cases) {
    std::ofstream(ticketTemplate, std::ios::binary | std::ios::app)
        << "H SAYC3    45   413 " << c.expression << "\r\n";
    // Taken after the template has been changed, so the added line is in both snapshots and any
    // difference is the command's doing.
    const auto before = snapshot(site);
    const Outcome r = printTicket(ticket);
    EXPECT_EQ(r.status, 1) << c.expression << "\n" << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    // Comparing inside EXPECT_TRUE makes a failure show the expression instead of the bytes of
    // every file.
    EXPECT_TRUE(snapshot(site) == before) << c.expression;
    // The original text goes back after each case; otherwise the added lines would pile up and an
    // earlier expression would fail first.
    std::ofstream(ticketTemplate, std::ios::binary | std::ios::trunc) << original;
  }
}

}  // namespace
}  // namespace quiln::admin

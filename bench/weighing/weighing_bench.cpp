// The weighing screen's logic on a generated site of 1,000,000 tickets and 2,000,000 lines (shared
// tables, as workstations open them): opening the screen on the latest ticket, next and previous
// with their status line, saving a ticket and a line, two-pass weighing with 200 trucks on site (the
// list read, a truck recalled), the search list's first page, and a search that finds nothing. The
// measurements run in a child process so that its peak memory is its own.
// Run: bench_weighing [FOLDER] [TICKETS]; the folder is emptied first (QUILN_BENCH_KEEP=1 keeps it
// and reuses it on the next run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bench/common/bench_helpers.h"
#include "core/event_sounds.h"
#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/catalogue.h"
#include "data/on_site.h"
#include "data/site.h"
#include "data/zero.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "platform/local/local_clock.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"
#include "weighing/ticket_printer.h"
#include "weighing/on_site_list.h"
#include "data/access.h"
#include "platform/grid/area_model.h"
#include "weighing/weighing_screen.h"
#include "weighing/weight_reader.h"

using namespace quiln;
using Clock = std::chrono::steady_clock;

namespace {

// main replaces both values from the command line before anything reads them, so generate can rely
// on them as fixed.
std::string root = "/tmp/quiln-bench-weighing";
uint32_t tickets = 1'000'000;
// Ticket i is dated i / kPerDay days after this one. With the default 1,000,000 tickets the days
// run from 0 to 999, so the last tickets fall on 27 September 2023.
const text::Date firstDay = text::fromYmd(2021, 1, 1);
constexpr uint32_t kPerDay = 1000;

using bench::check;

// The number travels as a double. Values near 2e13 lie well below 2^53, so adding i stays exact
// and each ticket keeps its own INDENT.
std::string indentOf(uint32_t i) { return data::ZERO(20210101000000.0 + i, 15); }

void put(rdd::WorkArea& a, const char* f, dbf::Value v) { check(a.put(f, std::move(v)), "put"); }

// Fills the site in bulk with every table opened exclusively. Data and WData get their rows first
// and their index afterwards, so the index is built once instead of being updated on two or three
// million appends. One work area serves all tables in turn, which is why each is closed before the
// next is used.
void generate(const data::SiteFolders& f) {
  check(data::createPermanentTables(f, "1"), "create");
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  rdd::Workspace ws;
  rdd::WorkArea& a = ws.area(1);
  auto table = [&](const data::TableDef& def) { return data::tablePath(f, def); };
  const data::TableDef& head = *data::findTable("Data");
  const data::TableDef& detail = *data::findTable("WData");
  check(a.use(table(head), {}, exclusive), "use Data");
  for (uint32_t i = 0; i < tickets; ++i) {
    check(a.append(), "append");
    put(a, "TICKET", dbf::Value::character(data::ZERO(i + 1, 10)));
    put(a, "DATE", dbf::Value::ofDate(firstDay + text::Date(i / kPerDay)));
    put(a, "TIME", dbf::Value::character(bench::timeOf(i, kPerDay)));
    put(a, "CARTYPE", dbf::Value::character("IN"));
    // Cycles through the four companies entered below: i = 5 gives 5 % 4 + 1 = 2, so C002.
    put(a, "COMPANY", dbf::Value::character("C00" + std::to_string(i % 4 + 1)));
    put(a, "SUBCON", dbf::Value::character("S01"));
    put(a, "REMARK1", dbf::Value::character("80-1234"));
    // The ticket carries the sum of its two equal lines. For i = 1500 each line has gross 25500
    // and tare 9000, and the ticket has 51000 and 18000. Change these formulas together with those
    // in the WData loop.
    put(a, "GROSS", dbf::Value::numeric(2 * (25000 + i % 1000)));
    put(a, "TARE", dbf::Value::numeric(2 * (9000 + i % 500)));
    put(a, "INDENT", dbf::Value::character(indentOf(i)));
    put(a, "STAFF", dbf::Value::character("ADMIN"));
  }
  check(a.createIndex(data::indexPath(f, head), head.key), "index Data");
  check(a.close(), "close");
  check(a.use(table(detail), {}, exclusive), "use WData");
  for (uint32_t i = 0; i < tickets; ++i) {
    for (int l = 1; l <= 2; ++l) {
      check(a.append(), "append");
      // Both lines repeat their ticket's INDENT, which is the value that ties them to it.
      put(a, "INDENT", dbf::Value::character(indentOf(i)));
      // Two numbers per ticket keep RECORD unique: ticket 0 takes offsets 1 and 2, ticket 1 takes
      // 3 and 4. The factor 2.0 makes the sum a double, so it cannot wrap as a 32-bit product
      // could.
      put(a, "RECORD", dbf::Value::character(data::ZERO(20210101000000.0 + 2.0 * i + l, 15)));
      put(a, "ITEM", dbf::Value::character(data::ZERO(l, 4)));
      put(a, "DATE", dbf::Value::ofDate(firstDay + text::Date(i / kPerDay)));
      put(a, "PRODUCT", dbf::Value::character("SAND"));
      put(a, "GROSS", dbf::Value::numeric(25000 + i % 1000));
      put(a, "TARE", dbf::Value::numeric(9000 + i % 500));
    }
  }
  check(a.createIndex(data::indexPath(f, detail), detail.key), "index WData");
  check(a.close(), "close");
  // Holds the codes that the generated tickets and the measured saves use, so their look-ups find
  // a record.
  const std::pair<const char*, std::vector<std::pair<const char*, const char*>>> codes[] = {
      {"Cartype", {{"IN", "in"}}}, {"Company", {{"C001", "one"}, {"C002", "two"}, {"C003", "three"}, {"C004", "four"}}},
      {"Subcon", {{"S01", "sub"}}}, {"Product", {{"SAND", "sand"}}}};
  for (const auto& [name, rows] : codes) {
    const data::TableDef& def = *data::findTable(name);
    check(a.use(table(def), {}, exclusive), "use");
    // These tables are small, so their existing index is opened before the appends and takes each
    // key as it comes.
    check(a.openIndex(data::indexPath(f, def)), "index");
    for (const auto& [code, n] : rows) {
      check(a.append(), "append");
      put(a, "CODE", dbf::Value::character(code));
      put(a, "NAME", dbf::Value::character(n));
    }
    check(a.close(), "close");
  }
}

// Answers with an engaged value of zero, which is a reading and not the absence of one. The
// weights that matter are set by the line dialogs.
struct Reader : weighing::WeightReader {
  std::optional<double> read(int) override { return 0.0; }
};
// Leaves the table where it stands. The codes typed below exist in their tables, so the run does
// not depend on a choice being made here.
struct Picker : core::CodePicker {
  void pick(core::CodeKind, const std::string&) override {}
};
// Swallows printing, so no printing work enters the timings.
struct NoPrinter : weighing::TicketPrinter {
  void PROPRN(int, bool) override {}
  void PROPRN2(bool) override {}
  void BARPRN() override {}
};
// Saves on its first run and cancels on later ones, so one object yields at most one line even
// when the screen asks again. The flag is not reset, hence a new object for each measured line.
struct OneLine : weighing::LineDialogRunner {
  bool done = false;
  weighing::LineDialogEnd run(weighing::WeighingScreen& s, bool) override {
    if (done) return weighing::LineDialogEnd::Cancel;
    done = true;
    s.line().cdGross = 30000;
    s.line().cdTare = 10000;
    return weighing::LineDialogEnd::Save;
  }
};

// One save of the given weights, then cancel.
struct Pass : weighing::LineDialogRunner {
  // Tare comes first: Pass(10000, 0) is a truck weighed in empty, and Pass(10000, 30000) is the
  // same truck weighed out loaded.
  Pass(double tare, double gross) : tare(tare), gross(gross) {}
  double tare, gross;
  bool done = false;
  weighing::LineDialogEnd run(weighing::WeighingScreen& s, bool) override {
    if (done) return weighing::LineDialogEnd::Cancel;
    done = true;
    s.line().cdTare = tare;
    s.line().cdGross = gross;
    return weighing::LineDialogEnd::Save;
  }
};

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Processor time of this process, so that a busy machine shows in the wall time only.
double cpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500,000 ns give 2000.5.
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the steps in a fixed order on one screen, each starting from the position and data the
// previous one left. Each timing takes the wall clock and the processor time together just before
// the measured call; preparation stays outside them. The settings, user and ports are declared
// before the screen so that they outlive it.
void measure(const data::SiteFolders& f) {
  core::Settings settings;
  settings.CDRV1 = f.table;
  settings.CDRV2 = f.data;
  settings.CCONDV = "123456";
  settings.CAUDITR = "Y";
  settings.CWFORMAT = " 999,999.999";
  settings.CDLIMIT = "12";
  // With "N", TSOUND returns before it looks for a file, so no disk access for sounds is measured.
  settings.CSOUND = "N";
  core::CurrentUser user;
  // Padded to six bytes, the form in which USERCHK leaves an accepted user's code.
  user.CUSER = "BENCH ";
  user.cTrustee = std::string(20, core::kRightGranted);
  platform::FakeUi ui;
  platform::LocalClock clock;
  platform::FakeSound sound;
  core::EventSounds sounds(settings, sound);
  core::ProgramSession session(settings, user, ui, clock);
  Picker picker;
  Reader reader;
  NoPrinter printer;
  weighing::WeighingScreen screen({session, settings, user, ui, sound, sounds, picker, reader, printer});

  auto t = Clock::now();
  double c = cpuMs();
  // The child's exit code 1 becomes the result of the whole benchmark through main's waitpid.
  if (!screen.open()) std::exit(1);
  std::printf("%-52s %9.2f ms  cpu %9.2f ms\n", "open the screen, show the latest ticket", ms(t), cpuMs() - c);
  std::printf("  status: %s\n", text::tis620ToUtf8(screen.vars().cRecStat).c_str());

  constexpr int kMoves = 1000;
  t = Clock::now();
  c = cpuMs();
  for (int i = 0; i < kMoves; ++i) screen.PROPREV();
  std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "previous ticket, displayed with its status (each)", ms(t) / kMoves,
              (cpuMs() - c) / kMoves);
  t = Clock::now();
  c = cpuMs();
  // As many steps forward as were taken back, so the walk returns towards the ticket it started
  // from.
  for (int i = 0; i < kMoves; ++i) screen.PRONEXT();
  std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "next ticket, displayed with its status (each)", ms(t) / kMoves,
              (cpuMs() - c) / kMoves);

  constexpr int kSaves = 50;
  double save = 0, line = 0, saveCpu = 0, lineCpu = 0;
  for (int i = 0; i < kSaves; ++i) {
    // An operator takes longer than a hundredth of a second between two tickets; without the pause
    // the loop would outrun the hundred link keys a second the site can hand out.
    ::usleep(20000);
    // Starting the new ticket and filling its codes happens before the clock is read, so only the
    // save and its display count.
    screen.PROEDIT(true);
    screen.vars().cCarType = "IN";
    screen.vars().cCompany = "C001";
    screen.vars().cSubcon = "S01";
    t = Clock::now();
    c = cpuMs();
    screen.PROGETU();
    save += ms(t);
    saveCpu += cpuMs() - c;
    OneLine dialog;
    screen.setLineDialog(&dialog);
    // The clocks start again here, which keeps the line's cost out of the ticket's sum.
    t = Clock::now();
    c = cpuMs();
    screen.press(weighing::ImageButton::AddLine);
    line += ms(t);
    lineCpu += cpuMs() - c;
  }
  std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "save a new ticket, then display it (each)", save / kSaves,
              saveCpu / kSaves);
  std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "add a line, then display the ticket (each)", line / kSaves,
              lineCpu / kSaves);

  // Two-pass weighing with 200 trucks on site: a first weighing adds its row to OnSite, the second
  // weighing of the same line removes it.
  {
    settings.CTWOPASS = "Y";
    // A kept folder may hold rows from an earlier run; removing the file makes the list start with
    // exactly the 200 rows below.
    std::filesystem::remove(data::onSitePath(f.data));
    {
      // The inner braces end the hold before the screen starts weighing and needs the list itself.
      data::OnSiteHold hold(session.tableContext(), f.data);
      for (int i = 0; i < 200; ++i) {
        data::OnSiteRow r;
        // These numbers start at 9e14, far above the generated RECORD values near 2e13, so they
        // match no generated line.
        r.record = data::ZERO(900000000000000.0 + i, 15);
        r.weight = 10000;
        r.date = clock.today();
        r.time = "08:00:00";
        hold.put(r.record, r);
      }
    }
    double first = 0, second = 0, firstCpu = 0, secondCpu = 0;
    for (int i = 0; i < kSaves; ++i) {
      ::usleep(20000);
      screen.PROEDIT(true);
      screen.vars().cCarType = "IN";
      screen.vars().cCompany = "C001";
      screen.vars().cSubcon = "S01";
      screen.PROGETU();
      // The two dialogs play the same truck: the first leaves the gross at 0, the second supplies
      // 30000 for the line just added while its ticket is still the current one.
      Pass in(10000, 0), out(10000, 30000);
      screen.setLineDialog(&in);
      t = Clock::now();
      c = cpuMs();
      screen.press(weighing::ImageButton::AddLine);
      first += ms(t);
      firstCpu += cpuMs() - c;
      screen.setLineDialog(&out);
      t = Clock::now();
      c = cpuMs();
      screen.press(weighing::ImageButton::EditLine);
      second += ms(t);
      secondCpu += cpuMs() - c;
    }
    std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "two-pass: first weighing of a line (each)", first / kSaves,
                firstCpu / kSaves);
    std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "two-pass: its second weighing (each)", second / kSaves,
                secondCpu / kSaves);
    // Each round adds one row and takes it away again, so 200 is the expected count. A list that
    // could not be read prints as 0.
    auto rows = data::readOnSite(f.data);
    std::printf("  trucks on site after: %zu\n", rows ? rows->size() : size_t(0));

    // The list as the screen opens it (OnSite read, names looked up), and a recall: one real truck
    // weighed in, found by its ticket number, its ticket shown and its line opened for weighing out.
    screen.PROEDIT(true);
    screen.vars().cCarType = "IN";
    screen.vars().cCompany = "C002";
    screen.vars().cSubcon = "S01";
    screen.PROGETU();
    Pass in(10000, 0);
    screen.setLineDialog(&in);
    screen.press(weighing::ImageButton::AddLine);
    // Copied now, because the recalls below move the screen to other tickets.
    const std::string waiting = screen.vars().cTicket;
    t = Clock::now();
    c = cpuMs();
    weighing::OnSiteList list;
    for (int i = 0; i < kSaves; ++i)
      check(list.load(f.data, session.tables(), clock.today(), clock.timeText()), "on-site list");
    std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "two-pass: the list of trucks on site read (each)",
                ms(t) / kSaves, (cpuMs() - c) / kSaves);
    std::printf("  trucks listed: %zu\n", list.entries().size());
    // Plays the operator who types a number and takes the match. No match or several matches
    // choose nothing.
    struct ByNumber : weighing::OnSiteRunner {
      std::string number;
      std::optional<size_t> run(weighing::WeighingScreen&, const weighing::OnSiteList& l) override {
        const std::vector<size_t> found = l.matching(number);
        if (found.size() == 1) return found.front();
        return std::nullopt;
      }
    } byNumber;
    // "0000000042" becomes "42".
    byNumber.number = std::to_string(std::strtoul(waiting.c_str(), nullptr, 10));  // typed without its zeros
    // Counts its runs and cancels, so the truck stays on site and the next round can recall it
    // again. The count printed at the end shows whether every recall reached the line.
    struct Opened : weighing::LineDialogRunner {
      int runs = 0;
      weighing::LineDialogEnd run(weighing::WeighingScreen&, bool) override {
        ++runs;
        return weighing::LineDialogEnd::Cancel;
      }
    } opened;
    screen.setOnSiteList(&byNumber);
    screen.setLineDialog(&opened);
    // From the first ticket, years away in the index.
    double recall = 0, recallCpu = 0;
    for (int i = 0; i < kSaves; ++i) {
      // Sent back before the clock starts, since each recall leaves the screen on the truck's
      // ticket.
      screen.PROTOP();
      t = Clock::now();
      c = cpuMs();
      screen.trucksOnSite();
      recall += ms(t);
      recallCpu += cpuMs() - c;
    }
    std::printf("%-52s %9.3f ms  cpu %9.3f ms\n", "two-pass: a truck recalled by its number (each)",
                recall / kSaves, recallCpu / kSaves);
    std::printf("  line dialogs opened: %d of %d, ticket %s\n", opened.runs, kSaves, waiting.c_str());
    // byNumber ends with this block, so the screen must let go of it first.
    screen.setOnSiteList(nullptr);
    settings.CTWOPASS = "N";
  }

  t = Clock::now();
  c = cpuMs();
  {
    std::vector<platform::AreaColumn> columns;
    // Each getter captures its own copy of the field pointer. The names are string literals, so
    // the pointers stay valid after the loop.
    for (const char* field : {"TICKET", "DATE", "TIME", "COMPANY", "REMARK1", "GROSS"})
      columns.push_back({QString::fromLatin1(field), 100, Qt::AlignLeft, [field](rdd::WorkArea& a) {
                           return QString::fromLatin1(a.get(field).value().text.c_str());
                         }});
    platform::AreaModel model(screen.head(), columns, data::raiseTableError);
    const int bottom = model.rowCount() - 1;
    // Reads 21 rows of 6 columns, 126 cells, as a visible page would.
    for (int r = bottom - 20; r <= bottom; ++r)
      for (int col = 0; col < 6; ++col) (void)model.data(model.index(r, col), Qt::DisplayRole);
    (void)screen.position();
    std::printf("%-52s %9.2f ms  cpu %9.2f ms\n", "search list: its last page with the current row", ms(t),
                cpuMs() - c);
    // A jump to the middle of the list (the scroll bar dragged), the ticket shown with its status.
    t = Clock::now();
    c = cpuMs();
    const int middle = model.rowCount() / 2;
    for (int col = 0; col < 6; ++col) (void)model.data(model.index(middle, col), Qt::DisplayRole);
    // Model rows count from 0 and screen positions from 1: in a list of 1000 rows the middle row
    // 500 is position 501. The position is handed over only when the move succeeded.
    if (model.moveTo(middle)) screen.knowPosition(uint64_t(middle) + 1);
    screen.PRODISP();
    std::printf("%-52s %9.2f ms  cpu %9.2f ms\n", "search list: a jump to its middle row, then display", ms(t),
                cpuMs() - c);
    std::printf("  status: %s\n", text::tis620ToUtf8(screen.vars().cRecStat).c_str());
  }
  // Another workstation saves a ticket: the count changes under the screen, which stands on a ticket
  // in the middle, so the next display must find its position again. A ticket of today lands at the
  // end of the order; one dated in the past (a correction) among the others.
  for (const bool past : {false, true}) {
    // A separate workspace stands for the other station. It opens the table without the exclusive
    // option, since the screen has it open too, and opens the index before the append so that the
    // new key enters it.
    rdd::Workspace other;
    rdd::WorkArea& a = other.area(1);
    check(a.use(data::tablePath(f, *data::findTable("Data"))), "use Data");
    check(a.openIndex(data::indexPath(f, *data::findTable("Data"))), "index Data");
    check(a.append(), "append");
    put(a, "TICKET", dbf::Value::character("9999999999"));
    // Day 100 is 11 April 2021, which on the default site lies before the screen's ticket and so
    // shifts its position by one.
    put(a, "DATE", dbf::Value::ofDate(past ? firstDay + 100 : clock.today()));
    put(a, "TIME", dbf::Value::character(past ? "05:00:00" : "23:59:59"));
    check(a.close(), "close");
    t = Clock::now();
    c = cpuMs();
    screen.PRONEXT();
    std::printf("%-52s %9.2f ms  cpu %9.2f ms\n",
                past ? "next ticket after another station saved one of the past"
                     : "next ticket after another station saved one of today",
                ms(t), cpuMs() - c);
    std::printf("  status: %s\n", text::tis620ToUtf8(screen.vars().cRecStat).c_str());
    // The count has not changed since the previous step, so the difference between the two timings
    // is the cost of finding the position again.
    t = Clock::now();
    c = cpuMs();
    screen.PRONEXT();
    std::printf("%-52s %9.2f ms  cpu %9.2f ms\n", "  and the next one", ms(t), cpuMs() - c);
  }

  for (const char* text : {"no such text", "99,999,999"}) {
    // Starting at the first ticket puts the whole order ahead of the search, its longest case.
    screen.PROTOP();
    t = Clock::now();
    c = cpuMs();
    screen.PROCSEEKS(text);
    std::printf("%-52s %9.2f ms  cpu %9.2f ms\n",
                (std::string("search from the first ticket, nothing found: ") + text).c_str(), ms(t), cpuMs() - c);
  }
  screen.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) root = argv[1];
  if (argc > 2) tickets = uint32_t(std::strtoul(argv[2], nullptr, 10));
  // Only the variable's presence counts; an empty value keeps the folder too.
  const bool keep = std::getenv("QUILN_BENCH_KEEP") != nullptr;
  data::SiteFolders f{root + "/table/", root + "/data/", root + "/backup/", root + "/work/"};
  // A reused site keeps the size it was generated with, whatever TICKETS says, and also the
  // tickets saved by earlier runs.
  if (!keep || !std::filesystem::exists(f.data + "Data.DBF")) {
    std::filesystem::remove_all(root);
    for (const std::string* p : {&f.table, &f.data, &f.backup, &f.work}) std::filesystem::create_directories(*p);
    const auto t = Clock::now();
    generate(f);
    std::printf("generated %u tickets and %u lines in %.1f s\n", tickets, 2 * tickets, ms(t) / 1000);
  }
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    measure(f);
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    // Linux reports ru_maxrss in kilobytes: 204800 prints as 200.0 MB.
    std::printf("%-52s %9.1f MB\n", "peak memory of the measuring process", ru.ru_maxrss / 1024.0);
    // _Exit does not flush stdio, so the results would be lost without this.
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Must follow the wait, because the child works on these files until it ends.
  if (!keep) std::filesystem::remove_all(root);
  // A child ended by a signal has no exit code and counts as 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

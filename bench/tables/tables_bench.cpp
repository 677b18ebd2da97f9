// The ticket table (the fields of Data) at 1,000,000 records, through the work areas as the
// screens use them. Each phase runs in a child process of its own so that its peak memory
// (getrusage) is its own. Run: bench_tables [FOLDER] [RECORDS] [ONLY]; the folder is emptied first.
// ONLY (for profiling one phase): keep a table and index made by an earlier run and run only the
// phases whose name contains it (make them with QUILN_BENCH_KEEP=1 set, which keeps the folder).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "bench/common/bench_helpers.h"
#include "data/catalogue.h"
#include "data/zero.h"
#include "runtime/dbf/table.h"
#include "runtime/xbase/session.h"
#include "runtime/rdd/workarea.h"

using namespace quiln;

namespace {

std::string folder = "/tmp/quiln-bench-tables/";
std::string only;
uint32_t records = 1'000'000;
const text::Date firstDay = text::fromYmd(2021, 1, 1);
constexpr uint32_t kPerDay = 1000;

std::string tableFile() { return folder + "Data.DBF"; }
std::string indexFile() { return folder + "Data.NTX"; }

using bench::check;

void fill(rdd::WorkArea& a, uint32_t i) {
  check(a.put("TICKET", dbf::Value::character(data::ZERO(i + 1, 10))), "put");
  check(a.put("DATE", dbf::Value::ofDate(firstDay + static_cast<text::Date>(i / kPerDay))), "put");
  check(a.put("TIME", dbf::Value::character(bench::timeOf(i, kPerDay))), "put");
  check(a.put("CARTYPE", dbf::Value::character("IN")), "put");
  check(a.put("COMPANY", dbf::Value::character("C00" + std::to_string(i % 7))), "put");
  check(a.put("REMARK1", dbf::Value::character("80-1234")), "put");
  check(a.put("GROSS", dbf::Value::numeric(25000 + i % 1000)), "put");
  check(a.put("TARE", dbf::Value::numeric(9000 + i % 500)), "put");
  check(a.put("INDENT", dbf::Value::character(std::to_string(20210101000000LL + i))), "put");
  check(a.put("STAFF", dbf::Value::character("ADMIN")), "put");
}

rdd::OpenOptions mode(bool exclusive) {
  rdd::OpenOptions o;
  o.exclusive = exclusive;
  return o;
}

bool selected(const char* name) { return only.empty() || std::string(name).find(only) != std::string::npos; }

// Runs one phase in a child; prints its time, rate and peak memory.
void phase(const char* name, uint64_t operations, const std::function<void()>& body) {
  if (!selected(name)) return;
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::printf("%-44s %9.3f s  cpu %7.3f s  %12.0f /s  peak RSS %6.1f MB\n", name, secs, cpu, operations / secs,
                ru.ru_maxrss / 1024.0);
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) folder = std::string(argv[1]) + "/";
  if (argc > 2) records = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc > 3) only = argv[3];
  if (only.empty()) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    check(dbf::Table::create(tableFile(), data::findTable("Data")->fields), "create");
  }
  std::printf("Data table, %u records, in %s\n", records, folder.c_str());

  phase("append (exclusive, no index)", records, [] {
    rdd::Workspace ws;
    rdd::WorkArea& a = ws.area(1);
    check(a.use(tableFile(), {}, mode(true)), "use");
    for (uint32_t i = 0; i < records; ++i) {
      check(a.append(), "append");
      fill(a, i);
    }
    check(a.close(), "close");
  });

  phase("index build dtos(date)+time+ticket", records, [] {
    rdd::Workspace ws;
    rdd::WorkArea& a = ws.area(1);
    check(a.use(tableFile(), {}, mode(true)), "use");
    check(a.createIndex(indexFile(), "dtos(date)+time+ticket"), "index");
    check(a.close(), "close");
  });

  // The same with the key compiled by the expression engine, as the program builds it. Into a
  // fresh file like the build above (and the reference's one build): replacing the file would add
  // the freeing of the old one's pages and blocks to this phase alone.
  const char* engineBuild = "index build, key by the expression engine";
  if (selected(engineBuild)) std::filesystem::remove(indexFile());
  phase(engineBuild, records, [] {
    xbase::Session session;
    rdd::WorkArea& a = session.tables().area(1);
    check(a.use(tableFile(), {}, mode(true)), "use");
    check(a.createIndex(indexFile(), "dtos(date)+time+ticket"), "index");
    check(a.close(), "close");
  });

  constexpr uint32_t kOps = 100'000;
  for (bool exclusive : {true, false}) {
    phase(exclusive ? "soft seeks of a date prefix (exclusive)" : "soft seeks of a date prefix (shared)", kOps,
          [exclusive] {
            rdd::Workspace ws;
            rdd::WorkArea& a = ws.area(1);
            check(a.use(tableFile(), {}, mode(exclusive)), "use");
            check(a.openIndex(indexFile()), "open index");
            std::mt19937 rng(1);
            const uint32_t days = records / kPerDay + 30;
            for (uint32_t i = 0; i < kOps; ++i) {
              const std::string day = text::dtos(firstDay + static_cast<text::Date>(rng() % days));
              auto r = a.seek(day, true);
              if (!r) check(r.status(), "seek");
            }
          });
  }

  for (bool exclusive : {true, false}) {
    phase(exclusive ? "appends with index upkeep (exclusive)" : "appends with index upkeep (shared)", kOps,
          [exclusive] {
            rdd::Workspace ws;
            rdd::WorkArea& a = ws.area(1);
            check(a.use(tableFile(), {}, mode(exclusive)), "use");
            check(a.openIndex(indexFile()), "open index");
            for (uint32_t i = 0; i < kOps; ++i) {
              check(a.append(), "append");
              fill(a, records + i);
              if (!exclusive) check(a.unlockAll(), "unlock");
            }
            check(a.close(), "close");
          });
  }
  if (only.empty() && !std::getenv("QUILN_BENCH_KEEP")) std::filesystem::remove_all(folder);
  return 0;
}

// quiln-admin check DIR|SETTINGS.INI [--days N]: every table of the catalogue opens, its header
// agrees with the file size and its index holds every record once, under the key its record gives,
// in order. With [Misc] TwoPass "Y", the trucks on site (OnSite) agree with the lines of the
// tickets of the last N days (default 30) and every row with its own line.
#include <cstdio>

#include "data/on_site.h"
#include "data/site.h"
#include "platform/local/local_clock.h"
#include "tools/admin/command.h"
#include "tools/admin/site_args.h"

namespace quiln::admin {
namespace {

int run(const Args& given) {
  Args args = given;
  int days = 0;
  if (!daysOption(args, days)) return 2;
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: quiln-admin check DIR|SETTINGS.INI [--days N]\n");
    return 2;
  }
  auto settings = siteSettingsOf(args[0]);
  if (!settings) return 2;
  const data::SiteFolders folders{settings->CDRV1, settings->CDRV2, settings->CDRV3, settings->CDRV4};
  size_t faults = 0;
  for (const data::TableDef& def : data::permanentTables()) {
    data::TableReport r = data::checkTable(folders, def);
    for (const std::string& f : r.faults) std::printf("FAULT %s\n", f.c_str());
    for (const std::string& n : r.notes) std::printf("NOTE  %s\n", n.c_str());
    if (r.faults.empty()) std::printf("ok    %s: %u records\n", def.name.c_str(), r.records);
    faults += r.faults.size();
  }
  if (keepsOnSite(*settings)) {
    platform::LocalClock clock;
    data::OnSiteReport r = data::checkOnSite(folders, settings->CPLATEF, clock.today() - (days - 1));
    for (const std::string& f : r.faults) std::printf("FAULT %s\n", f.c_str());
    for (const std::string& n : r.notes) std::printf("NOTE  %s\n", n.c_str());
    if (r.faults.empty())
      std::printf("ok    %s: %zu trucks on site, %zu waiting lines in the last %d days\n", data::kOnSiteTable, r.rows,
                  r.waiting, days);
    faults += r.faults.size();
  }
  if (faults) std::printf("%zu fault(s); quiln-admin reindex rebuilds a faulty index and the trucks on site\n", faults);
  return faults ? 1 : 0;
}

const Registration reg({"check", "DIR|SETTINGS.INI [--days N]  check every table and index of a site", run});

}  // namespace
}  // namespace quiln::admin

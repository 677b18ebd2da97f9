// quiln-admin reindex DIR|SETTINGS.INI [TABLE] [--days N]: rebuilds the indexes from the catalogue's
// keys, each table opened exclusively (so it fails while a workstation has the table open). With
// [Misc] TwoPass "Y" it also rebuilds the trucks on site (OnSite, or TABLE OnSite alone) from the
// waiting lines of the tickets of the last N days (default 30).
#include <cstdio>

#include "data/on_site.h"
#include "data/site.h"
#include "platform/local/local_clock.h"
#include "runtime/text/casefold.h"
#include "tools/admin/command.h"
#include "tools/admin/site_args.h"

namespace quiln::admin {
namespace {

int run(const Args& given) {
  Args args = given;
  int days = 0;
  if (!daysOption(args, days)) return 2;
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: quiln-admin reindex DIR|SETTINGS.INI [TABLE] [--days N]\n");
    return 2;
  }
  auto settings = siteSettingsOf(args[0]);
  if (!settings) return 2;
  const data::SiteFolders folders{settings->CDRV1, settings->CDRV2, settings->CDRV3, settings->CDRV4};
  const bool onSiteOnly = args.size() == 2 && text::equalsNoCase(args[1], data::kOnSiteTable);
  if (onSiteOnly && !keepsOnSite(*settings)) {
    std::fprintf(stderr, "quiln-admin: [Misc] TwoPass is not \"Y\": the site keeps no trucks on site\n");
    return 1;
  }
  std::vector<const data::TableDef*> tables;
  if (args.size() == 2 && !onSiteOnly) {
    const data::TableDef* def = tableNamed(args[1]);
    if (!def) return 2;
    tables.push_back(def);
  } else if (!onSiteOnly) {
    for (const data::TableDef& def : data::permanentTables()) tables.push_back(&def);
  }
  int failed = 0;
  for (const data::TableDef* def : tables) {
    if (!def->hasIndex()) continue;
    Status s = data::reindexTable(folders, *def);
    if (s) {
      std::printf("rebuilt %s\n", data::indexPath(folders, *def).c_str());
    } else {
      std::fprintf(stderr, "quiln-admin: %s: %s\n", def->name.c_str(), s.message().c_str());
      ++failed;
    }
  }
  if (keepsOnSite(*settings) && (onSiteOnly || args.size() == 1)) {
    platform::LocalClock clock;
    auto rows = data::rebuildOnSite(folders, settings->CPLATEF, clock.today() - (days - 1));
    if (rows) {
      std::printf("rebuilt %s: %zu trucks on site\n", data::onSitePath(folders.data).c_str(), *rows);
    } else {
      std::fprintf(stderr, "quiln-admin: %s: %s\n", data::kOnSiteTable, rows.status().message().c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}

const Registration reg({"reindex",
                        "DIR|SETTINGS.INI [TABLE] [--days N]  rebuild the indexes (tables opened exclusively) "
                        "and the trucks on site",
                        run});

}  // namespace
}  // namespace quiln::admin

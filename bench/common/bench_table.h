#pragma once
// A folder emptied and given one catalogue table of many records: appended on an exclusive open,
// its index built once at the end (faster than its upkeep per record).
#include <filesystem>
#include <functional>
#include <string>

#include "bench/common/bench_helpers.h"
#include "data/catalogue.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"

namespace quiln::bench {

// fill writes record i's fields; the new record is current.
inline void makeTable(const std::string& folder, const char* table, uint32_t records,
                      const std::function<void(rdd::WorkArea&, uint32_t)>& fill) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const data::TableDef& def = *data::findTable(table);
  const data::SiteFolders site{folder, folder, folder, folder};
  check(dbf::Table::create(data::tablePath(site, def), def.fields), "create");
  rdd::Workspace ws;
  rdd::OpenOptions x;
  x.exclusive = true;
  rdd::WorkArea& a = ws.area(1);
  check(a.use(data::tablePath(site, def), {}, x), "use");
  for (uint32_t i = 0; i < records; ++i) {
    check(a.append(), "append");
    fill(a, i);
  }
  check(a.createIndex(data::indexPath(site, def), def.key), "index");
  check(a.close(), "close");
}

}  // namespace quiln::bench

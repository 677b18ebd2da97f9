#pragma once
// The site fixture of the tests (target quiln_data_testing): a fresh site in a temporary folder,
// the four folders and every permanent table, empty; records added to its tables with their
// indexes kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/site.h"
#include "runtime/dbf/field.h"
#include "runtime/rdd/workarea.h"
#include "runtime/testing/support.h"
#include "runtime/xbase/session.h"

namespace quiln::data::testing {

using TempFolder = quiln::testing::TempFolder;

// Folders table/, data/, backup/, work/ under one temporary folder.
inline SiteFolders makeFolders(const TempFolder& root) {
  SiteFolders f{root.path() + "/table/", root.path() + "/data/", root.path() + "/backup/", root.path() + "/work/"};
  for (const std::string* p : {&f.table, &f.data, &f.backup, &f.work}) std::filesystem::create_directories(*p);
  return f;
}

inline SiteFolders makeSite(const TempFolder& root) {
  SiteFolders f = makeFolders(root);
  Status s = createPermanentTables(f);
  EXPECT_TRUE(s) << s.message();
  return f;
}

// Appends records (field name to value) to a table of the site, opened exclusively with its index.
inline void addRecords(const SiteFolders& site, const char* table,
                       const std::vector<std::map<std::string, dbf::Value>>& records) {
  const TableDef* def = findTable(table);
  ASSERT_NE(def, nullptr) << table;
  xbase::Session session;  // keys by the expression engine, as the program computes them
  rdd::WorkArea& area = session.tables().area(1);
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  ASSERT_TRUE(area.use(tablePath(site, *def), {}, exclusive)) << table;
  if (def->hasIndex()) {
    ASSERT_TRUE(area.openIndex(indexPath(site, *def))) << table;
  }
  for (const auto& record : records) {
    ASSERT_TRUE(area.append());
    for (const auto& [field, value] : record) ASSERT_TRUE(area.put(field, value)) << table << "." << field;
  }
  ASSERT_TRUE(area.close());
}

}  // namespace quiln::data::testing

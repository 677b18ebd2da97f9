#pragma once
// A fresh site in a temporary folder: the four folders and every permanent table, empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/catalogue.h"
#include "data/site.h"
#include "runtime/testing/support.h"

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

}  // namespace quiln::data::testing

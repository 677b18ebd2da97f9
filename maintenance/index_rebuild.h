#pragma once
// FGINDEX's logic: the nine tables with their folders, index files and keys, the seven boxes that
// choose them, and FINDEX, which packs one table and builds its index anew. The status label and the
// tone go through callbacks the dialog gives.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "maintenance/housekeeping.h"

namespace quiln::platform {
class Sound;
}

namespace quiln::maintenance {

struct RebuildTable {
  const char* file;   // as the messages show it
  data::Folder folder;
  const char* index;
  const char* key;
  int box;            // 1..7
};

const std::vector<RebuildTable>& rebuildTables();

// The seven boxes' captions (UTF-8); box 4 names the third table.
std::vector<QString> rebuildBoxCaptions(const std::string& ctableTis620);

struct IndexRebuild {
  Housekeeping& hk;
  platform::Sound& sound;
  std::function<void(const QString&)> status = {};  // the dialog's label, shown at once

  // FINDEX: nothing when not selected; otherwise the table packed and its index rebuilt, or the box
  // for a missing table or one in use; the tone in every case. True when packed and indexed.
  bool FINDEX(bool selected, const std::string& folder, const std::string& file, const std::string& index,
              const std::string& key);
  // FGINDEX2: every table whose box is checked, in order. The number of tables done.
  int FGINDEX2(const std::array<bool, 7>& boxes);
};

}  // namespace quiln::maintenance

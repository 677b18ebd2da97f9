#pragma once
// UserDirectory on the Userlist table of the table folder, reached as every screen reaches its
// tables: OPEN (shared, key "code", display name and index "Userlist") on the workstation's work
// areas, an exact seek of the 6-byte code, and every table closed again after each look-up, as the
// login leaves none open. A missing table or one not openable within 10 seconds gets OPEN's own
// message and answers Unavailable. A table without PASSHASH reads as legacy only.
#include <string>

#include "core/login.h"

namespace quiln::data {
struct TableContext;
}

namespace quiln::core {

class UserlistDirectory : public UserDirectory {
 public:
  // tableFolder: [Path] Table as in the settings (a prefix, mapped onto this file system by OPEN).
  UserlistDirectory(std::string tableFolder, data::TableContext& tables)
      : folder_(std::move(tableFolder)), tables_(tables) {}
  UserLookup find(std::string_view code6) override;

 private:
  std::string folder_;
  data::TableContext& tables_;
};

}  // namespace quiln::core

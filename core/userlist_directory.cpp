#include "core/userlist_directory.h"

#include "data/access.h"
#include "runtime/rdd/workarea.h"

namespace quiln::core {
namespace {

// The look-up closes every table however it ends, a runtime error included: the error dialog may
// let the program go on, and no table stays open outside a screen.
struct CloseAllTables {
  rdd::Workspace& workspace;
  ~CloseAllTables() { (void)workspace.closeAll(); }
};

std::string field(rdd::WorkArea& area, const char* name) {
  const int i = area.fieldIndex(name);
  return i < 0 ? std::string() : std::string(area.raw(i));
}

}  // namespace

UserLookup UserlistDirectory::find(std::string_view code6) {
  CloseAllTables closeAll{tables_.workspace};
  if (!data::OPEN(tables_, folder_, "Userlist", "code", false, "Userlist", "Userlist"))
    return {UserLookup::Outcome::Unavailable, {}};
  rdd::WorkArea& area = tables_.workspace.current();
  // The whole 6-byte key, so only the code equal to it is found.
  auto found = area.seek(std::string(code6));
  if (!found) data::raiseTableError(found.status(), "DBSEEK");
  if (!*found) return {UserLookup::Outcome::NotFound, {}};
  return {UserLookup::Outcome::Found,
          {field(area, "CODE"), field(area, "NAME"), field(area, "PASS_W"), field(area, "TRUSTEE"),
           field(area, "PASSHASH"), area.deleted()}};
}

}  // namespace quiln::core

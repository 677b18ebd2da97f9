/*
 * Sets up the settings, user and program context a site command works with. The context is built
 * on the same settings and user objects that readSettings and login fill later, so settings must
 * be read before login, which finds Userlist through CDRV1.
 */
#include "tools/admin/site_run.h"

#include <algorithm>
#include <cstdio>

#include "core/login.h"
#include "core/password.h"
#include "core/userlist_directory.h"
#include "data/access.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/casefold.h"
#include "tools/admin/site_args.h"

namespace quiln::admin {

// Members are built in the order the class declares them, so program_ has to stay last there: it
// is handed all the others.
SiteRun::SiteRun(std::string command)
    : command_(std::move(command)),
      settings_(std::make_unique<core::Settings>()),
      program_(*settings_, user_, ui_, clock_, sound_) {}

void SiteRun::readSettings(std::optional<std::string_view> file) {
  ReadOnlyProfile profile;
  core::readSettings(*settings_, file, profile);
}

data::SiteFolders SiteRun::folders() const {
  return {settings_->CDRV1, settings_->CDRV2, settings_->CDRV3, settings_->CDRV4};
}

bool SiteRun::login(const std::string& given) {
  data::TableContext& tables = program_.tables();
  std::string code = given;
  if (code.empty()) {
    if (!data::OPEN(tables, settings_->CDRV1, "Userlist", "code", false, "Userlist", "Userlist")) return false;
    rdd::WorkArea& users = tables.workspace.current();
    // Record 1 by number; being at the end afterwards means the table is empty.
    if (Status s = users.goTo(1); !s) data::raiseTableError(s, "DBGOTO");
    if (users.eof()) {
      (void)tables.workspace.closeAll();
      fail("the site has no user");
      return false;
    }
    auto first = users.get("CODE");
    if (!first) data::raiseTableError(first.status(), "FIELDGET");
    code = first->text;
    // The table is closed before the lookup below goes through the same workspace.
    if (Status s = tables.workspace.closeAll(); !s) data::raiseTableError(s, "DBCLOSEALL");
  }
  text::upperInPlace(code);
  // Short codes are blank-filled to the field's width. A longer one keeps its length, so it is not
  // cut down to some other user's code.
  code.resize(std::max<size_t>(core::kUserCodeLength, code.size()), ' ');
  core::UserlistDirectory users(settings_->CDRV1, tables);
  const core::UserLookup found = users.find(code);
  if (found.outcome == core::UserLookup::Outcome::Unavailable) return false;
  if (found.outcome == core::UserLookup::Outcome::NotFound) {
    fail("no user " + given);
    return false;
  }
  // The user is changed only once the record is found; a failed login leaves the earlier values in
  // place.
  user_.CUSER = found.record.code;
  user_.CSTAFF = found.record.name;
  user_.cTrustee = found.record.trustee;
  return true;
}

int SiteRun::fail(const std::string& text) const {
  std::fprintf(stderr, "quiln-admin %s: %s\n", command_.c_str(), text.c_str());
  return 1;
}

}  // namespace quiln::admin

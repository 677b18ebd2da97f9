#pragma once
// What the housekeeping commands (backup, restore, purge, audit-export) share: the site from
// --settings, the date options, a console for the boxes, and the runtime error turned into a line.
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "core/console_ui.h"
#include "core/settings.h"
#include "data/access.h"
#include "data/catalogue.h"
#include "maintenance/housekeeping.h"
#include "platform/local/local_clock.h"
#include "runtime/expr/error.h"
#include "runtime/expr/show.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/date.h"
#include "tools/admin/command.h"
#include "tools/admin/site_args.h"

namespace quiln::admin {

// The boxes as lines on stdout; questions take Yes when the command was given leave (--yes).
class HousekeepingConsole : public core::ConsoleUi {
 public:
  explicit HousekeepingConsole(bool yes) : core::ConsoleUi(std::cout), yes_(yes) {}
  bool question(const QString& text, const QString& title, platform::DefaultButton) override {
    return core::ConsoleUi::question(text, title,
                                    yes_ ? platform::DefaultButton::Yes : platform::DefaultButton::No);
  }

 private:
  bool yes_;
};

// --from/--to as dd/mm/yyyy; an empty value is the blank date. Nothing (with a line) when malformed.
inline std::optional<text::Date> dateOption(Args& args, const std::string& name, bool& given) {
  given = false;
  for (const std::string& a : args) {
    if (a == "--" + name || a.rfind("--" + name + "=", 0) == 0) given = true;
  }
  std::string v = takeOption(args, name);
  if (v.find_first_not_of(' ') == std::string::npos) return text::kEmptyDate;
  text::Date d = text::ctod(v);
  if (d == text::kEmptyDate) {
    std::fprintf(stderr, "quiln-admin: --%s %s is not a date (dd/mm/yyyy)\n", name.c_str(), v.c_str());
    return std::nullopt;
  }
  return d;
}

// Runs body with the site's settings and a workstation's tables; 0 when it gives true, 1 when it
// gives false or a runtime error ends it.
inline int withSite(const std::string& settingsArg, bool yes,
                    const std::function<bool(core::Settings&, data::TableContext&)>& body) {
  std::string file = settingsArg.empty() ? core::settingsPath(std::nullopt) : settingsArg;
  if (!isFile(file)) {
    std::fprintf(stderr, "quiln-admin: no settings file %s\n", file.c_str());
    return 2;
  }
  core::Settings settings;
  ReadOnlyProfile profile;
  core::readSettings(settings, std::string_view(file), profile);
  rdd::Workspace workspace;
  HousekeepingConsole ui(yes);
  platform::LocalClock clock;
  data::TableContext tables{workspace, ui, clock};
  try {
    const bool ok = body(settings, tables);
    (void)workspace.closeAll();
    return ok ? 0 : 1;
  } catch (const expr::RuntimeError& e) {
    (void)workspace.closeAll();
    std::printf("%s\n", expr::showError(e).c_str());
    return 1;
  }
}

inline data::SiteFolders foldersOf(const core::Settings& s) { return {s.CDRV1, s.CDRV2, s.CDRV3, s.CDRV4}; }

inline maintenance::Housekeeping housekeepingOf(const core::Settings& s, data::TableContext& tables) {
  return {tables, foldersOf(s), {}, maintenance::onSitePlateOf(s)};
}

}  // namespace quiln::admin

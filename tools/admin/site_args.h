#pragma once
// What the site commands share: finding a site's folders from "DIR" or "SETTINGS.INI", and the
// tables a command names.
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "data/catalogue.h"
#include "data/on_site.h"
#include "platform/profile/ini_file_profile.h"
#include "runtime/os/path.h"

namespace quiln::admin {

// Reads the settings file as start-up does but never writes to it: the site tools only look.
class ReadOnlyProfile : public platform::Profile {
 public:
  using Profile::get;
  std::optional<std::string> get(const std::string& file, std::string_view section, std::string_view key) override {
    return inner_.get(file, section, key);
  }
  bool put(const std::string&, std::string_view, std::string_view, std::string_view) override { return false; }

 private:
  platform::IniFileProfile inner_;
};

inline bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The settings file of a site argument: DIR/QUILN.INI (any letter case) or the file itself.
inline std::optional<std::string> settingsFileOf(const std::string& arg) {
  if (isFolder(arg)) {
    std::string ini = os::resolveNoCase((arg.back() == '/' ? arg : arg + "/") + "QUILN.INI");
    if (isFile(ini)) return ini;
    std::fprintf(stderr, "quiln-admin: %s holds no QUILN.INI\n", arg.c_str());
    return std::nullopt;
  }
  if (isFile(arg)) return arg;
  std::fprintf(stderr, "quiln-admin: %s: no such folder or settings file\n", arg.c_str());
  return std::nullopt;
}

// The settings of a site argument, read as start-up reads them.
inline std::optional<core::Settings> siteSettingsOf(const std::string& arg) {
  auto ini = settingsFileOf(arg);
  if (!ini) return std::nullopt;
  core::Settings settings;
  ReadOnlyProfile profile;
  core::readSettings(settings, *ini, profile);
  return settings;
}

// The four folders the site's settings name, as prefixes (mapped onto this file system at use).
inline std::optional<data::SiteFolders> siteFoldersOf(const std::string& arg) {
  auto settings = siteSettingsOf(arg);
  if (!settings) return std::nullopt;
  return data::SiteFolders{settings->CDRV1, settings->CDRV2, settings->CDRV3, settings->CDRV4};
}

// The site keeps its trucks on site in OnSite ([Misc] TwoPass "Y").
inline bool keepsOnSite(const core::Settings& settings) {
  return !settings.CTWOPASS.empty() && settings.CTWOPASS[0] == 'Y';
}

// --days N (1 to 3660; default data::kOnSiteDays): the days of lines OnSite is compared with or built
// from. False, with a line, when malformed.
inline bool daysOption(std::vector<std::string>& args, int& days) {
  days = data::kOnSiteDays;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool spaced = args[i] == "--days" && i + 1 < args.size();
    if (!spaced && args[i].rfind("--days=", 0) != 0) continue;
    const std::string v = spaced ? args[i + 1] : args[i].substr(7);
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + (spaced ? 2 : 1));
    days = 0;
    for (char c : v) days = (c >= '0' && c <= '9' && days < 10000) ? days * 10 + (c - '0') : 100000;
    if (v.empty() || days < 1 || days > 3660) {
      std::fprintf(stderr, "quiln-admin: --days %s: a number of days from 1 to 3660\n", v.c_str());
      return false;
    }
  }
  return true;
}

// A permanent table by name (any letter case), with a message when there is none.
inline const data::TableDef* tableNamed(const std::string& name) {
  if (const data::TableDef* def = data::findTable(name)) return def;
  std::fprintf(stderr, "quiln-admin: no table %s; the tables are:", name.c_str());
  for (const data::TableDef& d : data::permanentTables()) std::fprintf(stderr, " %s", d.name.c_str());
  std::fprintf(stderr, "\n");
  return nullptr;
}

}  // namespace quiln::admin

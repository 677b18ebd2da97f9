// quiln-admin backup, restore and purge: the same operations as the data-file dialogs, for a
// site's scheduled jobs. A line per outcome; a non-zero status on any failure.
#include <cstdio>

#include "maintenance/ticket_archive.h"
#include "runtime/text/tis620.h"
#include "tools/admin/housekeeping_args.h"

namespace quiln::admin {
namespace {

bool leftovers(const Args& args, const char* usage) {
  if (args.empty()) return false;
  std::fprintf(stderr, "usage: quiln-admin %s\n", usage);
  return true;
}

const char* const kBackupUsage = "backup --from DD/MM/YYYY --to DD/MM/YYYY --name NAME [--yes] [--settings FILE]";
const char* const kRestoreUsage = "restore --name NAME [--settings FILE]";
const char* const kPurgeUsage = "purge --from DD/MM/YYYY --to DD/MM/YYYY --yes [--settings FILE]";

std::optional<std::string> nameOption(Args& args) {
  std::string typed = takeOption(args, "name");
  auto name = maintenance::backupName(text::utf8ToTis620(typed));
  if (!name) std::fprintf(stderr, "quiln-admin: backup name \"%s\": 1 to 7 characters, no full stop, slash or blank\n", typed.c_str());
  return name;
}

int backup(const Args& given) {
  Args args = given;
  const std::string settings = takeOption(args, "settings");
  const bool yes = takeFlag(args, "yes");
  bool hasFrom = false, hasTo = false;
  auto from = dateOption(args, "from", hasFrom);
  auto to = dateOption(args, "to", hasTo);
  auto name = nameOption(args);
  if (leftovers(args, kBackupUsage) || !hasFrom || !hasTo) {
    if (!hasFrom || !hasTo) std::fprintf(stderr, "usage: quiln-admin %s\n", kBackupUsage);
    return 2;
  }
  if (!from || !to || !name) return 2;
  return withSite(settings, yes, [&](core::Settings& s, data::TableContext& tables) {
    maintenance::Housekeeping hk{tables, foldersOf(s)};
    return maintenance::backupTickets(hk, *from, *to, *name);
  });
}

int restore(const Args& given) {
  Args args = given;
  const std::string settings = takeOption(args, "settings");
  auto name = nameOption(args);
  if (leftovers(args, kRestoreUsage)) return 2;
  if (!name) return 2;
  return withSite(settings, false, [&](core::Settings& s, data::TableContext& tables) {
    maintenance::Housekeeping hk = housekeepingOf(s, tables);
    return maintenance::restoreTickets(hk, *name);
  });
}

int purge(const Args& given) {
  Args args = given;
  const std::string settings = takeOption(args, "settings");
  const bool yes = takeFlag(args, "yes");
  bool hasFrom = false, hasTo = false;
  auto from = dateOption(args, "from", hasFrom);
  auto to = dateOption(args, "to", hasTo);
  if (leftovers(args, kPurgeUsage)) return 2;
  if (!hasFrom || !hasTo || !yes) {
    std::fprintf(stderr, "usage: quiln-admin %s\n(--yes: the purge removes the tickets for good)\n", kPurgeUsage);
    return 2;
  }
  if (!from || !to) return 2;
  return withSite(settings, true, [&](core::Settings& s, data::TableContext& tables) {
    maintenance::Housekeeping hk = housekeepingOf(s, tables);
    return maintenance::purgeTickets(hk, *from, *to);
  });
}

const Registration regBackup({"backup", std::string(kBackupUsage).substr(7) +
                                            "  copy the tickets of a date range to NAME1/NAME2 in the backup folder "
                                            "(--yes replaces an existing pair)",
                              backup});
const Registration regRestore({"restore", std::string(kRestoreUsage).substr(8) +
                                              "  add the tickets and lines of the pair NAME1/NAME2 that the site lacks",
                               restore});
const Registration regPurge({"purge", std::string(kPurgeUsage).substr(6) +
                                          "  remove the tickets and lines of a date range for good",
                             purge});

}  // namespace
}  // namespace quiln::admin

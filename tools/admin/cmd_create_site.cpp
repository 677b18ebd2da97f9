// quiln-admin create-site DIR [--password-file F] [--demo]: a new site in DIR: the folders table,
// data, backup and work, every permanent table empty with its index, the ticket counter, a first
// user ADMIN with every right and a password (typed twice without echo, or the first line of F),
// the program's pictures and sounds, and the settings file DIR/QUILN.INI pointing into DIR. There
// is no built-in password.
//
// --demo adds code tables, users with different rights and a few
// hundred tickets; without --password-file the first user's password is generated. Generated
// passwords are shown once on stdout. Start the program from DIR: its working folder holds the
// main picture and the login sounds.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "core/password.h"
#include "core/settings.h"
#include "data/on_site.h"
#include "data/site.h"
#include "platform/local/local_clock.h"
#include "platform/profile/ini_file_profile.h"
#include "runtime/text/tis620.h"
#include "tools/admin/command.h"
#include "tools/admin/demo/demo_assets.h"
#include "tools/admin/demo/demo_data.h"
#include "tools/admin/demo/demo_templates.h"

namespace quiln::admin {
namespace {

namespace fs = std::filesystem;

int fail(const std::string& what) {
  std::fprintf(stderr, "quiln-admin create-site: %s\n", what.c_str());
  return 1;
}

// A password as the login field takes it (6 TIS-620 bytes, letters upper case, blank filled), or
// nothing with the reason.
std::optional<std::string> acceptPassword(const std::string& utf8, std::string& why) {
  const std::string bytes = text::utf8ToTis620(utf8);
  auto typed = core::typedField(bytes);
  if (!typed) {
    why = "a password has at most 6 characters";
    return std::nullopt;
  }
  if (typed->find_first_not_of(' ') == std::string::npos) {
    why = "the password is empty";
    return std::nullopt;
  }
  return typed;
}

std::optional<std::string> readLineWithoutEcho(const char* prompt) {
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios old {};
  const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Six characters that cannot be mistaken for one another, from the system's random source.
std::string generatePassword() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string p;
  for (size_t i = 0; i < core::kPasswordLength; ++i) p += alphabet[pick(random)];
  return p;
}

std::optional<std::string> firstPassword(const std::string& file, bool demo, bool& generated, std::string& why) {
  generated = false;
  if (!file.empty()) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
      why = "cannot read a password from " + file;
      return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return acceptPassword(line, why);
  }
  if (demo) {
    generated = true;
    return generatePassword();
  }
  if (!::isatty(STDIN_FILENO)) {
    why = "no terminal to type the password at; give it with --password-file";
    return std::nullopt;
  }
  auto first = readLineWithoutEcho("Password for ADMIN (up to 6 characters): ");
  if (!first) {
    why = "no password typed";
    return std::nullopt;
  }
  auto password = acceptPassword(*first, why);
  if (!password) return std::nullopt;
  auto again = readLineWithoutEcho("The same password again: ");
  std::string ignored;
  if (!again || acceptPassword(*again, ignored) != password) {
    why = "the two passwords differ";
    return std::nullopt;
  }
  return password;
}

int run(const Args& given) {
  Args args = given;
  const std::string passwordFile = takeOption(args, "password-file");
  const bool demo = takeFlag(args, "demo");
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::fprintf(stderr, "usage: quiln-admin create-site DIR [--password-file F] [--demo]\n");
    return 2;
  }
  std::error_code ec;
  const fs::path dir = fs::absolute(args[0], ec);
  if (ec) return fail(args[0] + ": " + ec.message());
  if (fs::exists(dir) && !fs::is_empty(dir, ec)) return fail(dir.string() + " exists and is not empty");

  bool generated = false;
  std::string why;
  auto password = firstPassword(passwordFile, demo, generated, why);
  if (!password) return fail(why);

  const std::string root = dir.string() + "/";
  data::SiteFolders folders{root + "table/", root + "data/", root + "backup/", root + "work/"};
  for (const std::string* f : {&folders.table, &folders.data, &folders.backup, &folders.work}) {
    fs::create_directories(*f, ec);
    if (ec) return fail(*f + ": " + ec.message());
  }
  if (Status s = data::createPermanentTables(folders); !s) return fail(s.message());

  // Users: the first holds every right; the demo's others get passwords of their own.
  std::vector<data::NewUser> users =
      demo ? demoUsers() : std::vector<data::NewUser>{{"ADMIN", text::utf8ToTis620("ผู้ดูแลระบบ"), data::allRights(), {}}};
  std::vector<std::pair<std::string, std::string>> shown;  // code, password
  for (size_t i = 0; i < users.size(); ++i) {
    std::string p = i == 0 ? *password : generatePassword();
    if (i > 0 || generated) shown.emplace_back(users[i].code, p);
    users[i].passHash = core::makePasswordHash(p);
    if (users[i].passHash.empty()) return fail("password hashing failed (out of memory)");
  }
  if (Status s = data::addUsers(folders, users); !s) return fail(s.message());

  // The settings file, through the settings layer so that every key is in it.
  const std::string ini = root + "QUILN.INI";
  {
    core::Settings settings;
    platform::IniFileProfile profile;
    core::readSettings(settings, ini, profile);
    settings.CDRV1 = folders.table;
    settings.CDRV2 = folders.data;
    settings.CDRV3 = folders.backup;
    settings.CDRV4 = folders.work;
    core::writeDialogSettings(settings, profile);
    if (profile.get(ini, "Path", "Table").value_or("") != folders.table) return fail("cannot write " + ini);
  }

  // The program's own pictures and sounds, for every new site: without them its button bars are
  // rows of blank buttons.
  if (Status s = writeDemoAssets(folders.table, root); !s) return fail(s.message());
  if (demo) {
    // The weigh buttons read the live scale on COM2, whose device is the link scripts/run-demo.sh
    // makes to quiln-admin scale-sim.
    platform::IniFileProfile profile;
    if (!profile.put(ini, "Comm", "Device#2", root + "scale2") || !profile.put(ini, "Comm", "Live", "Y"))
      return fail("cannot write " + ini);
    // Two-pass weighing: a line weighed once waits, listed in OnSite, for its second weighing.
    if (!profile.put(ini, "Misc", "TwoPass", "Y")) return fail("cannot write " + ini);
    // A truck whose empty weight is stored is weighed once: its tare is taken after the gross.
    if (!profile.put(ini, "Condition", "Tare", "IIF(cdTare = 0, VEHTARE(cRemark1), cdTare)"))
      return fail("cannot write " + ini);
    if (Status s = writeDemoTemplates(folders.table); !s) return fail(s.message());
    {
      // The demo templates' ticket fonts, sized in dots of a 300-dpi page.
      core::Settings settings;
      core::readSettings(settings, ini, profile);
      settings.CHEIGHT4 = "-42", settings.CWIDTH4 = "0";
      settings.CHEIGHT5 = "-48", settings.CWIDTH5 = "0";
      settings.CHEIGHT6 = "-80", settings.CWIDTH6 = "0";
      core::writeFontSettings(settings, profile);
    }
    std::vector<std::string> staff;
    for (const data::NewUser& u : users)
      if (u.trustee[0] == '\x02') staff.push_back(u.code);
    platform::LocalClock clock;
    auto summary = writeDemoData(folders, clock.today(), std::random_device()(), staff);
    if (!summary) return fail(summary.status().message());
    {
      core::Settings settings;
      core::readSettings(settings, ini, profile);
      auto onSite = data::rebuildOnSite(folders, settings.CPLATEF, clock.today() - (data::kOnSiteDays - 1));
      if (!onSite) return fail(onSite.status().message());
    }
    std::printf("Demo site in %s: %d tickets with %d lines, %d audit records.\n", root.c_str(), summary->tickets,
                summary->lines, summary->auditRecords);
  } else {
    std::printf("Site in %s.\n", root.c_str());
  }
  std::printf("Settings file: %s\n", ini.c_str());
  if (!shown.empty()) {
    std::printf("Users and their passwords (shown only this once):\n");
    for (const auto& [code, p] : shown) std::printf("  %-6s  %s\n", code.c_str(), p.c_str());
  }
  std::printf("Start the program from %s so that it finds the pictures and sounds there.\n", root.c_str());
  return 0;
}

const Registration reg({"create-site",
                        "DIR [--password-file F] [--demo]  create a site: folders, empty tables with their "
                        "indexes, the first user and QUILN.INI",
                        run});

}  // namespace
}  // namespace quiln::admin

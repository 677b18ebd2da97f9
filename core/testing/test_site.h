/*
 * Builds the folder a test starts from, on real disk. writeSite makes the folder and an INI whose
 * paths all point back into it, then has writeUserlist fill the user table there before the demo
 * assets are added. Table and asset failures travel as Status and become exceptions in writeSite,
 * which stops a test from going on with half a site.
 */
#pragma once
// A small site for the program's tests: settings file, a Userlist with known users, and the demo
// pictures and sounds.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/login.h"
#include "runtime/dbf/table.h"
#include "tools/admin/demo/demo_assets.h"

namespace quiln::core::testing {

inline Status writeUserlist(const std::string& path, const std::vector<UserRecord>& users, bool withHash = true) {
  std::vector<dbf::FieldSpec> fields = {
      {"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0}, {"PASS_W", 'C', 6, 0}, {"TRUSTEE", 'C', 20, 0}};
  // Leaving PASSHASH out gives a table with PASS_W alone, so the put below has to hang on the same
  // flag.
  if (withHash) fields.push_back({"PASSHASH", 'C', 128, 0});
  if (Status s = dbf::Table::create(path, fields); !s) return s;
  dbf::TableOptions options;
  options.exclusive = true;
  auto opened = dbf::Table::open(path, options);
  if (!opened.ok()) return opened.status();
  dbf::Table& t = *opened.value();
  for (const UserRecord& u : users) {
    if (Status s = t.append(); !s) return s;
    for (auto [field, value] : {std::pair{"CODE", &u.code}, {"NAME", &u.name}, {"PASS_W", &u.passW},
                                {"TRUSTEE", &u.trustee}}) {
      if (Status s = t.put(field, dbf::Value::character(*value)); !s) return s;
    }
    if (withHash) {
      if (Status s = t.put("PASSHASH", dbf::Value::character(u.passHash)); !s) return s;
    }
    // The mark applies to the record just appended, after its fields are filled.
    if (u.deleted) {
      if (Status s = t.setDeleted(true); !s) return s;
    }
  }
  return t.close();
}

// <root>/QUILN.INI with every folder at <root>/, and the demo pictures and sounds.
inline void writeSite(const std::filesystem::path& root, const std::vector<UserRecord>& users,
                      const std::string& sound = "N") {
  std::filesystem::create_directories(root);
  // The trailing slash is needed because file names are joined straight onto this text, as in
  // folder + "Userlist.DBF".
  const std::string folder = root.string() + "/";
  std::ofstream ini(root / "QUILN.INI");
  ini << "[Main]\r\nName=Test Weighbridge Co.\r\n[Path]\r\nTable=" << folder << "\r\nExe=" << folder
      << "\r\nBackUp=" << folder << "\r\nWork=" << folder << "\r\n[Misc]\r\nSound=" << sound << "\r\n";
  // Closing flushes the buffered text, so the INI is complete before the next steps.
  ini.close();
  if (Status s = writeUserlist(folder + "Userlist.DBF", users); !s) throw std::runtime_error(s.message());
  if (Status s = admin::writeDemoAssets(folder, folder); !s) throw std::runtime_error(s.message());
}

}  // namespace quiln::core::testing

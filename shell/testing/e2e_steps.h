#pragma once
// The program's own steps as the end-to-end tests take them: a demo site made and changed through
// quiln-admin, the login, a menu entry, leaving the program.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/testing/e2e_desktop.h"

namespace quiln::testing::e2e {

// quiln-admin with its arguments; its output (both streams) in *output.
int runAdmin(const std::string& admin, const std::vector<std::string>& args, std::string* output = nullptr);
// A folder of the temporary folder named name and the process id, emptied.
std::filesystem::path freshFolder(const std::string& name);
// The site's QUILN.INI with its first from replaced by to; false when from is not there.
bool changeSetting(const std::filesystem::path& site, const std::string& from, const std::string& to);
// The last record of a table as quiln-admin dumps it.
std::string lastRecord(const std::string& admin, const std::filesystem::path& site, const std::string& table);
// A fresh demo site made by the real quiln-admin, its administrator's password set to password.
bool createDemoSite(const std::string& admin, const std::filesystem::path& site, const std::string& password,
                    std::string* output);

// The login dialog answered; the main window's id, empty when it did not show.
std::string logIn(Desktop& desktop, const std::string& user, const std::string& password);
// Opens a menu entry by its accelerators (alt+first, then second) and waits for the window titled title.
std::string openEntry(Desktop& desktop, const std::string& main, const std::string& first, const std::string& second,
                      const std::string& title);
// "ออกจากโปรแกรม" by its accelerator, the question answered; whether the program then ended with 0.
bool leave(Desktop& desktop, const std::string& main);

// What the program wrote to its output (folder/quiln.out), for failure messages.
std::string readOutput(const std::filesystem::path& folder);

// The steps of a run, for the assertion at the end: each step seen is appended.
struct Steps {
  std::string seen;
  void operator()(const std::string& step) { seen += step + "\n"; }
};

}  // namespace quiln::testing::e2e

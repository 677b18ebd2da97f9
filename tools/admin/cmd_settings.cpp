// quiln-admin settings [FILE]: reads a settings file exactly as start-up does (so missing keys are
// added to it) and prints every settings variable as NAME=value in UTF-8, in the order of reading.
#include <cstdio>
#include <optional>

#include "core/settings.h"
#include "platform/profile/ini_file_profile.h"
#include "runtime/text/tis620.h"
#include "tools/admin/command.h"

namespace quiln::admin {
namespace {

int run(const Args& args) {
  if (args.size() > 1) {
    std::fprintf(stderr, "usage: quiln-admin settings [FILE]\n");
    return 2;
  }
  std::optional<std::string_view> file;
  if (!args.empty()) file = args[0];
  core::Settings settings;
  platform::IniFileProfile profile;
  core::readSettings(settings, file, profile);
  for (const core::SettingRef& v : core::settingRefs(settings)) {
    std::string value = v.kind == core::SettingKind::Text ? text::tis620ToUtf8(*v.text)
                                                         : core::numberText(*v.number);
    std::string line = std::string(v.name) + "=" + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

const Registration reg({"settings",
                        "[FILE]  read a settings file as start-up does (adding missing keys) and "
                        "print every settings variable",
                        run});

}  // namespace
}  // namespace quiln::admin

#pragma once
// The run of a site command that evaluates the site's own expressions (eval, print-ticket,
// report): the settings read as start-up reads them but never written, a console for the boxes,
// the local clock, no sound, and the program's own context on them. Its session is opened once,
// so a template or a report sees the same functions, variables and tables here as in the program.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/console_ui.h"
#include "core/program_context.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/catalogue.h"
#include "platform/local/local_clock.h"
#include "platform/ports/sound.h"

namespace quiln::admin {

// A command has no loudspeaker: TSOUND still answers as it does in the program.
class SilentSound : public platform::Sound {
 public:
  bool playWav(const std::string&, bool) override { return true; }
  void tone(double, double) override {}
};

class SiteRun {
 public:
  // command names the lines of the messages: "quiln-admin <command>: ...".
  explicit SiteRun(std::string command);
  SiteRun(const SiteRun&) = delete;
  SiteRun& operator=(const SiteRun&) = delete;

  // Reads the settings as start-up does (nothing: the default settings file), never writing to
  // the file.
  void readSettings(std::optional<std::string_view> file);

  core::Settings& settings() { return *settings_; }
  core::CurrentUser& user() { return user_; }
  core::ProgramContext& program() { return program_; }
  core::ProgramSession& session() { return program_.session(); }
  data::SiteFolders folders() const;

  // Logs in as the user with this code, or as the site's first user when code is empty, as the
  // login does: CUSER, CSTAFF and cTrustee from Userlist. Leaves no table open. False after a line
  // (or OPEN's message); a damaged table is the runtime error.
  bool login(const std::string& code);

  // "quiln-admin <command>: text" on stderr; 1.
  int fail(const std::string& text) const;

 private:
  std::string command_;
  std::unique_ptr<core::Settings> settings_;
  core::CurrentUser user_;
  core::ConsoleUi ui_;
  platform::LocalClock clock_;
  SilentSound sound_;
  core::ProgramContext program_;
};

}  // namespace quiln::admin

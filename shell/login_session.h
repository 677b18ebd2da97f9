#pragma once
// PASSENTRY without its widgets: what OK does, and what happens after the dialog.
#include <QString>
#include <optional>
#include <string>

#include "core/login.h"

namespace quiln::platform {
class Ui;
}

namespace quiln::core {
class EventSounds;
}  // namespace quiln::core

namespace quiln::shell {

// A typed text as TIS-620 bytes; nothing when a character has no TIS-620 byte (such a text
// cannot be a stored code or password, so the attempt is refused).
std::optional<std::string> typedBytes(const QString& typed);

class LoginSession {
 public:
  LoginSession(core::UserDirectory& users, core::CurrentUser& user, platform::Ui& ui, core::EventSounds& sounds)
      : users_(users), user_(user), ui_(ui), sounds_(sounds) {}

  // The dialog opened: event sound 1.
  void opened();
  // OK: USERCHK with both fields as typed. False after the refusal box (or OPEN's message), and
  // the dialog stays open for another attempt; there is no limit on attempts.
  bool attempt(const QString& code, const QString& password);
  // After the dialog, however it closed: loop1.wav when a user is logged in; the result.
  bool finish();

 private:
  core::UserDirectory& users_;
  core::CurrentUser& user_;
  platform::Ui& ui_;
  core::EventSounds& sounds_;
};

}  // namespace quiln::shell

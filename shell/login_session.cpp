/*
 * Turns the typed login fields into TIS-620 bytes, has USERCHK check them against the user
 * directory, and after the dialog plays the login loop if the shared current user is logged in.
 */
#include "shell/login_session.h"

#include <QList>

#include "core/event_sounds.h"
#include "platform/ports/ui.h"
#include "runtime/text/tis620.h"

namespace quiln::shell {

std::optional<std::string> typedBytes(const QString& typed) {
  std::string out;
  for (char32_t cp : typed.toUcs4()) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    const unsigned char b = text::codePointToTis620(cp);
    // Zero can stand for "no such byte" because code points below 0x80, NUL included, were handled
    // above.
    if (b == 0) return std::nullopt;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

void LoginSession::opened() { sounds_.TSOUND(1); }

bool LoginSession::attempt(const QString& code, const QString& password) {
  const std::optional<std::string> c = typedBytes(code), p = typedBytes(password);
  core::LoginResult r = core::LoginResult::Refused;
  if (c && p) {
    r = core::USERCHK(users_, user_, *c, *p);
  } else {
    // USERCHK does not run on this path, so what an earlier attempt left in the shared user is
    // emptied here.
    user_.CUSER.clear();
    user_.CSTAFF.clear();
    user_.cTrustee.clear();
  }
  if (r == core::LoginResult::Accepted) return true;
  // An unavailable Userlist has shown OPEN's message already; a second box would only mislead.
  if (r == core::LoginResult::Refused)
    ui_.information(QString::fromUtf8(core::kLoginRefusedMessage), QString::fromUtf8(core::kLoginRefusedTitle));
  return false;
}

bool LoginSession::finish() {
  if (!user_.loggedIn()) return false;
  sounds_.playLoginLoop();
  return true;
}

}  // namespace quiln::shell

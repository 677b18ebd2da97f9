/*
 * Checks a typed code and password against the user directory and fills the current user only when
 * both match. The typed fields are normalised first, then the record is sought, and the password
 * is compared last.
 */
#include "core/login.h"

namespace quiln::core {

const char* const kLoginRefusedMessage = "ชื่อและรหัสผ่านไม่ถูกต้อง";
const char* const kLoginRefusedTitle = "  ส่วนบันทึกรหัสผ่าน";

LoginResult USERCHK(UserDirectory& users, CurrentUser& user, std::string_view code,
                    std::string_view password) {
  // Cleared before any check, so every early return leaves no earlier user signed in.
  user.CUSER.clear();
  user.CSTAFF.clear();
  user.cTrustee.clear();
  const std::optional<std::string> code6 = typedField(code, kUserCodeLength);
  const std::optional<std::string> password6 = typedField(password, kPasswordLength);
  if (!code6 || !password6) return LoginResult::Refused;

  const UserLookup found = users.find(*code6);
  // Kept apart from Refused, because the user has already seen a message about the failed open.
  if (found.outcome == UserLookup::Outcome::Unavailable) return LoginResult::Unavailable;
  if (found.outcome != UserLookup::Outcome::Found) return LoginResult::Refused;
  const UserRecord& r = found.record;
  // The seek is exact on the 6-byte key; a directory that hands back another code is not trusted.
  if (r.code != *code6 || r.deleted) return LoginResult::Refused;
  if (!PASSCHK({r.passW, r.passHash}, *password6)) return LoginResult::Refused;

  user.CUSER = r.code;
  user.CSTAFF = r.name;
  user.cTrustee = r.trustee;
  return LoginResult::Accepted;
}

}  // namespace quiln::core

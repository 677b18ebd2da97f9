#pragma once
// USERCHK: the login check against Userlist, behind a small directory interface so the check
// itself needs no table runtime.
#include <optional>
#include <string>
#include <string_view>

#include "core/password.h"
#include "core/rights.h"

namespace quiln::core {

// One Userlist record as stored (TIS-620 bytes, fields blank-padded).
struct UserRecord {
  std::string code;      // CODE
  std::string name;      // NAME
  std::string passW;     // PASS_W
  std::string trustee;   // TRUSTEE
  std::string passHash;  // PASSHASH; empty when the table has no such field
  bool deleted = false;  // deletion mark
};

struct UserLookup {
  enum class Outcome { Found, NotFound, Unavailable };
  Outcome outcome = Outcome::NotFound;
  UserRecord record;  // when Found
};

// Userlist seen from the login: open it from the table folder (shared, order "code", display
// name "Userlist"), seek the code exactly, close it. Unavailable means the open failed and
// OPEN's own message has already been shown.
class UserDirectory {
 public:
  virtual ~UserDirectory() = default;
  virtual UserLookup find(std::string_view code6) = 0;
};

enum class LoginResult { Accepted, Refused, Unavailable };

// USERCHK with the two fields as typed (any bytes). Sets the three current-user variables
// either way: the record's CODE, NAME and TRUSTEE on success, "" on failure.
LoginResult USERCHK(UserDirectory& users, CurrentUser& user, std::string_view code,
                    std::string_view password);

// "ชื่อและรหัสผ่านไม่ถูกต้อง" titled "  ส่วนบันทึกรหัสผ่าน".
extern const char* const kLoginRefusedMessage;
extern const char* const kLoginRefusedTitle;

}  // namespace quiln::core

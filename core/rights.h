#pragma once
// The current user and the rights string. Right n is granted when character n (from 1) of the
// rights string is the control character 2; anything else, or a string too short to hold
// position n, withholds it. Screens ask hasRight(n) whenever a guarded action is used.
#include <string>
#include <string_view>

namespace quiln::core {

inline constexpr char kRightGranted = '\x02';
inline constexpr int kRightsLength = 20;

bool hasRight(std::string_view trustee, int n);

// The three current-user variables, as TIS-620 bytes straight from Userlist.
struct CurrentUser {
  std::string CUSER;                             // CODE, 6 characters with trailing blanks
  std::string CSTAFF;                            // NAME
  std::string cTrustee{std::string(kRightsLength, ' ')};  // no rights before the login

  bool hasRight(int n) const { return core::hasRight(cTrustee, n); }
  bool loggedIn() const { return !CUSER.empty(); }
};

// "คุณไม่มีอำนาจในหัวข้อนี้": the refusal shown for an action whose right is not granted.
extern const char* const kNoRightMessage;

}  // namespace quiln::core

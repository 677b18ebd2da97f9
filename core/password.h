#pragma once
// Stored password forms and the password check (PASSCHK). Passwords and codes are TIS-620 bytes,
// exactly 6 of them: what was typed, letters in upper case, blanks filling the rest.
#include <optional>
#include <string>
#include <string_view>

namespace quiln::core {

inline constexpr size_t kPasswordLength = 6;
inline constexpr size_t kUserCodeLength = 6;

// PASSHASH holds libsodium's Argon2id string ("$argon2id$v=19$m=...,t=...,p=...$salt$digest",
// 16-byte salt, 32-byte digest). Its longest form fits crypto_pwhash_STRBYTES (128) with the
// terminating NUL, so a C field of 128 always holds it.
inline constexpr size_t kPassHashWidth = 128;

// A typed field as the picture "!!!!!!" / "@!" turns it: ASCII letters to upper case, blanks
// appended to 6. Nothing when more than 6 bytes were given: such a text cannot be typed into the
// field and matches no user.
std::optional<std::string> typedField(std::string_view bytes, size_t width = kPasswordLength);

// The legacy scrambling of PASS_W: byte p at position i becomes (p XOR 6) rotated left by i.
// There is deliberately no inverse.
std::string legacyScramble(std::string_view password6);

// A new Argon2id string for the password, with a fresh random salt. Empty only when libsodium
// cannot allocate its working memory.
std::string makePasswordHash(std::string_view password6);

// The stored password forms of one Userlist record.
struct StoredPassword {
  std::string passW;     // PASS_W, 6 bytes (fewer when the record is damaged)
  std::string passHash;  // PASSHASH, blank-padded to its field width; empty or blank when unused
};

bool hasPassword(const StoredPassword& stored);

// PASSCHK: the hashed form when PASSHASH is not blank, else the legacy form when PASS_W is not
// blank, else no password and no match.
bool PASSCHK(const StoredPassword& stored, std::string_view password6);

}  // namespace quiln::core

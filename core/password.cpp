/*
 * Normalises typed passwords, produces their stored forms and checks them. PASSCHK expects a
 * password already passed through typedField, since both forms depend on the exact padded,
 * upper-case bytes.
 */
#include "core/password.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quiln::core {
namespace {

void ensureSodium() {
  // A static local runs sodium_init once, even with several threads; a failure is remembered and
  // throws on each call.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> typedField(std::string_view bytes, size_t width) {
  // Too long a text is rejected rather than cut, so its first bytes cannot match a shorter
  // password.
  if (bytes.size() > width) return std::nullopt;
  std::string out(bytes);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  out.resize(width, ' ');
  return out;
}

std::string legacyScramble(std::string_view password6) {
  std::string out(password6.size(), ' ');
  for (size_t i = 0; i < password6.size(); ++i) {
    const uint8_t x = static_cast<uint8_t>(static_cast<uint8_t>(password6[i]) ^ 6u);
    const unsigned r = i % 8;
    // The last % 8 turns the right shift into 0 when r is 0, leaving x unchanged. At position 1,
    // 'A' (0x41) becomes 0x47 and then 0x8E.
    out[i] = static_cast<char>(static_cast<uint8_t>((x << r) | (x >> ((8 - r) % 8))));
  }
  return out;
}

std::string makePasswordHash(std::string_view password6) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password6.data(), password6.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return std::string(out);
}

bool hasPassword(const StoredPassword& stored) {
  return !isBlank(trimRight(stored.passHash)) || !isBlank(stored.passW);
}

bool PASSCHK(const StoredPassword& stored, std::string_view password6) {
  const std::string_view hash = trimRight(stored.passHash);
  // A stored hash decides alone: when it fails, PASS_W is not tried.
  if (!hash.empty()) {
    ensureSodium();
    // The verifier reads a NUL-terminated string of at most STRBYTES; anything longer is damage.
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    // Zero-filled, and the hash is shorter than the buffer, so the copy stays NUL-terminated.
    char str[crypto_pwhash_STRBYTES] = {};
    std::copy(hash.begin(), hash.end(), str);
    return crypto_pwhash_str_verify(str, password6.data(), password6.size()) == 0;
  }
  if (isBlank(stored.passW)) return false;
  // A damaged PASS_W of another length never matches.
  return stored.passW.size() == password6.size() && legacyScramble(password6) == stored.passW;
}

}  // namespace quiln::core

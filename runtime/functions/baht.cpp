#include "runtime/functions/baht.h"

#include <array>
#include <string_view>

#include "runtime/text/format.h"
#include "runtime/text/tis620.h"

namespace quiln::functions {

namespace {

constexpr std::array<std::string_view, 10> kDigit = {
    "", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า"};

// A tens digit: ten is "สิบ" (never one-ten), twenty "ยี่สิบ".
void addTens(std::string& out, int d) {
  if (d == 2)
    out += "ยี่สิบ";
  else if (d == 1)
    out += "สิบ";
  else if (d > 0)
    out.append(kDigit[static_cast<size_t>(d)]).append("สิบ");
}

}  // namespace

std::string BAHT(double amount) {
  // Positions 1-9 the whole part, 10 the point, 11-12 the satang.
  std::string s = text::STR(amount, 12, 2);
  if (s[0] == '*') return "(************)";
  for (char& c : s)
    if (c == '-') c = ' ';  // a negative amount reads as its absolute value
  auto digit = [&](int pos) {
    const char c = s[static_cast<size_t>(pos - 1)];
    return c >= '0' && c <= '9' ? c - '0' : 0;
  };
  auto blank = [&](int pos) { return s[static_cast<size_t>(pos - 1)] == ' '; };
  // "เอ็ด" for a final one after a non-zero ten.
  auto unitWord = [&](int tensPos, int pos) -> std::string_view {
    const int d = digit(pos);
    if (d == 1 && digit(tensPos) > 0) return "เอ็ด";
    return kDigit[static_cast<size_t>(d)];
  };

  std::string out = "(";
  if (digit(1) != 0) out.append(kDigit[static_cast<size_t>(digit(1))]).append("ร้อย");
  addTens(out, digit(2));
  if (!blank(3)) out.append(unitWord(2, 3)).append("ล้าน");
  constexpr std::array<std::string_view, 4> kPlaces = {"แสน", "หมื่น", "พัน", "ร้อย"};
  for (int pos = 4; pos <= 7; ++pos)
    if (digit(pos) != 0) out.append(kDigit[static_cast<size_t>(digit(pos))]).append(kPlaces[static_cast<size_t>(pos - 4)]);
  addTens(out, digit(8));
  if (!blank(9)) out.append(unitWord(8, 9)).append("บาท");
  addTens(out, digit(11));
  out.append(unitWord(11, 12));
  out += digit(11) * 10 + digit(12) > 0 ? "สตางค์)" : "ถ้วน)";
  return text::utf8ToTis620(out);
}

}  // namespace quiln::functions

// Key bytes as Clipper/Harbour build them (formats.md 2.2, 2.4).
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/ntx/ntx.h"
#include "runtime/text/date.h"
#include "runtime/text/decimal.h"

namespace quiln::ntx {

namespace {

// |value| rounded half away from zero to `decimals` places, as a digit string without a point
// (round(|v| * 10^decimals)), rounded as a numeric field is.
std::string scaledDigits(double value, int decimals) {
  const text::RoundedDecimal d = text::roundDecimal(value, decimals);
  // Leading zeros are dropped, so 0.05 at 2 places, with the fraction "05", gives "5"; a result of
  // nothing but zeros gives "0".
  std::string n = d.whole == "0" ? d.fraction : d.whole + d.fraction;
  size_t nz = n.find_first_not_of('0');
  return nz == std::string::npos ? "0" : n.substr(nz);
}

}  // namespace

std::string characterKey(std::string_view bytes, size_t size) {
  std::string k(bytes.substr(0, size));
  k.resize(size, ' ');
  return k;
}

// Right-aligns the number in size bytes with leading zeros, so that byte order is numeric order:
// 1.5 with size 6 and 2 decimals gives "001.50". Infinite, NaN and too wide values become all
// stars.
std::string numericKey(double value, size_t size, size_t decimals) {
  if (!std::isfinite(value)) return std::string(size, '*');
  std::string n = scaledDigits(value, int(decimals));
  bool negative = value < 0 && n != "0";
  // Makes room for a digit before the point: "5" at 2 decimals becomes "005", then "0.05".
  if (decimals > 0 && n.size() < decimals + 1) n.insert(0, decimals + 1 - n.size(), '0');
  std::string text = decimals > 0 ? n.substr(0, n.size() - decimals) + "." + n.substr(n.size() - decimals) : n;
  if (negative) text.insert(0, 1, '-');
  if (text.size() > size) return std::string(size, '*');
  std::string key(size - text.size(), '0');
  key += text;
  if (negative) {
    for (char& c : key) {
      if (c == '-') c = '0';
      // Maps digit d to byte 44 - d, below '0', so a larger magnitude sorts lower: -5 in 3 bytes
      // is "0-5", then bytes 44, 44, 39.
      if (c >= '0' && c <= '9') c = char(44 - (c - '0'));
    }
  }
  return key;
}

std::string dateKey(int32_t julian) { return text::dtos(julian); }

std::string logicalKey(bool value) { return value ? "T" : "F"; }

uint16_t maxItemsFor(size_t keySize) {
  // A key costs its own bytes, an 8-byte item head and a 2-byte slot entry, and one share is kept
  // for the right pointer. Key size 8 gives 1022 / 18 - 1 = 55, made even as 54.
  int m = 1022 / (int(keySize) + 10) - 1;
  if (m > 2 && m % 2 == 1) --m;
  return uint16_t(std::max(m, 0));
}

void* bulkAllocate(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < kHuge) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB.
  const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(kHuge, rounded);
  if (!p) throw std::bad_alloc();
  (void)::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: ordinary pages where refused
  return p;
}

void bulkFree(void* p) { std::free(p); }

void KeyList::add(std::string_view key, uint32_t recno) {
  // Longer keys are cut and shorter ones padded, so key i starts at i * keySize_.
  size_t n = std::min(key.size(), keySize_);
  const size_t at = keys_.size();
  keys_.resize(at + keySize_);
  char* p = keys_.data() + at;
  std::memcpy(p, key.data(), n);
  if (n < keySize_) std::memset(p + n, ' ', keySize_ - n);
  recnos_.push_back(recno);
}

}  // namespace quiln::ntx

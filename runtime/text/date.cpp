#include "runtime/text/date.h"

#include <cstdio>
#include <cstring>

namespace quiln::text {

bool isValidYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= max;
}

Date fromYmd(int y, int m, int d) {
  if (!isValidYmd(y, m, d)) return kEmptyDate;
  // Proleptic Gregorian calendar to Julian day number.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

namespace {

// toYmd's arithmetic, for a day from kFirstCalendarDay on, in integers of type T.
template <typename T>
Ymd civilIn(T a) {
  const T b = (4 * a + 3) / 146097;
  const T c = a - 146097 * b / 4;
  const T d = (4 * c + 3) / 1461;
  const T e = c - 1461 * d / 4;
  const T m = (5 * e + 2) / 153;
  Ymd r;
  r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  r.month = static_cast<int>(m + 3 - 12 * (m / 10));
  r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return r;
}

Ymd civil(Date jd) {
  // Below this day no term reaches 2^32, and unsigned 32-bit divisions by a constant are cheap
  // multiplications.
  if (jd < (Date{1} << 29)) return civilIn<uint32_t>(static_cast<uint32_t>(jd) + 32044);
  return civilIn<int64_t>(int64_t{jd} + 32044);
}

}  // namespace

Ymd toYmd(Date jd) {
  if (jd < kFirstCalendarDay) return {};
  // Records in date order ask for the same day many times running (an index build, a report).
  thread_local Date lastDay = 0;
  thread_local Ymd lastYmd;
  if (jd == lastDay) return lastYmd;
  const Ymd r = civil(jd);
  lastYmd = r;
  lastDay = jd;
  return r;
}

int dayOfWeek(Date d) { return d < kFirstCalendarDay ? 0 : static_cast<int>((d + 1) % 7) + 1; }

std::string dtos(Date d) {
  if (d <= 0) return std::string(8, ' ');
  Ymd r = toYmd(d);
  // "%04d%02d%02d" of the year's last four digits, the month and the day (none of them negative
  // here), without printf.
  char buf[8];
  const int year = r.year % 10000;
  buf[0] = static_cast<char>('0' + year / 1000);
  buf[1] = static_cast<char>('0' + year / 100 % 10);
  buf[2] = static_cast<char>('0' + year / 10 % 10);
  buf[3] = static_cast<char>('0' + year % 10);
  buf[4] = static_cast<char>('0' + r.month / 10);
  buf[5] = static_cast<char>('0' + r.month % 10);
  buf[6] = static_cast<char>('0' + r.day / 10);
  buf[7] = static_cast<char>('0' + r.day % 10);
  return std::string(buf, 8);
}

namespace {

// stod's reading of the first eight bytes.
Date parseYmd(std::string_view s) {
  // Every byte counts as its distance from '0', digit or not, as the runtime read it: "2024011:"
  // is 20 January; a part that falls outside the calendar gives the empty date.
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < widths[k]; ++i, ++pos) v[k] = v[k] * 10 + (static_cast<unsigned char>(s[pos]) - '0');
  }
  return fromYmd(v[0], v[1], v[2]);
}

}  // namespace

Date stod(std::string_view s) {
  if (s.size() < 8) return kEmptyDate;
  // The same eight bytes as the last call (records in date order): the same day.
  thread_local char lastBytes[8] = {};
  thread_local Date lastDate = kEmptyDate;
  thread_local bool known = false;
  if (known && std::memcmp(s.data(), lastBytes, 8) == 0) return lastDate;
  const Date d = parseYmd(s);
  std::memcpy(lastBytes, s.data(), 8);
  lastDate = d;
  known = true;
  return d;
}

std::string dtoc(Date d) {
  if (d <= 0) return "  /  /    ";
  Ymd r = toYmd(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", r.day, r.month, r.year % 10000);
  return buf;
}

Date ctod(std::string_view s, int epoch) {
  // Day, month and year: each the next run of digits, whatever stands between them (signs and
  // other separators included). A missing part reads as 0; a year below 100, however many digits
  // it was written with, falls in the hundred years from the epoch.
  int parts[3] = {0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    while (i < s.size() && !(s[i] >= '0' && s[i] <= '9')) ++i;
    int digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (++digits <= 9) parts[k] = parts[k] * 10 + (s[i] - '0');
  }
  if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0) return kEmptyDate;
  int year = parts[2];
  if (year < 100) {
    year += epoch / 100 * 100;
    if (year < epoch) year += 100;
  }
  return fromYmd(year, parts[1], parts[0]);
}

}  // namespace quiln::text

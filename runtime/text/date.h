#pragma once
// xBase dates: a day number (Julian day), 0 for the empty date.
// Shown and typed as dd/mm/yyyy; a two-digit year falls in 1970-2069.
#include <cstdint>
#include <string>
#include <string_view>

namespace quiln::text {

using Date = int32_t;  // Julian day number; 0 = empty date
constexpr Date kEmptyDate = 0;
// Day arithmetic may leave the calendar: a day number below 1 shows blank like the empty date, one
// from 1 up to the day before 1 January of year 0 shows as 00/00/0000, a year beyond 9999 by its
// last four digits.
constexpr Date kFirstCalendarDay = 1721060;  // 1 January, year 0
constexpr int kEpochYear = 1970;  // first year of the hundred that two-digit years fall in

struct Ymd {
  int year = 0, month = 0, day = 0;
};

bool isValidYmd(int year, int month, int day);
Date fromYmd(int year, int month, int day);  // kEmptyDate when invalid
Ymd toYmd(Date d);                           // {0,0,0} for the empty date and days before year 0
int dayOfWeek(Date d);                       // 1 = Sunday ... 7 = Saturday, 0 for empty

std::string dtos(Date d);             // "YYYYMMDD", 8 blanks for empty
Date stod(std::string_view yyyymmdd);  // invalid or blank -> empty
std::string dtoc(Date d);             // "dd/mm/yyyy", "  /  /    " for empty
// Reads dd/mm/yy or dd/mm/yyyy (any non-digit separates); invalid -> empty.
Date ctod(std::string_view text, int epoch = kEpochYear);

}  // namespace quiln::text

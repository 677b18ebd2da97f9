#include "runtime/text/format.h"

#include "runtime/text/decimal.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace quiln::text {

namespace {

using Decimal = RoundedDecimal;
Decimal toDecimal(double value, int decimals) { return roundDecimal(value, decimals); }

std::string stars(int width) { return std::string(static_cast<size_t>(width > 0 ? width : 0), '*'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A picture split into its function letters (upper-cased, without "@") and its template.
struct Picture {
  std::string functions;
  std::string_view templ;
  int scroll = 0;  // @S<n>; 0 when absent

  bool has(char f) const { return functions.find(f) != std::string::npos; }
};

Picture parsePicture(std::string_view picture) {
  Picture pic;
  if (picture.empty() || picture[0] != '@') {
    pic.templ = picture;
    return pic;
  }
  size_t end = picture.find(' ');
  std::string_view fn = picture.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  pic.templ = end == std::string_view::npos ? std::string_view{} : picture.substr(end + 1);
  for (size_t i = 0; i < fn.size(); ++i) {
    const char c = upper(fn[i]);
    if (c == 'S') {
      int n = 0;
      while (i + 1 < fn.size() && fn[i + 1] >= '0' && fn[i + 1] <= '9') {
        n = n * 10 + (fn[i + 1] - '0');
        if (n > 1000000) n = 1000000;
        ++i;
      }
      pic.scroll = n;
    } else {
      pic.functions.push_back(c);
    }
  }
  return pic;
}

std::string applyScroll(std::string s, const Picture& pic) {
  if (pic.scroll > 0 && static_cast<int>(s.size()) > pic.scroll) s.resize(static_cast<size_t>(pic.scroll));
  return s;
}

bool isDigitPosition(char c) { return c == '9' || c == '#' || c == '$' || c == '*'; }

// The number in the template's digit positions; the overflow text when it does not fit.
// `sign` receives the output index of the minus sign (or -1).
std::string fillNumberTemplate(const Decimal& d, std::string_view templ, int* sign, bool keepCommas) {
  *sign = -1;
  const size_t pointAt = templ.find('.');
  int wholePositions = 0;
  for (size_t i = 0; i < templ.size() && i < pointAt; ++i)
    if (isDigitPosition(templ[i])) ++wholePositions;
  // A lone zero whole part is left out when the template has no place for it.
  std::string whole = d.whole == "0" && wholePositions == 0 ? std::string{} : d.whole;
  const int needed = static_cast<int>(whole.size()) + (d.negative ? 1 : 0);
  if (needed > wholePositions) {
    // Overflow: stars in the digit and comma positions (a negative number in parentheses keeps
    // the commas, as the runtime did); the point and literal text stay.
    std::string out(templ);
    for (char& c : out)
      if (isDigitPosition(c) || (c == ',' && !keepCommas)) c = '*';
    return out;
  }
  std::string out(templ.size(), ' ');
  // Whole part, right to left from the point. A comma shows only with a digit on its left; the minus
  // sign takes the first free position (digit or comma) left of the number.
  const size_t wholeEnd = pointAt == std::string_view::npos ? templ.size() : pointAt;
  int next = static_cast<int>(whole.size()) - 1;
  for (size_t k = wholeEnd; k-- > 0;) {
    const char t = templ[k];
    const bool free = next < 0 && (isDigitPosition(t) || t == ',');
    if (free && d.negative && *sign < 0) {
      out[k] = '-';
      *sign = static_cast<int>(k);
    } else if (isDigitPosition(t)) {
      out[k] = next >= 0 ? whole[static_cast<size_t>(next--)] : t == '$' || t == '*' ? t : ' ';
    } else if (t == ',') {
      const char left = k > 0 ? templ[k - 1] : ' ';
      out[k] = next >= 0 ? ',' : left == '$' || left == '*' ? left : ' ';
    } else {
      out[k] = t;
    }
  }
  // Fraction: left to right after the point.
  if (pointAt != std::string_view::npos) {
    out[pointAt] = '.';
    size_t f = 0;
    for (size_t k = pointAt + 1; k < templ.size(); ++k) {
      const char t = templ[k];
      if (isDigitPosition(t))
        out[k] = f < d.fraction.size() ? d.fraction[f++] : '0';
      else
        out[k] = t;
    }
  }
  return out;
}

// Decimal positions of a template: digit positions after its first point.
int templateDecimals(std::string_view templ) {
  const size_t pointAt = templ.find('.');
  if (pointAt == std::string_view::npos) return 0;
  int n = 0;
  for (size_t i = pointAt + 1; i < templ.size(); ++i)
    if (isDigitPosition(templ[i])) ++n;
  return n;
}

bool isTextTemplateChar(char c) {
  switch (upper(c)) {
    case '9': case '#': case '!': case 'A': case 'N': case 'X': case 'L': case 'Y':
      return true;
    default:
      return false;
  }
}

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                 "May",     "June",     "July",      "August",
                                                 "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

}  // namespace

double ROUND(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  // A double has no digits this far out: nothing to round, or nothing left.
  if (decimals > 400) return value;
  if (decimals < -400) return 0.0;
  if (decimals < 0) {
    const double scale = std::pow(10.0, -decimals);
    return ROUND(value / scale, 0) * scale;
  }
  const Decimal d = toDecimal(value, decimals);
  std::string text = d.whole;
  if (decimals > 0) text += "." + d.fraction;
  const double r = std::strtod(text.c_str(), nullptr);
  return d.negative ? -r : r;
}

std::string STR(double value, int width, int decimals) {
  if (width < 1) width = 10;
  if (width > kMaxNumberWidth) width = kMaxNumberWidth;
  if (decimals < 0) decimals = 0;
  // "0." and the decimals alone would not fit.
  if (!std::isfinite(value) || (decimals > 0 && decimals > width - 2)) return stars(width);
  const Decimal d = toDecimal(value, decimals);
  std::string text = d.negative ? "-" + d.whole : d.whole;
  if (decimals > 0) text += "." + d.fraction;
  if (static_cast<int>(text.size()) > width) return stars(width);
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string STR(double value, int width) { return STR(value, width, 0); }

std::string STR(double value, NumberShape own) {
  if (own.width < 1) own.width = 10 + (own.decimals > 0 ? own.decimals + 1 : 0);
  return STR(value, own.width, own.decimals);
}

namespace {
std::string zeroFill(std::string s) {
  if (s.empty() || s[0] == '*') return s;
  const bool negative = s.find('-') != std::string::npos;
  for (char& c : s)
    if (c == ' ' || c == '-') c = '0';
  if (negative) s[0] = '-';
  return s;
}
}  // namespace

std::string STRZERO(double value, int width, int decimals) { return zeroFill(STR(value, width, decimals)); }
std::string STRZERO(double value, int width) { return zeroFill(STR(value, width)); }
std::string STRZERO(double value, NumberShape own) { return zeroFill(STR(value, own)); }

std::string transformNumber(double value, std::string_view picture, NumberShape own) {
  const Picture pic = parsePicture(picture);
  // The picture functions look at the value itself, not at its rounded text: -0.004 shown as "0.00"
  // still gets its parentheses or " DB", and 0.004 is not blanked by @Z.
  const bool negative = value < 0;
  // @X shows a debit without its sign, so the sign takes no position.
  const double shown = pic.has('X') ? std::fabs(value) : value;
  std::string out;
  if (pic.templ.empty()) {
    out = STR(shown, own);
  } else {
    // An overflow (infinite or NaN) fills the template with stars like any number too wide for it.
    const double finite = std::isfinite(shown) ? shown : negative ? -1e300 : 1e300;
    int sign = -1;
    out = fillNumberTemplate(toDecimal(finite, templateDecimals(pic.templ)), pic.templ, &sign,
                             negative && (pic.has('(') || pic.has(')')));
  }
  if (pic.has('Z') && value == 0) return applyScroll(std::string(out.size(), ' '), pic);
  if ((pic.has('0') || pic.has('L')) && !out.empty() && out[0] != '*') {
    // Zero fill: blanks (and the sign) before the first digit become zeros, the sign goes first.
    const size_t first = out.find_first_of("0123456789");
    const bool minus = out.find('-') != std::string::npos && first != std::string::npos && out.find('-') < first;
    for (size_t i = 0; i < first && i < out.size(); ++i) {
      if (out[i] == ' ' || out[i] == '-') out[i] = !minus && i < pic.templ.size() && pic.templ[i] == ',' ? ',' : '0';
    }
    if (minus) out[0] = '-';
  }
  if (pic.has('E')) {
    for (char& c : out) c = c == '.' ? ',' : c == ',' ? '.' : c;
  }
  if (pic.has('B') && negative && (pic.has('(') || pic.has(')')) && !out.empty() && out[0] != '*') {
    // Left-justified in parentheses: "(16)" and the blanks after it.
    std::string core;
    for (const char c : out)
      if (c != ' ' && c != '-') core.push_back(c);
    const size_t width = out.size() + 1;
    out = "(" + core + ")";
    if (out.size() < width) out.append(width - out.size(), ' ');
  } else if (pic.has('(') && negative && !out.empty()) {
    const size_t minus = out.find('-');
    if (minus != std::string::npos) {
      const char under = minus < pic.templ.size() ? pic.templ[minus] : ' ';
      out[minus] = under == '$' || under == '*' ? under : ' ';
    }
    out[0] = '(';
    out += ')';
  } else if (pic.has(')') && negative && !out.empty()) {
    // "(" over the sign; where the sign stands on a fill position, or the number overflowed, "("
    // goes first.
    const size_t minus = out.find('-');
    const char under = minus < pic.templ.size() ? pic.templ[minus] : ' ';
    if (minus != std::string::npos && under != '$' && under != '*') {
      out[minus] = '(';
    } else if (minus != std::string::npos) {
      out[minus] = under;
      out[0] = '(';
    } else if (out[0] == '*') {
      out[0] = '(';
    } else {
      const size_t lead = out.find_first_not_of(' ');
      out[lead != std::string::npos && lead > 0 ? lead - 1 : 0] = '(';
    }
    out += ')';
  } else if (pic.has('B')) {
    const size_t lead = out.find_first_not_of(' ');
    if (lead != std::string::npos && lead > 0) out = out.substr(lead) + std::string(lead, ' ');
  }
  if (pic.has('C') && value > 0) out += " CR";
  if (pic.has('X') && negative) out += " DB";
  return applyScroll(std::move(out), pic);
}

namespace {
// The date layout @D and @E give a text (and the template a date is shown through).
constexpr std::string_view kDateTemplate = "99/99/9999";

// dd/mm and mm/dd swapped: the first two groups of a date-shaped text.
void swapDayMonth(std::string& s) {
  if (s.size() >= 5) {
    std::swap(s[0], s[3]);
    std::swap(s[1], s[4]);
  }
}

// A text through a template: template letters take the text's characters, literals replace them
// (or, with insert, go between them).
std::string applyTextTemplate(std::string_view text, std::string_view templ, bool toUpper, bool insert,
                              size_t* used) {
  std::string out;
  size_t ti = 0;
  out.reserve(templ.size());
  for (const char t : templ) {
    if (isTextTemplateChar(t)) {
      char c = ti < text.size() ? text[ti] : ' ';
      ++ti;
      const char u = upper(t);
      if (u == 'Y') {
        c = upper(c) == 'Y' || upper(c) == 'T' ? 'Y' : 'N';
      } else if (toUpper || u == '!') {
        c = upper(c);
      }
      out.push_back(c);
    } else {
      out.push_back(t);
      if (!insert) ++ti;  // the literal stands in place of the text's character
    }
  }
  *used = ti;
  return out;
}
}  // namespace

std::string transformText(std::string_view text, std::string_view picture) {
  const Picture pic = parsePicture(picture);
  const bool toUpper = pic.has('!');
  std::string_view templ = pic.templ;
  const bool dateForm = templ.empty() && (pic.has('D') || pic.has('E'));
  if (dateForm) templ = kDateTemplate;
  std::string out;
  if (templ.empty()) {
    out.assign(text);
    if (toUpper)
      for (char& c : out) c = upper(c);
  } else {
    const bool insert = pic.has('R');
    size_t used = 0;
    out = applyTextTemplate(text, templ, toUpper, insert, &used);
    // Without @R the result is never longer than the text.
    if (!insert && out.size() > text.size()) out.resize(text.size());
    if (dateForm && pic.has('E')) swapDayMonth(out);
  }
  if (pic.has('B')) {
    const size_t lead = out.find_first_not_of(' ');
    if (lead != std::string::npos && lead > 0) out = out.substr(lead) + std::string(lead, ' ');
  }
  if (pic.has('Z')) out.assign(out.size(), ' ');
  return applyScroll(std::move(out), pic);
}

std::string transformDate(Date date, std::string_view picture) {
  const Picture pic = parsePicture(picture);
  std::string out = dtoc(date);  // dd/mm/yyyy is also the British form that @E asks for
  if (pic.has('R')) {
    // The date layout's literals go between the text's characters; what is left of it follows.
    size_t used = 0;
    std::string shown = applyTextTemplate(out, kDateTemplate, false, true, &used);
    if (used < out.size()) shown += out.substr(used);
    out = std::move(shown);
  }
  if (pic.has('B')) {
    const size_t lead = out.find_first_not_of(' ');
    if (lead != std::string::npos && lead > 0) out = out.substr(lead) + std::string(lead, ' ');
  }
  if (pic.has('Z')) out.assign(out.size(), ' ');
  return applyScroll(std::move(out), pic);
}

std::string transformLogical(bool value, std::string_view picture) {
  const Picture pic = parsePicture(picture);
  std::string_view templ = pic.templ;
  if (templ.empty() && (pic.has('D') || pic.has('E'))) templ = kDateTemplate;
  auto letter = [&](char t) -> int {
    switch (upper(t)) {
      case 'Y': return value ? 'Y' : 'N';
      case 'L': case '#': return value ? 'T' : 'F';
      default: return 0;
    }
  };
  std::string out;
  if (templ.empty()) {
    out = value ? "T" : "F";
  } else if (pic.has('R')) {
    // Literals are kept up to the first value position; with none, the value follows them.
    bool placed = false;
    for (const char t : templ) {
      if (placed) {
        out.push_back(letter(t) ? ' ' : t);
      } else if (int c = letter(t)) {
        out.push_back(static_cast<char>(c));
        placed = true;
      } else {
        out.push_back(t);
      }
    }
    if (!placed) out.push_back(value ? 'T' : 'F');
  } else {
    // One character: the value where the template's first character asks for it, else that character.
    int c = letter(templ[0]);
    out.push_back(c ? static_cast<char>(c) : templ[0]);
  }
  if (pic.has('Z')) out.assign(out.size(), ' ');
  return applyScroll(std::move(out), pic);
}

std::string monthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[static_cast<size_t>(month - 1)] : "";
}

std::string dayName(int dow) { return dow >= 1 && dow <= 7 ? kDays[static_cast<size_t>(dow - 1)] : ""; }

std::string CMONTH(Date date) { return date == kEmptyDate ? "" : monthName(toYmd(date).month); }

// A day before the calendar (not the empty date) was named Wednesday there.
std::string CDOW(Date date) {
  if (date == kEmptyDate) return "";
  return date < kFirstCalendarDay ? "Wednesday" : dayName(dayOfWeek(date));
}

}  // namespace quiln::text

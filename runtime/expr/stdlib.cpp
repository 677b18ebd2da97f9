// The standard function library: text, numbers, dates and times, types, conversion, arrays.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"
#include "runtime/expr/ops.h"
#include "runtime/expr/tree.h"
#include "runtime/text/blanks.h"
#include "runtime/text/date.h"
#include "runtime/text/decimal.h"
#include "runtime/text/format.h"
#include "runtime/text/number.h"

namespace quiln::expr {

void registerWorkAreaFunctions(Environment& env);

namespace {

[[noreturn]] void bad(int code, const char* name, const Args& a) { throwArgError(code, name, a.toVector()); }

// A whole-number argument; NIL gives def. Huge values are clamped so that size arithmetic stays sane.
long intArg(const Args& a, int i, long def, int code, const char* name) {
  const Value& v = a[i];
  if (v.isNil()) return def;
  if (!v.isNum()) bad(code, name, a);
  double d = std::trunc(v.number());
  if (std::isnan(d)) return 0;
  if (d > 1e12) return 1000000000000L;
  if (d < -1e12) return -1000000000000L;
  return static_cast<long>(d);
}
const std::string& strArg(const Args& a, int i, int code, const char* name) {
  if (!a[i].isChar()) bad(code, name, a);
  return a[i].string();
}
size_t sizeArg(long n, const char* name) {
  if (n <= 0) return 0;
  checkLength(static_cast<size_t>(n), name);
  return static_cast<size_t>(n);
}

text::NumberShape shapeOf(const Value& v) { return {strWidth(v), v.decimals()}; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading tabs and line ends go too; trailing ones stay (TRIM and the right side of ALLTRIM take
// blanks only), as the runtime had it.
std::string ltrim(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return s.substr(b);
}

// The text a PAD function pads: numbers as STR() without leading blanks, dates as DTOC(). Other
// values, and a length that is not a number, give the empty text.
void pad(Environment&, Args a, Value& r, int where, const char* name) {
  const Value& v = a[0];
  std::string s;
  switch (v.type()) {
    case Type::Char: s = v.string(); break;
    case Type::Num: s = ltrim(text::STR(v.number(), shapeOf(v))); break;
    case Type::Date: s = text::dtoc(v.dateValue()); break;
    default: return r.setString(std::string_view());
  }
  if (!a[1].isNum()) return r.setString(std::string_view());
  size_t len = sizeArg(intArg(a, 1, 0, 3012, name), name);
  // An empty fill text pads with NUL bytes (its terminator, in the runtime).
  char fill = a[2].isChar() ? (a[2].string().empty() ? '\0' : a[2].string()[0]) : ' ';
  if (s.size() >= len) {
    // Too long: cut to the length from the left end, whichever side pads.
    r.setString(s.substr(0, len));
    return;
  }
  size_t extra = len - s.size();
  size_t left = where == 0 ? extra : where == 2 ? extra / 2 : 0;
  r.setString(std::string(left, fill) + s + std::string(extra - left, fill));
}

void upperLower(Args a, Value& r, bool upper, int code, const char* name) {
  std::string s = strArg(a, 0, code, name);
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  r.setString(std::move(s));
}

// DTOS without a temporary string: it runs once per record in index keys.
void putDtos(text::Date d, Value& r) {
  char buf[8];
  if (d <= 0) {
    std::memset(buf, ' ', 8);
  } else {
    text::Ymd y = text::toYmd(d);
    int v = y.year;
    for (int i = 3; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
    buf[4] = static_cast<char>('0' + y.month / 10);
    buf[5] = static_cast<char>('0' + y.month % 10);
    buf[6] = static_cast<char>('0' + y.day / 10);
    buf[7] = static_cast<char>('0' + y.day % 10);
  }
  r.setString(std::string_view(buf, 8));
}

text::Date dateArg(const Args& a, int code, const char* name) {
  if (!a[0].isDate()) bad(code, name, a);
  return a[0].dateValue();
}

bool isEmpty(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return true;
    case Type::Char: return std::all_of(v.string().begin(), v.string().end(), isBlank);
    case Type::Num: return v.number() == 0;
    case Type::Date: return v.dateValue() == 0;
    case Type::Logical: return !v.logicalValue();
    case Type::Array: return v.items().empty();
    case Type::Block: return false;
  }
  return true;
}

ArrayRef arrayArg(const Args& a, int i, int code, const char* name) {
  if (!a[i].isArray()) bad(code, name, a);
  return a[i].arrayRef();
}

long arrayDimension(const Args& a, int dim) {
  long n = intArg(a, dim, 0, 3012, "ARRAY");
  if (n < 0 || static_cast<size_t>(n) > kMaxArrayLength) {
    throw RuntimeError(GenCode::Bound, 1131, "array dimension", a.toVector());
  }
  return n;
}

// Each dimension is within bounds and so are the elements of every level together, checked before
// any is made: ARRAY(1000, 1000, 1000) would otherwise take gigabytes.
void checkArraySize(const Args& a) {
  double level = 1, total = 0;
  for (int dim = 0; level > 0 && dim < a.count() && (dim == 0 || !a[dim].isNil()); ++dim) {
    level *= static_cast<double>(arrayDimension(a, dim));
    total += level;
  }
  if (total > static_cast<double>(kMaxArrayElements)) throw RuntimeError(GenCode::Bound, 1131, "ARRAY", a.toVector());
}

ArrayRef makeArray(const Args& a, int dim) {
  const long n = arrayDimension(a, dim);
  auto arr = std::make_shared<Array>(static_cast<size_t>(n));
  if (dim + 1 < a.count() && !a[dim + 1].isNil()) {
    for (auto& e : *arr) e.setArray(makeArray(a, dim + 1));
  }
  return arr;
}

// Start and count arguments of the array functions, 1-based, clipped to the array.
void range(const Args& a, int startArg, size_t len, size_t& from, size_t& to, const char* name) {
  long start = intArg(a, startArg, 1, 3012, name);
  if (start < 1) start = 1;
  long count = intArg(a, startArg + 1, static_cast<long>(len), 3012, name);
  from = static_cast<size_t>(start - 1);
  if (from > len) from = len;
  to = count <= 0 ? from : std::min(len, from + static_cast<size_t>(count));
}

ArrayRef deepCopy(const ArrayRef& src, int depth) {
  auto out = std::make_shared<Array>(*src);
  if (depth < 64) {
    for (auto& e : *out)
      if (e.isArray()) e.setArray(deepCopy(e.arrayRef(), depth + 1));
  }
  return out;
}

bool lessForSort(const Value& x, const Value& y) {
  if (x.type() != y.type()) return static_cast<int>(x.type()) < static_cast<int>(y.type());
  switch (x.type()) {
    case Type::Char: return compareText(x.string(), y.string(), true) < 0;
    case Type::Num: return x.number() < y.number();
    case Type::Date: return x.dateValue() < y.dateValue();
    case Type::Logical: return !x.logicalValue() && y.logicalValue();
    default: return false;
  }
}

}  // namespace

void registerStandardFunctions(Environment& env) {
  auto def = [&env](const char* name, Function f) { env.registerFunction(name, std::move(f)); };

  // ---- text
  def("LEN", [](Environment&, Args a, Value& r) {
    if (a[0].isChar()) return r.setNumber(static_cast<double>(a[0].string().size()));
    if (a[0].isArray()) return r.setNumber(static_cast<double>(a[0].items().size()));
    bad(1111, "LEN", a);
  });
  def("SUBSTR", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1110, "SUBSTR");
    if (!a[1].isNum() || !(a[2].isNil() || a[2].isNum())) bad(1110, "SUBSTR", a);
    long len = static_cast<long>(s.size());
    long start = intArg(a, 1, 1, 1110, "SUBSTR");
    if (start < 0) start = std::max(1L, len + start + 1);
    if (start == 0) start = 1;
    if (start > len) return r.setString(std::string_view());
    long count = intArg(a, 2, len - start + 1, 1110, "SUBSTR");
    if (count <= 0) return r.setString(std::string_view());
    count = std::min(count, len - start + 1);
    r.setString(std::string_view(s).substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
  });
  def("LEFT", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1124, "LEFT");
    long n = intArg(a, 1, 0, 1124, "LEFT");
    if (!a[1].isNum()) bad(1124, "LEFT", a);
    r.setString(std::string_view(s).substr(0, static_cast<size_t>(std::max(0L, n))));
  });
  def("RIGHT", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1124, "RIGHT");
    if (!a[1].isNum()) bad(1124, "RIGHT", a);
    long n = std::clamp(intArg(a, 1, 0, 1124, "RIGHT"), 0L, static_cast<long>(s.size()));
    r.setString(std::string_view(s).substr(s.size() - static_cast<size_t>(n)));
  });
  def("UPPER", [](Environment&, Args a, Value& r) { upperLower(a, r, true, 1102, "UPPER"); });
  def("LOWER", [](Environment&, Args a, Value& r) { upperLower(a, r, false, 1103, "LOWER"); });
  auto trimR = [](Environment&, Args a, Value& r) {
    r.setString(text::trimTrailingBlanks(strArg(a, 0, 1100, "TRIM")));
  };
  def("TRIM", trimR);
  def("RTRIM", trimR);
  def("LTRIM", [](Environment&, Args a, Value& r) { r.setString(ltrim(strArg(a, 0, 1101, "LTRIM"))); });
  def("ALLTRIM", [](Environment&, Args a, Value& r) {
    r.setString(ltrim(text::trimTrailingBlanks(strArg(a, 0, 2022, "ALLTRIM"))));
  });
  def("SPACE", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum()) bad(1105, "SPACE", a);
    r.setString(std::string(sizeArg(intArg(a, 0, 0, 1105, "SPACE"), "SPACE"), ' '));
  });
  def("REPLICATE", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1106, "REPLICATE");
    if (!a[1].isNum()) bad(1106, "REPLICATE", a);
    long n = std::max(0L, intArg(a, 1, 0, 1106, "REPLICATE"));
    if (!s.empty() && static_cast<double>(n) * static_cast<double>(s.size()) > kMaxStringLength) {
      throw RuntimeError(GenCode::StrOverflow, 1234, "REPLICATE", a.toVector());
    }
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) out += s;
    r.setString(std::move(out));
  });
  def("PADL", [](Environment& e, Args a, Value& r) { pad(e, a, r, 0, "PADL"); });
  def("PADR", [](Environment& e, Args a, Value& r) { pad(e, a, r, 1, "PADR"); });
  def("PAD", [](Environment& e, Args a, Value& r) { pad(e, a, r, 1, "PAD"); });
  def("PADC", [](Environment& e, Args a, Value& r) { pad(e, a, r, 2, "PADC"); });
  def("AT", [](Environment&, Args a, Value& r) {
    const std::string& sub = strArg(a, 0, 1108, "AT");
    const std::string& s = strArg(a, 1, 1108, "AT");
    size_t p = sub.empty() ? std::string::npos : s.find(sub);
    r.setNumber(p == std::string::npos ? 0 : static_cast<double>(p + 1));
  });
  def("RAT", [](Environment&, Args a, Value& r) {
    const std::string& sub = strArg(a, 0, 3012, "RAT");
    const std::string& s = strArg(a, 1, 3012, "RAT");
    size_t p = sub.empty() ? std::string::npos : s.rfind(sub);
    r.setNumber(p == std::string::npos ? 0 : static_cast<double>(p + 1));
  });
  def("STUFF", [](Environment&, Args a, Value& r) {
    // Every argument of its own type, or the empty text. A start below 0 appends; a negative
    // count deletes to the end.
    if (!a[0].isChar() || !a[1].isNum() || !a[2].isNum() || !a[3].isChar()) return r.setString(std::string_view());
    std::string s = a[0].string();
    const long len = static_cast<long>(s.size());
    long start = intArg(a, 1, 1, 3012, "STUFF");
    if (start < 0 || start > len + 1) start = len + 1;
    if (start == 0) start = 1;
    long del = intArg(a, 2, 0, 3012, "STUFF");
    const size_t from = static_cast<size_t>(start - 1);
    const size_t n = del < 0 ? s.size() - from : std::min(s.size() - from, static_cast<size_t>(del));
    const std::string& ins = a[3].string();
    checkLength(s.size() + ins.size(), "STUFF");
    s.replace(from, n, ins);
    r.setString(std::move(s));
  });
  def("STRTRAN", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1126, "STRTRAN");
    const std::string& find = strArg(a, 1, 1126, "STRTRAN");
    std::string repl = a[2].isChar() ? a[2].string() : std::string();
    // A start or count that is not a number counts as left out; either of them 0 gives the empty
    // text, a start below 1 leaves the text as it is, a negative count replaces every match.
    long start = a[3].isNum() ? intArg(a, 3, 1, 1126, "STRTRAN") : 1;
    long count = a[4].isNum() ? intArg(a, 4, -1, 1126, "STRTRAN") : -1;
    if (start == 0 || count == 0) return r.setString(std::string_view());
    if (find.empty() || start < 0) return r.setString(s);
    std::string out;
    size_t pos = 0;
    long seen = 0, done = 0;
    for (;;) {
      size_t hit = s.find(find, pos);
      if (hit == std::string::npos || (count >= 0 && done >= count)) break;
      ++seen;
      if (seen < start) {
        out.append(s, pos, hit + find.size() - pos);
      } else {
        out.append(s, pos, hit - pos);
        out += repl;
        ++done;
        checkLength(out.size(), "STRTRAN");
      }
      pos = hit + find.size();
    }
    out.append(s, pos, std::string::npos);
    r.setString(std::move(out));
  });
  def("CHR", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum()) bad(1104, "CHR", a);
    long n = intArg(a, 0, 0, 1104, "CHR");
    char c = static_cast<char>(static_cast<unsigned char>(((n % 256) + 256) % 256));
    r.setString(std::string_view(&c, 1));
  });
  def("ASC", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1107, "ASC");
    r.setNumber(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
  });
  auto firstIs = [](Args a, bool (*test)(unsigned char)) {
    return a[0].isChar() && !a[0].string().empty() && test(static_cast<unsigned char>(a[0].string()[0]));
  };
  def("ISALPHA", [firstIs](Environment&, Args a, Value& r) {
    r.setLogical(firstIs(a, [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }));
  });
  def("ISDIGIT", [firstIs](Environment&, Args a, Value& r) {
    r.setLogical(firstIs(a, [](unsigned char c) { return c >= '0' && c <= '9'; }));
  });
  def("ISUPPER", [firstIs](Environment&, Args a, Value& r) {
    r.setLogical(firstIs(a, [](unsigned char c) { return c >= 'A' && c <= 'Z'; }));
  });
  def("ISLOWER", [firstIs](Environment&, Args a, Value& r) {
    r.setLogical(firstIs(a, [](unsigned char c) { return c >= 'a' && c <= 'z'; }));
  });
  def("EMPTY", [](Environment&, Args a, Value& r) { r.setLogical(isEmpty(a[0])); });
  def("DESCEND", [](Environment& e, Args a, Value& r) {
    const Value& v = a[0];
    if (v.isChar()) {
      std::string s = v.string();
      for (char& c : s) c = static_cast<char>(static_cast<unsigned char>(256 - static_cast<unsigned char>(c)));
      return r.setString(std::move(s));
    }
    // As the runtime gave them: a number negated with SET DECIMALS, a date as a day count running
    // backwards from a fixed day.
    if (v.isNum()) return r.setNumber(-v.number(), 0, e.decimals);
    if (v.isDate()) return r.setNumber(5231808.0 - static_cast<double>(v.dateValue()));
    if (v.isLogical()) return r.setLogical(!v.logicalValue());
    r.setNil();
  });

  // ---- numbers
  def("INT", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum()) bad(1090, "INT", a);
    const Value& v = a[0];
    if (v.decimals() == 0) {
      r = v;  // a whole number keeps its width
      return;
    }
    // The whole part of the decimal reading (INT(4.35 * 100) is 435, not 434), in the places the
    // number had for its whole part.
    const int whole = v.width() > 0 ? v.width() - v.decimals() - 1 : defaultWidth(v.number(), 0);
    r.setNumber(std::trunc(text::decimalReading(v.number())), whole, 0);
  });
  def("ROUND", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum() || !a[1].isNum()) bad(1094, "ROUND", a);
    int d = static_cast<int>(std::clamp(intArg(a, 1, 0, 1094, "ROUND"), -20L, 20L));
    r.setNumber(text::ROUND(a[0].number(), d), 0, std::max(d, 0));
  });
  def("ABS", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum()) bad(1089, "ABS", a);
    const Value& v = a[0];
    // A whole number that is not negative comes back as it is; anything else (and a number beyond
    // the runtime's 64-bit integers) in the default width.
    if (v.decimals() == 0 && v.number() >= 0 && v.number() < 9.2e18) {
      r = v;
      return;
    }
    r.setNumber(std::fabs(v.number()), 0, v.decimals());
  });
  def("MOD", [](Environment& e, Args a, Value& r) {
    if (!a[0].isNum() || !a[1].isNum()) bad(1085, "%", a);
    double x = a[0].number(), y = a[1].number();
    const int dec = e.decimals;
    if (y == 0) throw RuntimeError(GenCode::ZeroDiv, 1341, "%", a.toVector());
    double m = std::fmod(x, y);
    if (m != 0 && ((m < 0) != (y < 0))) m += y;  // the sign of the divisor
    r.setNumber(m, 0, dec);
  });
  auto minMax = [](Args a, Value& r, bool wantMax, int code, const char* name) {
    const Value& x = a[0];
    const Value& y = a[1];
    if (x.isNum() && y.isNum()) {
      r = (wantMax ? x.number() >= y.number() : x.number() <= y.number()) ? x : y;
    } else if (x.isDate() && y.isDate()) {
      r = (wantMax ? x.dateValue() >= y.dateValue() : x.dateValue() <= y.dateValue()) ? x : y;
    } else if (x.isLogical() && y.isLogical()) {
      r.setLogical(wantMax ? x.logicalValue() || y.logicalValue() : x.logicalValue() && y.logicalValue());
    } else {
      bad(code, name, a);
    }
  };
  def("MAX", [minMax](Environment&, Args a, Value& r) { minMax(a, r, true, 1093, "MAX"); });
  def("MIN", [minMax](Environment&, Args a, Value& r) { minMax(a, r, false, 1092, "MIN"); });
  def("SQRT", [](Environment& e, Args a, Value& r) {
    if (!a[0].isNum()) bad(1097, "SQRT", a);
    r.setNumber(a[0].number() > 0 ? std::sqrt(a[0].number()) : 0, 0, e.decimals);
  });
  def("LOG", [](Environment& e, Args a, Value& r) {
    if (!a[0].isNum()) bad(1095, "LOG", a);
    // No logarithm (0 or below) is minus infinity: stars, as the runtime showed it.
    const double n = a[0].number();
    r.setNumber(n > 0 ? std::log(n) : -HUGE_VAL, 0, e.decimals);
  });
  def("EXP", [](Environment& e, Args a, Value& r) {
    if (!a[0].isNum()) bad(1096, "EXP", a);
    // An overflowing power of e gave 0 there, not stars.
    const double x = std::exp(a[0].number());
    r.setNumber(std::isfinite(x) ? x : 0, 0, e.decimals);
  });
  def("VAL", [](Environment&, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1098, "VAL");
    const double n = text::VAL(s);
    const text::ValShape shape = text::valShape(s, n);
    r.setNumber(n, shape.width, shape.decimals);
  });
  def("STR", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum() || !(a[1].isNil() || a[1].isNum()) || !(a[2].isNil() || a[2].isNum())) bad(1099, "STR", a);
    double n = a[0].number();
    if (a[1].isNil()) return r.setString(text::STR(n, shapeOf(a[0])));
    int w = static_cast<int>(std::clamp(intArg(a, 1, 10, 1099, "STR"), -1L, 255L));
    if (a[2].isNil()) return r.setString(text::STR(n, w));
    int d = static_cast<int>(std::clamp(intArg(a, 2, 0, 1099, "STR"), 0L, 99L));
    r.setString(text::STR(n, w, d));
  });
  def("STRZERO", [](Environment&, Args a, Value& r) {
    if (!a[0].isNum() || !(a[1].isNil() || a[1].isNum()) || !(a[2].isNil() || a[2].isNum())) bad(1099, "STRZERO", a);
    double n = a[0].number();
    if (a[1].isNil()) return r.setString(text::STRZERO(n, shapeOf(a[0])));
    int w = static_cast<int>(std::clamp(intArg(a, 1, 10, 1099, "STRZERO"), -1L, 255L));
    if (a[2].isNil()) return r.setString(text::STRZERO(n, w));
    int d = static_cast<int>(std::clamp(intArg(a, 2, 0, 1099, "STRZERO"), 0L, 99L));
    r.setString(text::STRZERO(n, w, d));
  });
  def("TRANSFORM", [](Environment&, Args a, Value& r) {
    // No picture (or NIL) shows the value in its own shape.
    if (!a[1].isChar() && !a[1].isNil()) bad(1122, "TRANSFORM", a);
    static const std::string kNone;
    const std::string& pic = a[1].isChar() ? a[1].string() : kNone;
    const Value& v = a[0];
    switch (v.type()) {
      case Type::Num: return r.setString(text::transformNumber(v.number(), pic, shapeOf(v)));
      case Type::Char: return r.setString(text::transformText(v.string(), pic));
      case Type::Date: return r.setString(text::transformDate(v.dateValue(), pic));
      case Type::Logical: return r.setString(text::transformLogical(v.logicalValue(), pic));
      default: bad(1122, "TRANSFORM", a);
    }
  });

  // ---- dates and times
  def("DATE", [](Environment& e, Args, Value& r) { r.setDate(e.now().date); });
  def("TIME", [](Environment& e, Args, Value& r) {
    long s = e.now().msecs / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
    r.setString(std::string_view(buf, 8));
  });
  def("SECONDS", [](Environment& e, Args, Value& r) {
    r.setNumber(static_cast<double>(e.now().msecs / 10) / 100.0, 0, 2);
  });
  def("DTOS", [](Environment&, Args a, Value& r) { putDtos(dateArg(a, 1120, "DTOS"), r); });
  def("STOD", [](Environment&, Args a, Value& r) {
    r.setDate(a[0].isChar() ? text::stod(a[0].string()) : text::kEmptyDate);
  });
  def("DTOC", [](Environment&, Args a, Value& r) { r.setString(text::dtoc(dateArg(a, 1118, "DTOC"))); });
  def("CTOD", [](Environment& e, Args a, Value& r) {
    r.setDate(text::ctod(strArg(a, 0, 1119, "CTOD"), e.epoch));
  });
  def("DAY", [](Environment&, Args a, Value& r) { r.setNumber(text::toYmd(dateArg(a, 1114, "DAY")).day, 3); });
  def("MONTH", [](Environment&, Args a, Value& r) {
    r.setNumber(text::toYmd(dateArg(a, 1113, "MONTH")).month, 3);
  });
  def("YEAR", [](Environment&, Args a, Value& r) { r.setNumber(text::toYmd(dateArg(a, 1112, "YEAR")).year, 5); });
  def("DOW", [](Environment&, Args a, Value& r) { r.setNumber(text::dayOfWeek(dateArg(a, 1115, "DOW")), 3); });
  def("CDOW", [](Environment&, Args a, Value& r) { r.setString(text::CDOW(dateArg(a, 1117, "CDOW"))); });
  def("CMONTH", [](Environment&, Args a, Value& r) { r.setString(text::CMONTH(dateArg(a, 1116, "CMONTH"))); });

  // ---- types
  def("VALTYPE", [](Environment&, Args a, Value& r) {
    char c = a[0].typeLetter();
    r.setString(std::string_view(&c, 1));
  });
  def("TYPE", [](Environment& e, Args a, Value& r) {
    const std::string& s = strArg(a, 0, 1121, "TYPE");
    std::unique_ptr<Expression> x;
    try {
      x = e.compile(s);
    } catch (const RuntimeError&) {
      return r.setString("UE");
    }
    // A function the runtime did not have is "U"; one it would not run to learn a type, "UI".
    if (x->callsMissingFunctions()) return r.setString("U");
    if (x->callsOutsideFunctions()) return r.setString("UI");
    struct Strict {
      explicit Strict(Environment& env) : e(env), was(env.zeroDivisionFails) { e.zeroDivisionFails = true; }
      ~Strict() { e.zeroDivisionFails = was; }
      Environment& e;
      bool was;
    } strict(e);
    try {
      char c = x->eval().typeLetter();
      r.setString(std::string_view(&c, 1));
    } catch (const RuntimeError& err) {
      // An unknown name is "U"; any other error while evaluating, "UE".
      const GenCode g = err.genCode();
      r.setString(g == GenCode::NoVar || g == GenCode::NoAlias || g == GenCode::NoFunc ? "U" : "UE");
    }
  });

  // ---- code blocks
  def("EVAL", [](Environment& e, Args a, Value& r) {
    if (!a[0].isBlock()) bad(1004, "EVAL", a);
    const Value* first = a.count() > 1 ? &a[1] : nullptr;
    evalBlock(e, *a[0].block(), first, std::max(0, a.count() - 1), r);
  });
  def("AEVAL", [](Environment& e, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "AEVAL");
    if (!a[1].isBlock()) bad(3012, "AEVAL", a);
    size_t from, to;
    range(a, 2, arr->size(), from, to, "AEVAL");
    Value args[2], ignored;
    for (size_t i = from; i < to && i < arr->size(); ++i) {
      args[0] = (*arr)[i];
      args[1].setNumber(static_cast<double>(i + 1));
      evalBlock(e, *a[1].block(), args, 2, ignored);
    }
    r.setArray(arr);
  });

  // ---- arrays
  def("ARRAY", [](Environment&, Args a, Value& r) {
    if (a.count() == 0) bad(3012, "ARRAY", a);
    checkArraySize(a);
    r.setArray(makeArray(a, 0));
  });
  def("AADD", [](Environment&, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 1123, "AADD");
    if (arr->size() >= kMaxArrayLength) throw RuntimeError(GenCode::Bound, 1131, "AADD", a.toVector());
    arr->push_back(a[1]);
    r = a[1];
  });
  def("ASIZE", [](Environment&, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 2023, "ASIZE");
    long n = std::max(0L, intArg(a, 1, 0, 2023, "ASIZE"));
    if (static_cast<size_t>(n) > kMaxArrayLength) throw RuntimeError(GenCode::Bound, 1131, "ASIZE", a.toVector());
    arr->resize(static_cast<size_t>(n));
    r.setArray(arr);
  });
  def("ALEN", [](Environment&, Args a, Value& r) {
    r.setNumber(a[0].isArray() ? static_cast<double>(a[0].items().size()) : 0);
  });
  def("ASCAN", [](Environment& e, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "ASCAN");
    size_t from, to;
    range(a, 2, arr->size(), from, to, "ASCAN");
    Value found;
    for (size_t i = from; i < to && i < arr->size(); ++i) {
      const Value& x = (*arr)[i];
      if (a[1].isBlock()) {
        // A block is asked about each element instead.
        Value element = x;
        evalBlock(e, *a[1].block(), &element, 1, found);
        if (found.isLogical() && found.logicalValue()) return r.setNumber(static_cast<double>(i + 1));
        continue;
      }
      if (x.type() == a[1].type() && !x.isArray() && !x.isBlock() && opCompare(x, a[1], CmpOp::Eq, e.exact)) {
        return r.setNumber(static_cast<double>(i + 1));
      }
      if (x.isArray() && a[1].isArray() && x.arrayRef() == a[1].arrayRef()) {
        return r.setNumber(static_cast<double>(i + 1));
      }
    }
    r.setNumber(0);
  });
  def("AFILL", [](Environment&, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "AFILL");
    size_t from, to;
    range(a, 2, arr->size(), from, to, "AFILL");
    Value v = a[1];
    for (size_t i = from; i < to; ++i) (*arr)[i] = v;
    r.setArray(arr);
  });
  def("ACOPY", [](Environment&, Args a, Value& r) {
    ArrayRef src = arrayArg(a, 0, 3012, "ACOPY");
    ArrayRef dst = arrayArg(a, 1, 3012, "ACOPY");
    size_t from, to;
    range(a, 2, src->size(), from, to, "ACOPY");
    long target = std::max(1L, intArg(a, 4, 1, 3012, "ACOPY"));
    Array copy(src->begin() + static_cast<long>(from), src->begin() + static_cast<long>(to));
    for (size_t i = 0, j = static_cast<size_t>(target - 1); i < copy.size() && j < dst->size(); ++i, ++j) {
      (*dst)[j] = copy[i];
    }
    r.setArray(dst);
  });
  def("ADEL", [](Environment&, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "ADEL");
    long p = intArg(a, 1, 0, 3012, "ADEL");
    if (p >= 1 && static_cast<size_t>(p) <= arr->size()) {
      arr->erase(arr->begin() + (p - 1));
      arr->emplace_back();
    }
    r.setArray(arr);
  });
  def("AINS", [](Environment&, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "AINS");
    long p = intArg(a, 1, 0, 3012, "AINS");
    if (p >= 1 && static_cast<size_t>(p) <= arr->size()) {
      arr->insert(arr->begin() + (p - 1), Value());
      arr->pop_back();
    }
    r.setArray(arr);
  });
  def("ATAIL", [](Environment&, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "ATAIL");
    if (!arr->empty()) r = arr->back();
  });
  def("ASORT", [](Environment& e, Args a, Value& r) {
    ArrayRef arr = arrayArg(a, 0, 3012, "ASORT");
    size_t from, to;
    range(a, 1, arr->size(), from, to, "ASORT");
    if (a[3].isBlock()) {
      // The block orders two elements: .T. when the first goes before the second. Sorted on a copy,
      // so that a block that changes the array cannot upset the sort.
      const BlockRef block = a[3].block();
      Array part(arr->begin() + static_cast<long>(from), arr->begin() + static_cast<long>(to));
      std::stable_sort(part.begin(), part.end(), [&](const Value& x, const Value& y) {
        Value pair[2] = {x, y}, before;
        evalBlock(e, *block, pair, 2, before);
        return before.isLogical() && before.logicalValue();
      });
      for (size_t i = 0; i < part.size() && from + i < arr->size(); ++i) (*arr)[from + i] = part[i];
      return r.setArray(arr);
    }
    std::stable_sort(arr->begin() + static_cast<long>(from), arr->begin() + static_cast<long>(to), lessForSort);
    r.setArray(arr);
  });
  def("ACLONE", [](Environment&, Args a, Value& r) {
    if (!a[0].isArray()) return;
    r.setArray(deepCopy(a[0].arrayRef(), 0));
  });

  registerWorkAreaFunctions(env);
}

}  // namespace quiln::expr

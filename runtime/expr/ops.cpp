#include "runtime/expr/ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/expr/error.h"
#include "runtime/expr/expression.h"

namespace quiln::expr {

void checkLength(size_t n, const char* operation) {
  if (n > kMaxStringLength) throw RuntimeError(GenCode::StrOverflow, 1209, operation);
}

namespace {
// Date plus whole days, as day numbers: the empty date is day 0, so DNONE+1 is day 1 (shown as
// 00/00/0000), and a result may leave the calendar either way.
text::Date shiftDate(text::Date d, double days) {
  const double r = static_cast<double>(d) + std::trunc(days);
  if (std::isnan(r)) return d;
  return static_cast<text::Date>(std::fmin(std::fmax(r, -2147483647.0), 2147483647.0));
}
[[noreturn]] void argError(int code, const char* op, const Value& l, const Value& r) {
  throwArgError(code, op, {l, r});
}
int maxDec(const Value& l, const Value& r) { return std::max(l.decimals(), r.decimals()); }
}  // namespace

void opAdd(Value& l, const Value& r) {
  if (l.isNum() && r.isNum()) {
    l.setNumber(l.number() + r.number(), 0, maxDec(l, r));
  } else if (l.isChar() && r.isChar()) {
    checkLength(l.string().size() + r.string().size(), "+");
    l.mutableString().append(r.string());
  } else if (l.isDate() && r.isNum()) {
    l.setDate(shiftDate(l.dateValue(), r.number()));
  } else if (l.isNum() && r.isDate()) {
    l.setDate(shiftDate(r.dateValue(), l.number()));
  } else if (l.isDate() && r.isDate()) {
    l.setDate(shiftDate(l.dateValue(), r.dateValue()));  // day numbers added
  } else {
    argError(1081, "+", l, r);
  }
}

void opSub(Value& l, const Value& r) {
  if (l.isNum() && r.isNum()) {
    l.setNumber(l.number() - r.number(), 0, maxDec(l, r));
  } else if (l.isChar() && r.isChar()) {
    // The left text's trailing blanks move to the end of the result.
    checkLength(l.string().size() + r.string().size(), "-");
    std::string& s = l.mutableString();
    size_t keep = s.find_last_not_of(' ');
    keep = keep == std::string::npos ? 0 : keep + 1;
    size_t blanks = s.size() - keep;
    s.resize(keep);
    s.append(r.string());
    s.append(blanks, ' ');
  } else if (l.isDate() && r.isNum()) {
    l.setDate(shiftDate(l.dateValue(), -r.number()));
  } else if (l.isDate() && r.isDate()) {
    l.setNumber(static_cast<double>(l.dateValue() - r.dateValue()), 0, 0);
  } else {
    argError(1082, "-", l, r);
  }
}

void opMul(Value& l, const Value& r) {
  if (!l.isNum() || !r.isNum()) argError(1083, "*", l, r);
  l.setNumber(l.number() * r.number(), 0, l.decimals() + r.decimals());
}

void opDiv(Value& l, const Value& r, int setDecimals, bool zeroFails) {
  if (!l.isNum() || !r.isNum()) argError(1084, "/", l, r);
  if (r.number() == 0.0) {
    if (zeroFails) throw RuntimeError(GenCode::ZeroDiv, 1340, "/", {l, r});
    l.setNumber(0, 0, 0);  // the runtime's handler answers a zero divisor with 0
    return;
  }
  // A quotient carries SET DECIMALS, whatever the operands carried.
  l.setNumber(l.number() / r.number(), 0, setDecimals);
}

void opMod(Value& l, const Value& r, int setDecimals) {
  if (!l.isNum() || !r.isNum()) argError(1085, "%", l, r);
  // Unlike a quotient, a remainder by zero stayed an error: the handler absorbed only division.
  if (r.number() == 0.0) throw RuntimeError(GenCode::ZeroDiv, 1341, "%", {l, r});
  l.setNumber(std::fmod(l.number(), r.number()), 0, setDecimals);
}

void opPow(Value& l, const Value& r, int setDecimals) {
  if (!l.isNum() || !r.isNum()) argError(1088, "^", l, r);
  l.setNumber(std::pow(l.number(), r.number()), 0, setDecimals);
}

void opNegate(Value& v) {
  if (!v.isNum()) throwArgError(1080, "-", {v});
  v.setNumber(-v.number(), 0, v.decimals());  // the negated number takes the default width
}

int compareText(const std::string& l, const std::string& r, bool exact) {
  size_t n = exact ? std::max(l.size(), r.size()) : r.size();
  size_t common = std::min({l.size(), r.size(), n});
  int c = common ? std::memcmp(l.data(), r.data(), common) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (exact) {
    // SET EXACT ON ignores trailing blanks.
    auto tail = [](const std::string& s, size_t from) {
      return s.find_first_not_of(' ', from) == std::string::npos;
    };
    if (l.size() > r.size()) return tail(l, r.size()) ? 0 : 1;
    if (r.size() > l.size()) return tail(r, l.size()) ? 0 : -1;
    return 0;
  }
  if (l.size() < r.size()) return -1;
  return 0;
}

namespace {
int cmpCode(CmpOp op) {
  switch (op) {
    case CmpOp::ExactEq: return 1070;
    case CmpOp::Eq: return 1071;
    case CmpOp::Ne: return 1072;
    case CmpOp::Lt: return 1073;
    case CmpOp::Le: return 1074;
    case CmpOp::Gt: return 1075;
    case CmpOp::Ge: return 1076;
  }
  return 1071;
}
const char* cmpName(CmpOp op) {
  switch (op) {
    case CmpOp::ExactEq: return "==";
    case CmpOp::Eq: return "=";
    case CmpOp::Ne: return "<>";
    case CmpOp::Lt: return "<";
    case CmpOp::Le: return "<=";
    case CmpOp::Gt: return ">";
    case CmpOp::Ge: return ">=";
  }
  return "=";
}
bool fromOrder(int c, CmpOp op) {
  switch (op) {
    case CmpOp::ExactEq:
    case CmpOp::Eq: return c == 0;
    case CmpOp::Ne: return c != 0;
    case CmpOp::Lt: return c < 0;
    case CmpOp::Le: return c <= 0;
    case CmpOp::Gt: return c > 0;
    case CmpOp::Ge: return c >= 0;
  }
  return false;
}
template <class T>
int order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

bool opCompare(const Value& l, const Value& r, CmpOp op, bool setExact) {
  if (l.type() != r.type()) {
    // NIL compares unequal to anything else; other mixes are errors.
    if ((l.isNil() || r.isNil()) && (op == CmpOp::Eq || op == CmpOp::ExactEq)) return false;
    if ((l.isNil() || r.isNil()) && op == CmpOp::Ne) return true;
    throwArgError(cmpCode(op), cmpName(op), {l, r});
  }
  int c = 0;
  switch (l.type()) {
    case Type::Nil:
      // NIL equals NIL, but has no order.
      if (op != CmpOp::Eq && op != CmpOp::ExactEq && op != CmpOp::Ne) throwArgError(cmpCode(op), cmpName(op), {l, r});
      c = 0;
      break;
    case Type::Char:
      if (op == CmpOp::ExactEq) return l.string() == r.string();
      c = compareText(l.string(), r.string(), setExact);
      break;
    case Type::Num: c = order(l.number(), r.number()); break;
    case Type::Date: c = order(l.dateValue(), r.dateValue()); break;
    case Type::Logical: c = order(l.logicalValue(), r.logicalValue()); break;
    case Type::Block:
      if (op == CmpOp::ExactEq) return l.block() == r.block();
      throwArgError(cmpCode(op), cmpName(op), {l, r});
    case Type::Array:
      if (op == CmpOp::ExactEq) return l.arrayRef() == r.arrayRef();
      throwArgError(cmpCode(op), cmpName(op), {l, r});
  }
  return fromOrder(c, op);
}

bool opContains(const Value& l, const Value& r) {
  if (!l.isChar() || !r.isChar()) throwArgError(1109, "$", {l, r});
  if (l.string().empty()) return false;
  return r.string().find(l.string()) != std::string::npos;
}

}  // namespace quiln::expr

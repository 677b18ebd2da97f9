#pragma once
// The operators on values, shared by the evaluator and the library (ASCAN compares like =, ASORT
// orders like <).
#include "runtime/expr/value.h"

namespace quiln::expr {

// In place: l := l op r. Throw "Argument error" with the operator for wrong types.
void opAdd(Value& l, const Value& r);
void opSub(Value& l, const Value& r);
void opMul(Value& l, const Value& r);
// Division by zero gives 0, or with zeroFails the "Zero divisor" error.
void opDiv(Value& l, const Value& r, int setDecimals, bool zeroFails = false);
void opMod(Value& l, const Value& r, int setDecimals);  // a zero divisor is an error
void opPow(Value& l, const Value& r, int setDecimals);
void opNegate(Value& v);

enum class CmpOp { ExactEq, Eq, Ne, Lt, Le, Gt, Ge };
// The comparison operators. Texts compare byte by byte; with exact off the comparison runs over the
// length of the right-hand text only ("abc" = "ab" is true, "ab" = "abc" is false, x = "" is true).
// == always compares texts whole.
bool opCompare(const Value& l, const Value& r, CmpOp op, bool setExact);
// l $ r: l occurs in r (texts only).
bool opContains(const Value& l, const Value& r);

// Text comparison as the relational operators do it: <0, 0, >0.
int compareText(const std::string& l, const std::string& r, bool exact);

// Guards text growth ("String overflow").
void checkLength(size_t n, const char* operation);

}  // namespace quiln::expr

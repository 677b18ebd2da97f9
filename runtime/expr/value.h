#pragma once
// Values of the expression language: C (byte strings), N (double with the width and decimals that STR()
// and TRANSFORM() show), D (Julian day), L, NIL, arrays (shared by reference) and code blocks.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/date.h"

namespace quiln::expr {

enum class Type : uint8_t { Nil, Char, Num, Date, Logical, Array, Block };

class Value;
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;
// A compiled {|params| ...}; EVAL() runs it (see tree.h).
struct CodeBlock;
using BlockRef = std::shared_ptr<CodeBlock>;

// A value keeps its string buffer when it is overwritten, so slots that are assigned again and again
// (evaluating an index key a million times) stop allocating after the first round.
class Value {
 public:
  Value() = default;
  Value(const Value& o) { *this = o; }
  Value(Value&& o) noexcept { *this = std::move(o); }
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;

  static Value nil() { return {}; }
  static Value str(std::string_view s) { Value v; v.setString(s); return v; }
  static Value num(double n, int width = 0, int dec = 0) { Value v; v.setNumber(n, width, dec); return v; }
  static Value integer(double n) { Value v; v.setNumber(n, 0, 0); return v; }
  static Value date(text::Date d) { Value v; v.setDate(d); return v; }
  static Value logical(bool b) { Value v; v.setLogical(b); return v; }
  static Value array(ArrayRef a) { Value v; v.setArray(std::move(a)); return v; }
  static Value newArray(size_t n) { return array(std::make_shared<Array>(n)); }

  Type type() const { return type_; }
  bool isNil() const { return type_ == Type::Nil; }
  bool isChar() const { return type_ == Type::Char; }
  bool isNum() const { return type_ == Type::Num; }
  bool isDate() const { return type_ == Type::Date; }
  bool isLogical() const { return type_ == Type::Logical; }
  bool isArray() const { return type_ == Type::Array; }
  bool isBlock() const { return type_ == Type::Block; }
  char typeLetter() const;  // VALTYPE(): C N D L U A B

  // Accessors assume the type has been checked.
  const std::string& string() const { return s_; }
  std::string& mutableString() { return s_; }
  double number() const { return n_; }
  // Width as STR() without a width shows it: 0 means "the default for a computed value" (at least
  // ten integer digits, plus the decimals).
  int width() const { return width_; }
  int decimals() const { return dec_; }
  text::Date dateValue() const { return d_; }
  bool logicalValue() const { return l_; }
  const ArrayRef& arrayRef() const { return a_; }
  Array& items() const { return *a_; }
  const BlockRef& block() const { return b_; }

  void setNil() { drop(); type_ = Type::Nil; }
  void setString(std::string_view s) { drop(); type_ = Type::Char; s_.assign(s.data(), s.size()); }
  void setString(std::string&& s) { drop(); type_ = Type::Char; s_ = std::move(s); }
  void setString(const char* s) { setString(std::string_view(s)); }
  void setNumber(double n, int width = 0, int dec = 0);
  void setDate(text::Date d) { drop(); type_ = Type::Date; d_ = d; }
  void setLogical(bool b) { drop(); type_ = Type::Logical; l_ = b; }
  void setArray(ArrayRef a) { dropBlock(); type_ = Type::Array; a_ = std::move(a); }
  void setBlock(BlockRef b) { drop(); type_ = Type::Block; b_ = std::move(b); }

 private:
  void drop() {
    if (a_) a_.reset();
    dropBlock();
  }
  void dropBlock() {
    if (b_) b_.reset();
  }

  Type type_ = Type::Nil;
  bool l_ = false;
  uint8_t dec_ = 0;
  uint16_t width_ = 0;
  text::Date d_ = 0;
  double n_ = 0;
  std::string s_;
  ArrayRef a_;
  BlockRef b_;
};

// The STR() width of a number that has no width of its own: ten places for the whole part (twenty
// from 1e10 up or -1e9 down), plus the decimal point and decimals.
int defaultWidth(double n, int dec);
// The width STR() uses for v (its own, or the default).
int strWidth(const Value& v);

}  // namespace quiln::expr

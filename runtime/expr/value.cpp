#include "runtime/expr/value.h"

#include <cmath>

namespace quiln::expr {

Value& Value::operator=(const Value& o) {
  if (this == &o) return *this;
  type_ = o.type_;
  switch (o.type_) {
    case Type::Nil: drop(); break;
    case Type::Char: drop(); s_.assign(o.s_); break;
    case Type::Num: drop(); n_ = o.n_; width_ = o.width_; dec_ = o.dec_; break;
    case Type::Date: drop(); d_ = o.d_; break;
    case Type::Logical: drop(); l_ = o.l_; break;
    case Type::Array: dropBlock(); a_ = o.a_; break;
    case Type::Block: drop(); b_ = o.b_; break;
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this == &o) return *this;
  type_ = o.type_;
  switch (o.type_) {
    case Type::Nil: drop(); break;
    case Type::Char: drop(); s_.swap(o.s_); break;
    case Type::Num: drop(); n_ = o.n_; width_ = o.width_; dec_ = o.dec_; break;
    case Type::Date: drop(); d_ = o.d_; break;
    case Type::Logical: drop(); l_ = o.l_; break;
    case Type::Array: dropBlock(); a_ = std::move(o.a_); break;
    case Type::Block: drop(); b_ = std::move(o.b_); break;
  }
  return *this;
}

char Value::typeLetter() const {
  switch (type_) {
    case Type::Char: return 'C';
    case Type::Num: return 'N';
    case Type::Date: return 'D';
    case Type::Logical: return 'L';
    case Type::Array: return 'A';
    case Type::Block: return 'B';
    case Type::Nil: break;
  }
  return 'U';
}

void Value::setNumber(double n, int width, int dec) {
  drop();
  type_ = Type::Num;
  // An overflow (LOG(0), 10^400) stays infinite or NaN: STR() and TRANSFORM() show it as stars.
  n_ = n;
  if (n_ == 0.0) n_ = 0.0;  // no negative zero
  dec_ = static_cast<uint8_t>(dec < 0 ? 0 : dec > 99 ? 99 : dec);
  width_ = static_cast<uint16_t>(width < 0 ? 0 : width > 255 ? 255 : width);
}

int defaultWidth(double n, int dec) {
  // Ten places for the whole part, twenty from ten digits up (or a minus sign and ten digits);
  // beyond that the number shows as stars, as it did in the runtime.
  const int digits = n >= 1e10 || n <= -1e9 ? 20 : 10;
  return digits + (dec > 0 ? dec + 1 : 0);
}

int strWidth(const Value& v) {
  return v.width() > 0 ? v.width() : defaultWidth(v.number(), v.decimals());
}

}  // namespace quiln::expr

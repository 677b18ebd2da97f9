#include "runtime/dbf/field.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <cmath>

#include "runtime/text/decimal.h"
#include "runtime/text/number.h"

namespace quiln::dbf {

namespace {

// A whole number below 1e15 is its own shortest decimal text, so roundDecimal would give its digits
// and `decimals` zeros: written here straight into out (width bytes, right-aligned) without the
// digit strings. False when the value is not such a number or the text does not fit; out is then
// untouched.
bool wholeNumberInto(double value, uint32_t width, uint32_t decimals, char* out) {
  if (!(value > -1e15 && value < 1e15) || value != std::trunc(value) || decimals > 64) return false;
  const bool negative = value < 0;  // -0.0 is not below 0: no sign, as roundDecimal gives
  uint64_t n = static_cast<uint64_t>(negative ? -value : value);
  char digits[24];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const size_t whole = static_cast<size_t>(digits + sizeof digits - p);
  const size_t length = (negative ? 1 : 0) + whole + (decimals > 0 ? decimals + 1 : 0);
  if (length > width) return false;
  char* q = out;
  std::memset(q, ' ', width - length);
  q += width - length;
  if (negative) *q++ = '-';
  std::memcpy(q, p, whole);
  q += whole;
  if (decimals > 0) {
    *q++ = '.';
    std::memset(q, '0', decimals);
  }
  return true;
}

}  // namespace

std::optional<std::string> formatNumber(double value, uint32_t width, uint32_t decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  if (width <= 64) {
    char buf[64];
    if (wholeNumberInto(value, width, decimals, buf)) return std::string(buf, width);
  }
  std::string out = text::fixedText(text::roundDecimal(value, static_cast<int>(decimals)));
  if (out.size() > width) return std::nullopt;
  out.insert(0, width - out.size(), ' ');
  return out;
}

std::string_view dateBytes(text::Date date, char (&buf)[16]) {
  if (date <= 0) return "        ";
  text::Ymd ymd = text::toYmd(date);
  if (ymd.year < 0 || ymd.year > 9999) {
    std::string s = text::dtos(date);
    size_t n = std::min(s.size(), sizeof buf);
    std::memcpy(buf, s.data(), n);
    return {buf, n};
  }
  auto two = [](char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  two(buf, ymd.year / 100);
  two(buf + 2, ymd.year % 100);
  two(buf + 4, ymd.month);
  two(buf + 6, ymd.day);
  return {buf, 8};
}

Value decodeField(const Field& field, std::string_view bytes) {
  switch (field.type) {
    case FieldType::Numeric:
    case FieldType::Float:
      return Value::numeric(text::VAL(bytes), field.width, field.decimals);
    case FieldType::Date:
      return Value::ofDate(text::stod(bytes));
    case FieldType::Logical: {
      char c = bytes.empty() ? ' ' : bytes[0];
      return Value::boolean(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    case FieldType::Character:
    case FieldType::Memo:
      break;
  }
  return Value::character(std::string(bytes));
}

bool encodeField(const Field& field, const Value& value, char* out) {
  switch (field.type) {
    case FieldType::Numeric:
    case FieldType::Float: {
      if (std::isfinite(value.number) && wholeNumberInto(value.number, field.width, field.decimals, out)) return true;
      auto text = formatNumber(value.number, field.width, field.decimals);
      if (!text) {
        std::memset(out, '*', field.width);
        return false;
      }
      std::memcpy(out, text->data(), field.width);
      return true;
    }
    case FieldType::Date: {
      char buf[16];
      std::string_view s = dateBytes(value.date, buf);
      std::memcpy(out, s.data(), std::min<size_t>(s.size(), field.width));
      return true;
    }
    case FieldType::Logical:
      std::memset(out, ' ', field.width);
      out[0] = value.logical ? 'T' : 'F';
      return true;
    case FieldType::Character:
    case FieldType::Memo:
      break;
  }
  size_t n = std::min<size_t>(value.text.size(), field.width);
  std::memcpy(out, value.text.data(), n);
  std::memset(out + n, ' ', field.width - n);
  return true;
}

}  // namespace quiln::dbf

#pragma once
// Field descriptors and the byte encoding of field values (dBASE III as xBase programs write it).
// The rules and the worked examples are in runtime/formats.md, section 1.4.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text/date.h"

namespace quiln::dbf {

enum class FieldType : char {
  Character = 'C',
  Numeric = 'N',
  Date = 'D',
  Logical = 'L',
  Float = 'F',  // read and written like N
  Memo = 'M',   // block number only; the .DBT is not supported
};

// One field as the caller asks for it at creation.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// One field of an open table.
struct Field {
  std::string name;  // upper case as stored, at most 10 characters
  FieldType type = FieldType::Character;
  uint32_t width = 0;
  uint32_t decimals = 0;
  uint32_t offset = 0;  // from the start of the record, the deletion flag being byte 0
};

// A field's value: what a read gives and what a write takes.
struct Value {
  FieldType type = FieldType::Character;
  std::string text;  // C: the bytes (TIS-620), trailing blanks kept
  double number = 0;
  text::Date date = text::kEmptyDate;
  bool logical = false;
  // N: the length and decimals the number carries (a field's), as xBase numbers do; 0 = unknown.
  uint32_t width = 0;
  uint32_t decimals = 0;

  static Value character(std::string s) { return {FieldType::Character, std::move(s), 0, 0, false, 0, 0}; }
  static Value numeric(double n, uint32_t width = 0, uint32_t decimals = 0) {
    return {FieldType::Numeric, {}, n, 0, false, width, decimals};
  }
  static Value ofDate(text::Date d) { return {FieldType::Date, {}, 0, d, false, 0, 0}; }
  static Value boolean(bool b) { return {FieldType::Logical, {}, 0, 0, b, 0, 0}; }
};

// N(width, decimals) text: right-aligned, rounded half away from zero on the value's 15 significant
// digits; nullopt when it does not fit in width.
std::optional<std::string> formatNumber(double value, uint32_t width, uint32_t decimals);

// text::dtos(date) ("YYYYMMDD", 8 blanks for the empty date) written into buf without a heap string.
std::string_view dateBytes(text::Date date, char (&buf)[16]);

// Reads a field's bytes as the field's type gives them.
Value decodeField(const Field& field, std::string_view bytes);

// Writes value into out (exactly field.width bytes). Returns false, with out filled by '*', when a
// number does not fit ("Data width error"). The value's type must suit the field (checked by callers).
bool encodeField(const Field& field, const Value& value, char* out);

}  // namespace quiln::dbf

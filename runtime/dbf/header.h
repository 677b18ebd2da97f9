#pragma once
// The table header's bytes (runtime/formats.md section 1): the first 32 bytes, the field list after
// them, read from a file or made for a new table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/dbf/field.h"
#include "runtime/text/date.h"

namespace quiln::dbf {

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr char kEndOfFile = 0x1A;

// What a header and its field list say, as read from the first bytes of a file.
struct Header {
  uint8_t version = 0x03;
  uint32_t storedCount = 0;         // offset 4; informational only
  uint16_t headerLength = 0;        // offset 8; where record 1 starts
  uint16_t storedRecordLength = 0;  // offset 10; informational only
  uint32_t recordLength = 0;        // 1 + the field widths
  std::vector<Field> fields;
  std::string raw;  // the 32 header bytes as read, rewritten with a new count and date
};

// Reads a header and its field list from the file's first bytes (at least headerLength of them when
// the file has them). Corrupt with the file name and the fault when the bytes make no table.
Result<Header> parseHeader(std::string_view bytes, uint64_t fileSize, const std::string& fileName);

// The header length the first 32 bytes give (offset 8), to know how much more to read; 0 when
// fewer bytes are given.
uint16_t announcedHeaderLength(std::string_view first);
// The record count the first 32 bytes give (offset 4).
uint32_t storedCountOf(const char* header);

// A new table's header and field list, with its terminator and the end-of-file byte: names
// upper-cased and cut to 10 characters, C widths up to 65534 (the high byte in the decimals byte),
// D forced to 8 and L to 1. Invalid, naming path, for a structure no table can have.
Result<std::string> encodeHeader(const std::vector<FieldSpec>& fields, text::Date today, const std::string& path);

// The record count and the date of the last update, into the first 32 bytes.
void stampHeader(char* header, uint32_t count, text::Date date);

}  // namespace quiln::dbf

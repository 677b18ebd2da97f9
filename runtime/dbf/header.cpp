// The table header's bytes: reading a header and its field list, making one for a new table.
#include "runtime/dbf/header.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/little_endian.h"
#include "runtime/text/casefold.h"

namespace quiln::dbf {

namespace {

bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43:
    case 0x63: case 0x83: case 0x8B: case 0x8E: case 0xB3: case 0xCB: case 0xE5: case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

Status corrupt(const std::string& file, const std::string& what) {
  return Status(ErrorCode::Corrupt, file + ": " + what);
}

void stampDate(char* header, text::Date date) {
  text::Ymd ymd = text::toYmd(date);
  header[1] = static_cast<char>(std::clamp(ymd.year - 1900, 0, 255));
  header[2] = static_cast<char>(ymd.month);
  header[3] = static_cast<char>(ymd.day);
}

}  // namespace

Result<Header> parseHeader(std::string_view bytes, uint64_t fileSize, const std::string& fileName) {
  if (fileSize < kHeaderSize || bytes.size() < kHeaderSize) return corrupt(fileName, "truncated header");
  Header h;
  h.raw.assign(bytes.data(), kHeaderSize);
  h.version = static_cast<uint8_t>(bytes[0]);
  if (!knownVersion(h.version)) return corrupt(fileName, "not a table file (unknown version byte)");
  h.storedCount = le32(bytes.data() + 4);
  h.headerLength = le16(bytes.data() + 8);
  h.storedRecordLength = le16(bytes.data() + 10);
  if (h.headerLength < kHeaderSize + kDescriptorSize)
    return corrupt(fileName, "header length " + std::to_string(h.headerLength) + " too small");
  if (h.headerLength > fileSize) return corrupt(fileName, "header length beyond the end of the file");
  if (bytes.size() < h.headerLength) return corrupt(fileName, "truncated header");
  size_t maxFields = (h.headerLength - kHeaderSize) / kDescriptorSize;
  uint32_t offset = 1;
  for (size_t i = 0; i < maxFields; ++i) {
    const char* d = bytes.data() + kHeaderSize + i * kDescriptorSize;
    if (d[0] == 0x0D) break;
    Field f;
    size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    f.name = text::upper(std::string_view(d, std::min<size_t>(nameLen, 10)));
    if (f.name.empty()) return corrupt(fileName, "bad field list: field " + std::to_string(i + 1) + " has no name");
    char type = text::upperAscii(d[11]);
    uint32_t len = static_cast<unsigned char>(d[16]);
    uint32_t dec = static_cast<unsigned char>(d[17]);
    switch (type) {
      case 'C':
        f.type = FieldType::Character;
        len |= dec << 8;  // the decimals byte is the length's high byte
        dec = 0;
        break;
      case 'N': f.type = FieldType::Numeric; break;
      case 'F': f.type = FieldType::Float; break;
      case 'D': f.type = FieldType::Date; break;
      case 'L': f.type = FieldType::Logical; break;
      case 'M': f.type = FieldType::Memo; break;
      default:
        return corrupt(fileName, "bad field list: field " + f.name + " has an unknown type");
    }
    if (len == 0) return corrupt(fileName, "bad field list: field " + f.name + " has width 0");
    f.width = len;
    f.decimals = dec;
    f.offset = offset;
    offset += len;
    if (offset > 0xFFFF) return corrupt(fileName, "bad field list: record length above 65535");
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) return corrupt(fileName, "bad field list: no fields (zero record length)");
  h.recordLength = offset;
  return h;
}

uint16_t announcedHeaderLength(std::string_view first) {
  return first.size() >= kHeaderSize ? le16(first.data() + 8) : 0;
}

uint32_t storedCountOf(const char* header) { return le32(header + 4); }

Result<std::string> encodeHeader(const std::vector<FieldSpec>& fields, text::Date today, const std::string& path) {
  if (fields.empty()) return Status(ErrorCode::Invalid, path + ": a table needs at least one field");
  if (fields.size() > 2046) return Status(ErrorCode::Invalid, path + ": more than 2046 fields");
  std::string head(kHeaderSize + kDescriptorSize * fields.size() + 2, '\0');
  uint32_t recordLength = 1;
  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& s = fields[i];
    std::string name = text::upper(s.name.substr(0, 10));
    if (name.empty()) return Status(ErrorCode::Invalid, path + ": field " + std::to_string(i + 1) + " has no name");
    if (std::find(names.begin(), names.end(), name) != names.end())
      return Status(ErrorCode::Invalid, path + ": field " + name + " given twice");
    names.push_back(name);
    char type = text::upperAscii(s.type);
    int width = s.width, decimals = s.decimals;
    switch (type) {
      case 'C':
        if (width < 1 || width > 65534) return Status(ErrorCode::Invalid, path + ": field " + name + " has a bad width");
        decimals = width >> 8;
        width &= 0xFF;
        break;
      case 'N':
      case 'F':
        if (width < 1 || width > 255 || decimals < 0 || (decimals > 0 && decimals > width - 2))
          return Status(ErrorCode::Invalid, path + ": field " + name + " has a bad width or decimals");
        break;
      case 'D': width = 8; decimals = 0; break;
      case 'L': width = 1; decimals = 0; break;
      default:
        return Status(ErrorCode::Invalid, path + ": field " + name + " has an unsupported type");
    }
    char* d = head.data() + kHeaderSize + i * kDescriptorSize;
    std::memcpy(d, name.data(), name.size());
    d[11] = type;
    d[16] = static_cast<char>(width);
    d[17] = static_cast<char>(decimals);
    recordLength += type == 'C' ? static_cast<uint32_t>(s.width) : static_cast<uint32_t>(width);
  }
  if (recordLength > 0xFFFF) return Status(ErrorCode::Invalid, path + ": record length above 65535");
  head[0] = 0x03;
  stampDate(head.data(), today);
  putLe16(head.data() + 8, static_cast<uint32_t>(head.size()));
  putLe16(head.data() + 10, recordLength);
  head[head.size() - 2] = 0x0D;
  head.push_back(kEndOfFile);
  return head;
}

void stampHeader(char* header, uint32_t count, text::Date date) {
  putLe32(header + 4, count);
  stampDate(header, date);
}

}  // namespace quiln::dbf

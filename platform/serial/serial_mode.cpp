#include "platform/serial/serial_mode.h"

#include <charconv>
#include <vector>

namespace quiln::platform {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int> whole(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<SerialMode> parseSerialMode(std::string_view mode) {
  mode = trim(mode);
  if (mode.size() >= 5 && (mode.substr(0, 3) == "COM" || mode.substr(0, 3) == "com")) {
    const size_t colon = mode.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    mode.remove_prefix(colon + 1);
  }
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t comma = mode.find(',', at);
    parts.push_back(trim(mode.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (parts.size() != 4) return std::nullopt;
  SerialMode m;
  auto baud = whole(parts[0]);
  if (!baud || *baud <= 0) return std::nullopt;
  m.baud = *baud;
  if (parts[1].size() != 1) return std::nullopt;
  const char p = static_cast<char>(parts[1][0] & ~0x20);  // upper case
  if (std::string_view("NEOMS").find(p) == std::string_view::npos) return std::nullopt;
  m.parity = p;
  auto data = whole(parts[2]);
  if (!data || *data < 5 || *data > 8) return std::nullopt;
  m.dataBits = *data;
  if (parts[3] == "1.5") {
    m.stopBits = 15;
  } else {
    auto stop = whole(parts[3]);
    if (!stop || (*stop != 1 && *stop != 2)) return std::nullopt;
    m.stopBits = *stop;
  }
  return m;
}

std::string comDevice(int port, const std::array<std::string, 4>& configured) {
  if (port < 1 || port > 4) return {};
  const std::string& given = configured[static_cast<size_t>(port - 1)];
  const size_t a = given.find_first_not_of(' ');
  if (a != std::string::npos) return given.substr(a, given.find_last_not_of(' ') - a + 1);
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace quiln::platform

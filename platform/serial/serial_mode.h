#pragma once
// Line settings from a mode text, as the port set-up (BUILDCOMMDCB) parses it, and the place where
// COM1-COM4 become device paths.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quiln::platform {

struct SerialMode {
  int baud = 0;
  char parity = 'N';  // N E O M S
  int dataBits = 8;   // 5-8
  int stopBits = 1;   // 1 or 2; 15 for one and a half
};

// "9600,E,7,1" or "COM2:9600,E,7,1"; blanks around the parts are allowed, the parity letter in
// either case, stop bits 1, 1.5 or 2. Nothing when any part is missing or out of range.
std::optional<SerialMode> parseSerialMode(std::string_view mode);

// The device of COM port (1-4): the configured path when given, else /dev/ttyS0 ... /dev/ttyS3.
// Empty for any other port number.
std::string comDevice(int port, const std::array<std::string, 4>& configured);

}  // namespace quiln::platform

#pragma once
// Serial ports COM1-COM4. The real port maps COM n to a device path ([Comm] Device#n).
#include <string>
#include <string_view>

namespace quiln::platform {

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens COM port with input and output queue sizes. False when refused.
  virtual bool open(int port, int inQueue, int outQueue) = 0;
  // Applies line settings from a mode text "9600,E,7,1" (rate, parity, data bits, stop bits).
  virtual bool setMode(std::string_view mode) = 0;
  // The bytes that have arrived since the last read (possibly none).
  virtual std::string read() = 0;
  // Bytes written; -1 on error.
  virtual int write(std::string_view bytes) = 0;
  // The error flags gathered since the last call, which clears them; 0 when none.
  virtual int takeErrors() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
};

// The mode text setMode takes from a [Comm] Port#n setting "09600,E,7,1,002,005,005": the rate
// (characters 1-5, read as a number; 0 when not one) and characters 6-11 as they stand.
std::string serialModeOf(std::string_view portSetting);

}  // namespace quiln::platform

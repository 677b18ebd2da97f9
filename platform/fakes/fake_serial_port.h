#pragma once
// A serial port for tests: fed with bytes, records what was opened, set and written.
#include <deque>
#include <string>
#include <vector>

#include "platform/ports/serial_port.h"

namespace quiln::platform {

class FakeSerialPort : public SerialPort {
 public:
  // Each read() takes the next chunk (nothing when none is left).
  std::deque<std::string> chunks;
  bool refuseOpen = false, refuseMode = false;
  int errors = 0;
  std::vector<int> opened;
  std::vector<std::string> modes;
  std::string written;
  int closes = 0;

  void feed(std::string bytes) { chunks.push_back(std::move(bytes)); }

  bool open(int port, int, int) override {
    opened.push_back(port);
    open_ = !refuseOpen;
    return open_;
  }
  bool setMode(std::string_view mode) override {
    modes.emplace_back(mode);
    return open_ && !refuseMode;
  }
  std::string read() override {
    if (!open_ || chunks.empty()) return {};
    std::string c = std::move(chunks.front());
    chunks.pop_front();
    return c;
  }
  int write(std::string_view bytes) override {
    if (!open_) return -1;
    written += bytes;
    return static_cast<int>(bytes.size());
  }
  int takeErrors() override {
    const int e = errors;
    errors = 0;
    return e;
  }
  void close() override {
    if (open_) ++closes;
    open_ = false;
  }
  bool isOpen() const override { return open_; }

 private:
  bool open_ = false;
};

}  // namespace quiln::platform

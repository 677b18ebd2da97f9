#pragma once
// The serial port on Qt Serial Port. Reads and writes wait on the device directly, so the port
// works with or without a running event loop (quiln-admin has none).
#include <array>
#include <memory>
#include <string>

#include "platform/ports/serial_port.h"

class QSerialPort;

namespace quiln::platform {

class QtSerialPort : public SerialPort {
 public:
  // devices: the paths of COM1-COM4 ([Comm] Device#n); see comDevice.
  explicit QtSerialPort(std::array<std::string, 4> devices);
  ~QtSerialPort() override;

  bool open(int port, int inQueue, int outQueue) override;
  bool setMode(std::string_view mode) override;
  std::string read() override;
  int write(std::string_view bytes) override;
  int takeErrors() override;
  void close() override;
  bool isOpen() const override;

  // The device the last open used, and why it failed (empty when it did not).
  const std::string& device() const { return device_; }
  const std::string& lastError() const { return lastError_; }

 private:
  void noteError();

  std::array<std::string, 4> devices_;
  std::unique_ptr<QSerialPort> port_;
  std::string device_, lastError_;
  int errors_ = 0;
};

}  // namespace quiln::platform

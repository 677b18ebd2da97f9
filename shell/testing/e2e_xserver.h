#pragma once
// The end-to-end tests' private X server: Xvfb on a display number of its own, admitting only clients
// that hold its cookie, every Thai key on a keycode of its own. Sets DISPLAY and XAUTHORITY for this
// process and what it starts.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quiln::testing::e2e {

class XServer {
 public:
  XServer();  // failure() says why it did not start
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& failure() const { return failure_; }
  const std::string& display() const { return display_; }
  // The grabs the server holds, as it lists them on request, for failure messages.
  std::string grabs();

 private:
  bool mapThaiKeys();
  pid_t server_ = -1;
  std::filesystem::path cookie_;     // the server's Xauthority file
  std::filesystem::path serverLog_;  // what the server writes
  std::string display_;
  std::string failure_;
};

}  // namespace quiln::testing::e2e

#pragma once
// Reading the recording canvas's calls in the report tests.
#include <string>
#include <vector>

#include "platform/fakes/recording_canvas.h"

namespace quiln::reports::testing {

// The texts drawn, in order.
inline std::vector<std::string> texts(const platform::RecordingCanvas& canvas) {
  std::vector<std::string> out;
  for (const std::string& c : canvas.calls)
    if (c.rfind("text ", 0) == 0) {
      size_t q = c.find('"');
      out.push_back(c.substr(q + 1, c.rfind('"') - q - 1));
    }
  return out;
}

inline int count(const platform::RecordingCanvas& canvas, const std::string& call) {
  int n = 0;
  for (const std::string& c : canvas.calls) n += c == call;
  return n;
}

// A device with the report printer installed.
struct ReportDevice : platform::RecordingPrintDevice {
  ReportDevice() { installed = {QStringLiteral("Office laser"), QStringLiteral("Report")}; }
};

}  // namespace quiln::reports::testing

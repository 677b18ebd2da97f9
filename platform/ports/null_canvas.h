#pragma once
// A canvas that draws nothing: runs that only collect the printed lines (CSV) or only walk the
// pages, and a ticket job that found no printer (every step runs, nothing comes out).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ports/print_device.h"

namespace quiln::platform {

class NullCanvas final : public Canvas {
 public:
  // printed: what end() answers; a job with no printer behind it must not count as printed.
  explicit NullCanvas(bool printed = true) : printed_(printed) {}

  int resolutionX() const override { return 300; }
  int resolutionY() const override { return 300; }
  void beginPage() override {}
  void endPage() override {}
  void text(int, int, const QString&, const PrintFont&, Align) override {}
  void line(int, int, int, int, const PrintPen&) override {}
  void bitmap(int, int, int, int, const std::string&) override {}
  void metafile(int, int, int, int, const std::string&) override {}
  void raw(std::string_view) override {}
  void setUserPaper(int, int) override {}
  int textWidth(const QString& t, const PrintFont& f) const override {
    return static_cast<int>(t.size()) * std::max(1, std::abs(f.height) / 2);
  }
  bool end() override { return printed_; }

 private:
  bool printed_;
};

}  // namespace quiln::platform

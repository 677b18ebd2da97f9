#pragma once
// A canvas that draws nothing: runs that only collect the printed lines (CSV) or only walk the pages.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ports/print_device.h"

namespace quiln::reports {

class NullCanvas final : public platform::Canvas {
 public:
  int resolutionX() const override { return 300; }
  int resolutionY() const override { return 300; }
  void beginPage() override {}
  void endPage() override {}
  void text(int, int, const QString&, const platform::PrintFont&, platform::Align) override {}
  void line(int, int, int, int, const platform::PrintPen&) override {}
  void bitmap(int, int, int, int, const std::string&) override {}
  void metafile(int, int, int, int, const std::string&) override {}
  void raw(std::string_view) override {}
  void setUserPaper(int, int) override {}
  int textWidth(const QString& t, const platform::PrintFont& f) const override {
    return static_cast<int>(t.size()) * std::max(1, std::abs(f.height) / 2);
  }
  bool end() override { return true; }
};

}  // namespace quiln::reports

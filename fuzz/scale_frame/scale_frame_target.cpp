#include "fuzz/scale_frame/scale_frame_target.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "weighing/scale/frame.h"

namespace quiln::weighing::scale::fuzz {

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

void runScaleFrameInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  if (nl == std::string_view::npos || nl + 1 >= in.size()) return;
  const PortLayout layout = portLayout(in.substr(0, std::min<size_t>(nl, 23)));
  const auto flags = static_cast<unsigned char>(in[nl + 1]);
  ReadingRules rules;
  rules.minus = flags & 1;
  rules.zero = flags & 2;
  rules.stable = (flags >> 2) & 7;
  rules.statBit = (flags >> 5) & 7;
  std::string_view line = in.substr(nl + 2);

  check(layout.start >= 0 && layout.start <= 255 && layout.header >= 0 && layout.weight >= 0);
  FrameReader reader(layout.start, layout.frameLength());
  Reading reading;
  while (!line.empty()) {
    const size_t cut = line.find('\xff');
    std::string_view read = line.substr(0, cut);
    line = cut == std::string_view::npos ? std::string_view() : line.substr(cut + 1);
    while (auto frame = reader.feed(read)) {
      check(frame->size() == layout.frameLength());
      check(static_cast<unsigned char>(frame->front()) == layout.start);
      const double w = frameWeight(*frame, layout, rules, reading.nWei);
      check(!std::isnan(w));
      reading.take(w, rules);
      check(reading.nChw >= 0 && reading.nChw <= std::max(rules.stable, 0));
      // A negative weight never counts as stable; only Stable 0 (no count needed) takes one.
      check(!reading.acceptable(rules) || reading.nWei >= 0 || rules.stable == 0);
      // Continue with what followed the frame, as the next poll would not: this only widens the
      // inputs that reach the parse.
      const size_t used = read.find(static_cast<char>(layout.start));
      if (used == std::string_view::npos) break;
      read = read.substr(std::min(read.size(), used + 1));
      reader.reset();
    }
    check(reader.pending().size() < std::max<size_t>(layout.frameLength(), 1));
  }
}

}  // namespace quiln::weighing::scale::fuzz

/*
 * Converts between the indicator's bytes and weights, in both directions. The settings' text first
 * becomes a layout and a set of rules; FrameReader cuts frames of that layout out of the incoming
 * bytes, frameWeight() parses one, and Reading::take() counts how often the weight repeats.
 * encodeFrame() builds a frame from the same layout and rules, so both sides must be given the
 * same ones. State between calls lives only in FrameReader and Reading.
 */
#include "weighing/scale/frame.h"

#include <algorithm>
#include <cmath>

#include "platform/ports/serial_port.h"
#include "runtime/text/format.h"
#include "runtime/text/number.h"

namespace quiln::weighing::scale {

namespace {

// Characters from..to (1-based, inclusive) of a setting, shorter when it ends before.
std::string_view part(std::string_view s, size_t from, size_t to) {
  // substr throws when its start lies past the end, so a short setting has to leave here.
  if (s.size() < from) return {};
  return s.substr(from - 1, std::min(s.size(), to) - (from - 1));
}

int number(std::string_view s) {
  const double v = text::VAL(s);
  // Written as a negation so that a NaN gives 0 too.
  if (!(v > 0)) return 0;
  // Capped before the cast, since converting a double that does not fit an int is undefined.
  return v > 1e6 ? 1000000 : static_cast<int>(v);
}

bool beginsWith(std::string_view s, char c) { return !s.empty() && s.front() == c; }

}  // namespace

PortLayout portLayout(std::string_view setting) {
  PortLayout p;
  p.mode = platform::serialModeOf(setting);
  // In "09600,E,7,1,002,005,005" the three fields give 2, 5 and 5. The start code is held to 255
  // because it must fit one byte.
  p.start = std::min(number(part(setting, 13, 15)), 255);
  p.header = std::min(number(part(setting, 17, 19)), 999);
  p.weight = std::min(number(part(setting, 21, 23)), 999);
  return p;
}

std::string modeText(int scale, const PortLayout& layout) {
  return "COM" + std::to_string(scale) + ":" + layout.mode;
}

ReadingRules readingRules(const ScaleSettings& s) {
  ReadingRules r;
  r.minus = beginsWith(s.minus, '1');
  r.statBit = number(s.statBit);
  r.stable = number(s.stable);
  r.zero = beginsWith(s.zero, '1');
  r.factor = text::VAL(s.factor);
  return r;
}

int defaultScale(const ScaleSettings& s) {
  const size_t first = s.defaultScale.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  const char c = s.defaultScale[first];
  return c >= '1' && c <= '4' ? c - '0' : 0;
}

std::string weightText(double weight, const ScaleSettings& s) {
  std::string t = text::transformNumber(weight, s.format, text::NumberShape{0, 0});
  const size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

std::optional<std::string> FrameReader::feed(std::string_view bytes) {
  // Without this a started frame would grow without end, as its size is at least 1 whenever it is
  // compared with the length.
  if (length_ == 0) return std::nullopt;
  for (char c : bytes) {
    if (frame_.empty() && c != start_) continue;
    frame_ += c;
    if (frame_.size() == length_) {
      std::string done;
      // The swap also empties frame_, so the next call looks for a start character again.
      done.swap(frame_);
      return done;
    }
  }
  return std::nullopt;
}

std::string DEC2BIN(int x) {
  std::string bits;
  // Takes the powers from 128 down to 1 off x: 34 loses 32 and then 2, giving "00100010".
  for (int k = 1; k <= 8; ++k) {
    const int v = 1 << (8 - k);
    if (x >= v) {
      bits += '1';
      x -= v;
    } else {
      bits += '0';
    }
  }
  return bits;
}

std::optional<double> RDVAL(std::string_view field) {
  std::string kept;
  for (char c : field) {
    // The cast matters where char is signed: bytes above 127 would be negative there and pass for
    // control characters.
    if (static_cast<unsigned char>(c) < 32) return std::nullopt;
    if (std::string_view("+-1234567890").find(c) != std::string_view::npos) kept += c;
  }
  return text::VAL(kept);
}

double frameWeight(std::string_view frame, const PortLayout& layout, const ReadingRules& rules,
                   double previous) {
  // The smaller of the two keeps the subtraction below from wrapping when the frame is shorter
  // than the field.
  const size_t w = std::min(frame.size(), static_cast<size_t>(layout.weight));
  const auto value = RDVAL(frame.substr(frame.size() - w));
  if (!value) return previous;
  double sign = 1;
  if (rules.minus) {
    const size_t at = static_cast<size_t>(rules.statBit);
    // A position outside the frame reads as code 0, which leaves the weight positive.
    const int code = at >= 1 && at <= frame.size() ? static_cast<unsigned char>(frame[at - 1]) : 0;
    // Index 6 is the bit of value 2: set in code 34, clear in a blank (32).
    if (DEC2BIN(code)[6] == '1') sign = -1;
  }
  if (rules.factor == 0) return 0;
  const double weight = *value * sign / rules.factor;
  return weight == 0 ? 0 : weight;  // no negative zero on the label
}

std::string encodeFrame(double weight, const PortLayout& layout, const ReadingRules& rules) {
  if (layout.frameLength() == 0) return {};
  std::string frame(layout.frameLength(), ' ');
  frame[0] = static_cast<char>(layout.start);
  const bool negative = weight < 0;
  // Rounded because a product such as 12.345 x 1000 can land just beside the whole number, and the
  // cast below would cut it off.
  const double scaled = std::round(std::fabs(weight) * (rules.factor > 0 ? rules.factor : 1));
  std::string digits = scaled < 1e15 ? std::to_string(static_cast<long long>(scaled)) : "9";
  const size_t width = static_cast<size_t>(layout.weight);
  const bool signInField = negative && !rules.minus;
  // The "-" uses one character of the field: -123 in five characters becomes "-0123".
  const size_t room = width > 0 && signInField ? width - 1 : width;
  // A number too long for the field becomes all nines: 123456 in five characters is sent as 99999.
  if (digits.size() > room) digits.assign(room, '9');
  std::string field = std::string(room - digits.size(), '0') + digits;
  if (signInField && width > 0) field.insert(0, "-");
  frame.replace(static_cast<size_t>(layout.header), width, field);
  const size_t at = static_cast<size_t>(rules.statBit);
  // Position 1 is the start character the reader looks for, and positions after the header hold
  // the weight, so neither may be overwritten.
  if (rules.minus && at >= 2 && at <= static_cast<size_t>(layout.header))
    frame[at - 1] = negative ? '\x22' : ' ';
  return frame;
}

void Reading::take(double weight, const ReadingRules& rules) {
  nWei = weight;
  // Four polls of 500 count 0, 1, 2, 3. The previous weight starts at 0, so when zero is allowed
  // the very first 0 already counts as a repeat.
  if (nWei == nOldWei && (nWei > 0 || rules.zero) && nWei >= 0) {
    if (nChw < rules.stable) ++nChw;
  } else {
    nChw = 0;
  }
  nOldWei = nWei;
}

}  // namespace quiln::weighing::scale

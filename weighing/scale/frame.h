#pragma once
// The indicator's protocol, pure: the frame layout of a Port#n setting, the frame reader (bytes in,
// frames out) and the parse of a frame into a weight, with the stability count. No port, no clock.
#include <optional>
#include <string>
#include <string_view>

#include "weighing/scale/scale_settings.h"

namespace quiln::weighing::scale {

// A Port#n setting "09600,E,7,1,002,005,005" by its fixed character positions; missing positions
// read as 0.
struct PortLayout {
  std::string mode;  // "9600,E,7,1": the rate without leading zeros, then characters 6-11
  int start = 0;     // code of the start character of a frame
  int header = 0;    // characters before the weight field, the start character included
  int weight = 0;    // characters of the weight field, which ends the frame
  size_t frameLength() const { return static_cast<size_t>(header) + static_cast<size_t>(weight); }
};
PortLayout portLayout(std::string_view setting);
// The mode text the port set-up is given: "COM2:9600,E,7,1".
std::string modeText(int scale, const PortLayout& layout);

// The rules of a reading, converted from the settings.
struct ReadingRules {
  bool minus = false;   // the sign comes from the status character
  int statBit = 3;      // 1-based position of the status character in the frame
  int stable = 3;       // equal polls needed
  bool zero = false;    // a stable 0 may be accepted
  double factor = 1;    // divisor of the weight field
};
ReadingRules readingRules(const ScaleSettings& settings);
// The scale of [Comm] Default (first character of the trimmed value), 0 when it names none of 1-4.
int defaultScale(const ScaleSettings& settings);
// The Format picture applied to a weight, blanks trimmed, as the live label shows it.
std::string weightText(double weight, const ScaleSettings& settings);

// Bytes in, frames out: a byte starts a frame when it is the start character, and is appended to a
// frame already started whatever it is (a second start character is an ordinary one). A frame
// begun by one read is continued by the next.
class FrameReader {
 public:
  FrameReader(int start, size_t length) : start_(static_cast<char>(start)), length_(length) {}
  // The first frame completed by these bytes; the bytes after it are not looked at. A layout whose
  // frame length is 0 never completes.
  std::optional<std::string> feed(std::string_view bytes);
  void reset() { frame_.clear(); }
  const std::string& pending() const { return frame_; }

 private:
  char start_;
  size_t length_;
  std::string frame_;
};

// DEC2BIN: the 8 bits of x (0-255), most significant first, as "0"/"1".
std::string DEC2BIN(int x);
// RDVAL: the value of the signs and digits of a weight field, other characters dropped; nothing
// when the field holds a control character (code below 32).
std::optional<double> RDVAL(std::string_view field);

// The weight of a complete frame: RDVAL of its last weight-length characters, signed by the status
// character when the rules say so, divided by the factor (by 0 gives 0). A field with a control
// character gives previous unchanged: it is already a weight, not a field value.
double frameWeight(std::string_view frame, const PortLayout& layout, const ReadingRules& rules,
                   double previous);

// The simulator's side: a frame carrying weight in the layout, the weight field holding
// weight x factor as digits right-aligned with zeros; a negative weight marked by bit value 2 of
// the status character when the rules take the sign from it, else by a "-" in the field. The other
// header characters are blanks.
std::string encodeFrame(double weight, const PortLayout& layout, const ReadingRules& rules);

// The reading state of the live dialog.
struct Reading {
  double nWei = 0;     // current weight
  double nOldWei = 0;  // weight of the previous poll
  int nChw = 0;        // polls in a row that repeated the previous weight, at most Stable

  // A parsed weight: the stability count moves, the previous weight becomes this one.
  void take(double weight, const ReadingRules& rules);
  // A poll that got no frame: the label shows 0; the count and the previous weight stay.
  void silent() { nWei = 0; }
  bool stable(const ReadingRules& rules) const { return nChw >= rules.stable; }
  bool acceptable(const ReadingRules& rules) const {
    return stable(rules) && (nWei > 0 || rules.zero);
  }
};

}  // namespace quiln::weighing::scale

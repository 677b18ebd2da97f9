// The indicator protocol: layouts, frames cut across reads, the parse and the stability count.
#include <gtest/gtest.h>

#include "weighing/scale/frame.h"
#include "weighing/scale/scale_settings_of.h"

namespace quiln::weighing::scale {
namespace {

// Kept as a string of its own because a hex escape takes in every hex digit after it: written as
// one literal, "\x02AB" would not be the start character followed by AB.
const std::string STX = "\x02";

// The rate loses its leading zero, and the frame length is the 5 header characters plus the 5 of
// the weight field.
TEST(PortLayout, DefaultSettingOnScale2) {
  const PortLayout p = portLayout("09600,E,7,1,002,005,005");
  EXPECT_EQ(modeText(2, p), "COM2:9600,E,7,1");
  EXPECT_EQ(p.start, 2);
  EXPECT_EQ(p.header, 5);
  EXPECT_EQ(p.weight, 5);
  EXPECT_EQ(p.frameLength(), 10u);
}

// Bad settings are not refused; what cannot be read becomes 0. An empty setting leaves only the
// rate 0 as its mode, and letters in one field do not shift the others, so the last case still
// reads 5 and 5.
TEST(PortLayout, Cases) {
  struct Case {
    const char* setting;
    const char* mode;
    int start, header, weight;
  } cases[] = {
      {"19200,N,8,1,002,005,005", "COM1:19200,N,8,1", 2, 5, 5},
      {"04800,O,8,2,013,003,007", "COM1:4800,O,8,2", 13, 3, 7},
      {"09600,E,7,1", "COM1:9600,E,7,1", 0, 0, 0},  // short: missing positions read 0
      {"", "COM1:0", 0, 0, 0},
      {"xxxxx,E,7,1,abc,005,005", "COM1:0,E,7,1", 0, 5, 5},
  };
  for (const Case& c : cases) {
    const PortLayout p = portLayout(c.setting);
    EXPECT_EQ(modeText(1, p), c.mode) << c.setting;
    EXPECT_EQ(p.start, c.start) << c.setting;
    EXPECT_EQ(p.header, c.header) << c.setting;
    EXPECT_EQ(p.weight, c.weight) << c.setting;
  }
}

// Only the first character that is not a blank decides the default scale: " 3 " gives 3 and "4x"
// gives 4, while "7" and "0" lie outside 1 to 4 and give 0 like the empty text.
TEST(Settings, DefaultScaleAndRules) {
  ScaleSettings s = defaultScaleSettings();
  EXPECT_EQ(defaultScale(s), 2);
  for (auto [text, scale] : {std::pair{" 3 ", 3}, {"7", 0}, {"", 0}, {"0", 0}, {"4x", 4}}) {
    s.defaultScale = text;
    EXPECT_EQ(defaultScale(s), scale) << text;
  }
  s.minus = "1x";
  s.zero = " 1";  // compared by its first character
  s.stable = "5";
  s.factor = "1000";
  const ReadingRules r = readingRules(s);
  EXPECT_TRUE(r.minus);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.stable, 5);
  EXPECT_EQ(r.factor, 1000);
}

// Frames here are 10 characters long. In the case continued across reads, the start character and
// two blanks make 3, the second read brings 8, and "34" completes the 10; the "zz" behind it is
// dropped.
TEST(FrameReader, Cases) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> frames;  // the frame completed by each read, "" for none
  } cases[] = {
      {"whole frame", {STX + "    01234"}, {STX + "    01234"}},
      {"bytes before the start dropped", {"99\r\n" + STX + "AB  01234"}, {STX + "AB  01234"}},
      {"continued across reads", {"x" + STX + "  ", "  012", "34zz"}, {"", "", STX + "    01234"}},
      {"second start inside is ordinary", {STX + "  " + STX + " 01234"}, {STX + "  " + STX + " 01234"}},
      {"bytes after the frame not looked at", {STX + "    01234" + STX + "    99999"}, {STX + "    01234"}},
      {"cut short", {STX + "    012"}, {""}},
      {"nothing", {"", "garbage"}, {"", ""}},
  };
  for (const Case& c : cases) {
    // A new reader for each case, because the unfinished frame of the "cut short" case would
    // otherwise run on into the next one.
    FrameReader reader(2, 10);
    // The index runs over both vectors, so a case needs one expected entry for each read, the
    // empty ones included.
    for (size_t i = 0; i < c.reads.size(); ++i)
      EXPECT_EQ(reader.feed(c.reads[i]).value_or(""), c.frames[i]) << c.name << " read " << i;
  }
}

// Length 0 is what a setting without the header and weight fields gives. Even a start character
// must not begin a frame then.
TEST(FrameReader, ZeroLengthNeverCompletes) {
  FrameReader reader(2, 0);
  EXPECT_FALSE(reader.feed(STX + STX + "123"));
}

// 34 is 32 + 2, which sets the third and the seventh character; the seventh is the one
// frameWeight() takes the sign from.
TEST(Parse, Dec2Bin) {
  EXPECT_EQ(DEC2BIN(0), "00000000");
  EXPECT_EQ(DEC2BIN(34), "00100010");
  EXPECT_EQ(DEC2BIN(255), "11111111");
  EXPECT_EQ(DEC2BIN(2), "00000010");
}

// A field without digits is worth 0, but one with a control character has no value at all, and
// frameWeight() depends on that difference. The point is dropped like any other character, so
// "12.345" reads 12345. In "12-34" the minus is kept and the number ends before it. The \x01
// stands in its own literal so that the escape does not take in the digits.
TEST(Parse, Rdval) {
  struct Case {
    const char* field;
    std::optional<double> value;
  } cases[] = {
      {"01234", 1234}, {"-0123", -123}, {"+0050", 50}, {"12.345", 12345}, {" 1 2 ", 12},
      {"kg", 0},       {"", 0},         {"12\r34", std::nullopt}, {"\x01" "1234", std::nullopt},
      {"12-34", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(RDVAL(c.field), c.value) << c.field;
}

// Each frame is one start character, four more header characters and five of weight. The status
// character is the third of the frame: \x22 is 32 + 2 and has the sign bit, \x20 is 32 alone and
// has not.
TEST(Parse, FrameWeight) {
  const PortLayout layout = portLayout("09600,E,7,1,002,005,005");
  struct Case {
    const char* name;
    std::string frame;
    bool minus;
    double factor;
    double previous;
    double weight;
  } cases[] = {
      {"plain", STX + "    01234", false, 1, 0, 1234},
      {"sign bit with Minus 1", STX + " \x22  01234", true, 1, 0, -1234},
      {"sign bit ignored with Minus 0", STX + " \x22  01234", false, 1, 0, 1234},
      {"status without bit 2", STX + " \x20  01234", true, 1, 0, 1234},
      {"minus in the field", STX + "    -0123", false, 1, 0, -123},
      {"factor places the point", STX + "    12345", false, 1000, 0, 12.345},
      {"factor 0 gives 0", STX + "    12345", false, 0, 0, 0},
      {"carriage return keeps the previous weight", STX + "    12\r34", false, 1, 500, 500},
      // The previous weight is a weight already: it is not signed or divided again.
      {"control character with Factor 1000", STX + " \x22  12\x03" "45", true, 1000, 12.345, 12.345},
  };
  for (const Case& c : cases) {
    // statBit stays at its default of 3, which is where the frames above carry their status
    // character.
    ReadingRules rules;
    rules.minus = c.minus;
    rules.factor = c.factor;
    EXPECT_DOUBLE_EQ(frameWeight(c.frame, layout, rules, c.previous), c.weight) << c.name;
  }
}

// What the simulator sends reads back as the weight it was given.
TEST(Parse, EncodedFramesReadBack) {
  // Every weight times its factor fits its field, since a longer one would be sent as nines and
  // not read back. 12.345 with factor 1000 travels as 12345, and 12480 in the seven-character
  // field as 0012480. Start code 13 is itself a control character, but it stands in the header,
  // which RDVAL() does not see.
  struct Case {
    const char* setting;
    bool minus;
    double factor;
    double weight;
  } cases[] = {
      {"09600,E,7,1,002,005,005", false, 1, 1234},   {"09600,E,7,1,002,005,005", true, 1, -1234},
      {"09600,E,7,1,002,005,005", false, 1, -123},   {"09600,E,7,1,002,005,005", false, 1000, 12.345},
      {"19200,N,8,1,013,003,007", true, 1, 12480},   {"09600,E,7,1,002,005,005", false, 1, 0},
  };
  for (const Case& c : cases) {
    const PortLayout layout = portLayout(c.setting);
    ReadingRules rules;
    rules.minus = c.minus;
    rules.factor = c.factor;
    const std::string frame = encodeFrame(c.weight, layout, rules);
    // An ASSERT, because the reader below is set to this length and could not return a frame of
    // another size.
    ASSERT_EQ(frame.size(), layout.frameLength());
    FrameReader reader(layout.start, layout.frameLength());
    // None of the letters in "noise" is a start character of these layouts, so the reader has to
    // drop all five and return the frame unchanged.
    ASSERT_EQ(reader.feed("noise" + frame).value_or(""), frame);
    EXPECT_DOUBLE_EQ(frameWeight(frame, layout, rules, 0), c.weight) << c.setting << " " << c.weight;
  }
  EXPECT_EQ(encodeFrame(1234, portLayout("09600,E,7,1,002,005,005"), {}), STX + "    01234");
}

// The default Format writes three decimals and commas between thousands; the expected texts carry
// no blanks because weightText() trims the padding of the picture.
TEST(Parse, WeightText) {
  ScaleSettings s = defaultScaleSettings();
  EXPECT_EQ(weightText(12480, s), "12,480.000");
  EXPECT_EQ(weightText(0, s), "0.000");
  EXPECT_EQ(weightText(-1234, s), "-1,234.000");
}

// Polls in a row and the state after each: count, stable colours, acceptable.
TEST(Reading, StabilityCases) {
  // counts holds nChw after each poll. The previous weight starts at 0, so the first 500 differs
  // from it and a count of 3 takes four polls; with zero allowed the first 0 already matches, and
  // three polls are enough.
  struct Case {
    const char* name;
    int stable;
    bool zero;
    std::vector<double> weights;
    std::vector<int> counts;
    bool acceptableAtEnd;
  } cases[] = {
      {"fourth equal poll", 3, false, {500, 500, 500, 500}, {0, 1, 2, 3}, true},
      {"third is not enough", 3, false, {500, 500, 500}, {0, 1, 2}, false},
      {"count capped at Stable", 3, false, {500, 500, 500, 500, 500}, {0, 1, 2, 3, 3}, true},
      {"a different weight resets", 3, false, {500, 500, 500, 510, 510}, {0, 1, 2, 0, 1}, false},
      {"zero refused with Zero 0", 3, false, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {"zero with Zero 1: third poll", 3, true, {0, 0, 0}, {1, 2, 3}, true},
      {"negative never stable", 3, true, {-5, -5, -5, -5}, {0, 0, 0, 0}, false},
      {"Stable 0 accepts a positive at once", 0, false, {700}, {0}, true},
      {"Stable 0 with Zero 1 takes even a negative", 0, true, {-5}, {0}, true},
  };
  for (const Case& c : cases) {
    ReadingRules rules;
    rules.stable = c.stable;
    rules.zero = c.zero;
    // A new Reading for each case, since the count and the previous weight would carry over into
    // the next.
    Reading r;
    for (size_t i = 0; i < c.weights.size(); ++i) {
      r.take(c.weights[i], rules);
      EXPECT_EQ(r.nChw, c.counts[i]) << c.name << " poll " << i;
      EXPECT_EQ(r.stable(rules), c.counts[i] >= c.stable) << c.name << " poll " << i;
    }
    EXPECT_EQ(r.acceptable(rules), c.acceptableAtEnd) << c.name;
  }
}

// Three polls of 800 count 0, 1, 2. The silent poll changes only the weight shown, so the next 800
// still equals the previous weight and brings the count to 3: one missed frame does not start the
// count again.
TEST(Reading, SilentPollShowsZeroAndKeepsTheCount) {
  ReadingRules rules;
  Reading r;
  for (int i = 0; i < 3; ++i) r.take(800, rules);
  r.silent();
  EXPECT_EQ(r.nWei, 0);
  EXPECT_EQ(r.nChw, 2);
  EXPECT_EQ(r.nOldWei, 800);
  r.take(800, rules);
  EXPECT_EQ(r.nChw, 3);
}

}  // namespace
}  // namespace quiln::weighing::scale

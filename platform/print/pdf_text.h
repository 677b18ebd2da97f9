#pragma once
// The text that reads back from the PDF files our jobs write. Qt's PDF engine says what a glyph
// stands for only through the font's own character map, so a Thai text does not copy back as
// itself: the positional forms of its marks (a tone mark lowered over a short consonant, a vowel
// moved left) read as private-use characters, the shaper's split of SARA AM reads as NIKHAHIT and
// SARA AA, and marks stacked on a consonant read in whatever order their places give.
//
// So a job draws the glyph runs holding such texts in markColour(), and once the file is written
// this pass wraps each of those texts' glyphs in a marked-content span whose /ActualText is the
// text itself (what text extraction, search and copy read), writes black for the mark colour, and
// maps the private-use forms in the fonts' ToUnicode maps to the characters they are forms of.
// Nothing drawn changes.
#include <QColor>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiln::platform::pdf {

// The glyphs of one drawn text within a glyph run, in drawing order.
struct TextSpan {
  int glyphs = 0;
  // Set: what the glyphs read as (a text drawn in several runs gives its whole text to its first
  // run and an empty one to the others); unset: they read as their own characters.
  std::optional<QString> text;
};
// The texts of one glyph run drawn in markColour().
using MarkedRun = std::vector<TextSpan>;
// Per page, its marked runs in the order they were drawn.
using MarkedPages = std::vector<std::vector<MarkedRun>>;

// One step of 255 off black in each of red, green and blue: no other drawing of ours uses it, no
// one sees it, and a grey scale file keeps it (as one step off black).
QColor markColour();

// The file with its marked texts' spans and its forms mapped; nullopt when it is not laid out as
// Qt's PDF engine writes it. A page whose marked runs cannot all be found keeps its glyphs as they
// read before (its mark colour still turns black).
std::optional<std::string> withActualText(std::string_view pdf, const MarkedPages& pages);

// Rewrites the file at path so; false when it could not (the file is then as it was).
bool addActualText(const QString& path, const MarkedPages& pages);

// ---- Page texts written by us. Qt's engine writes a glyph run as one text operator per glyph and
// deflates each page with zlib; a report's pages are mostly glyphs. A job may instead let the
// engine draw each page's rules only, write the page's glyph runs itself as the engine would
// write them, and have the engine embed each face's glyphs by drawing them all once on a last
// page that the file then loses.

// How the engine writes a face's glyph runs, learnt from a page it drew with one of its glyphs at
// (0, 0): the face's resource name in that file, what follows the name up to the first glyph
// (size, text matrix), and for a face it emboldens itself, the second showing that follows.
struct FaceStyle {
  std::string name;    // "/F7"
  std::string header;  // " 42 Tf 1 0 0 -1 0 0 Tm\n"
  double stretch = 1, slant = 0;
  bool bold = false;
  std::string boldHeader, boldTrailer;
  double boldStart = 0;
};
// The style of the one glyph run on a page's content, and the page's matrix ("... cm");
// nullopt when the page is not drawn so.
struct ProbedPage {
  FaceStyle face;
  std::string matrix;
};
std::optional<ProbedPage> probedPage(std::string_view content);

// The inflated content of the last stream in bytes (the page the engine wrote last, when bytes
// are what it wrote since the page before).
std::optional<std::string> lastStream(std::string_view bytes);

// One page's texts, written as the engine writes glyph runs; finish() gives the deflated stream.
class PageText {
 public:
  PageText();
  ~PageText();
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  void begin(std::string_view matrix);
  // ids: the glyphs as the embedded subset numbers them; at: their places in the page's dots;
  // spans: their texts (empty: the glyphs read as their characters).
  void run(std::string_view name, const FaceStyle& face, const std::vector<uint16_t>& ids,
           const std::vector<QPointF>& at, const MarkedRun& spans);
  bool empty() const { return runs_ == 0; }
  std::string finish();

 private:
  class Deflater;
  std::unique_ptr<Deflater> deflate_;
  std::string plain_;
  int runs_ = 0;
  // The steps from glyph to glyph repeat (a face's advances): each is written out once.
  struct Written {
    double step = -1;
    char text[23] = {};
    uint8_t length = 0;
  };
  std::unique_ptr<Written[]> written_;
  char* putStep(char* out, double step);
};

// What the job wrote itself: each page's text stream (deflated; empty for none), and per face in
// the order drawn on the last page, its resource name in the streams and the ids the engine is to
// have given its glyphs there.
struct OwnText {
  std::vector<std::string> pages;
  struct Face {
    std::string name;
    std::vector<uint16_t> ids;
  };
  std::vector<Face> faces;
};

// The file with its last page's faces named in every other page, those pages' streams added after
// their own and the last page gone, and the fonts' forms mapped (as withActualText); nullopt when
// the last page does not number the glyphs as expected or the file is not laid out as the engine
// writes it.
std::optional<std::string> withOwnText(std::string_view pdf, const OwnText& text);
bool addOwnText(const QString& path, const OwnText& text);

// The Thai character a positional form of the private-use area stands for (U+F700..U+F71A, as
// Thai fonts map their forms); 0 for any other code.
char16_t thaiFormBase(char16_t code);

}  // namespace quiln::platform::pdf

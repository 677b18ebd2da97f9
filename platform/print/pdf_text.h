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
#include <QString>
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

// The Thai character a positional form of the private-use area stands for (U+F700..U+F71A, as
// Thai fonts map their forms); 0 for any other code.
char16_t thaiFormBase(char16_t code);

}  // namespace quiln::platform::pdf

#include "platform/print/metafile_svg.h"

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "runtime/base/little_endian.h"

namespace quiln::platform {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t kEmfHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520u;  // " EMF"

// Header fields; one beyond the bytes read reads as 0.
std::uint32_t u32(const QByteArray& b, int at) { return at + 4 <= b.size() ? le32(b.constData() + at) : 0; }
std::int32_t i32(const QByteArray& b, int at) { return static_cast<std::int32_t>(u32(b, at)); }
std::int16_t i16(const QByteArray& b, int at) {
  return static_cast<std::int16_t>(at + 2 <= b.size() ? le16(b.constData() + at) : 0);
}

std::optional<MetafileSvg> wmfToSvg(QByteArray bytes) {
  // Placeable header: key, handle, bounding box in metafile units, units per inch.
  const double inch = static_cast<std::uint16_t>(i16(bytes, 14));
  if (inch <= 0) return std::nullopt;
  const double left = i16(bytes, 6), top = i16(bytes, 8);
  const double right = i16(bytes, 10), bottom = i16(bytes, 12);
  if (right <= left || bottom <= top) return std::nullopt;

  // libwmf insists on loading the PostScript base fonts, which this system lacks; a TLWG face
  // stands in for them all (the SVG names its fonts by the metafile's face names anyway).
  static char face[] = "/usr/share/fonts/truetype/tlwg/Loma.ttf";
  static const char* const psNames[] = {
      "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
      "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
      "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
  static wmfMapping ps[std::size(psNames) + 1] = {};
  for (std::size_t i = 0; i < std::size(psNames); ++i)
    ps[i] = {const_cast<char*>(psNames[i]), face, FT_ENCODING_NONE};
  static wmfFontMap noWmf[1] = {};
  static wmfMapping noSub[1] = {};

  wmfAPI* api = nullptr;
  wmfAPI_Options options{};
  options.function = wmf_svg_function;
  options.font.wmf = noWmf;
  options.font.sub = noSub;
  options.font.ps = ps;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_FONTMAP | WMF_OPT_IGNORE_NONFATAL |
                              WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
    if (api) wmf_api_destroy(api);
    return std::nullopt;
  }
  std::optional<MetafileSvg> result;
  wmfD_Rect bbox{};
  if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) ==
          wmf_E_None &&
      wmf_scan(api, 0, &bbox) == wmf_E_None) {
    wmf_svg_t* svg = WMF_SVG_GetData(api);
    char* text = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&text, &length);
    svg->out = memory ? wmf_stream_create(api, memory) : nullptr;
    svg->Description = nullptr;
    svg->bbox = bbox;
    // The SVG covers what the records draw (the scanned box, in points from the header's
    // corner), not the whole frame the header declares; it is placed where that box lies.
    const double boxWidth = std::max(1.0, static_cast<double>(bbox.BR.x - bbox.TL.x));
    const double boxHeight = std::max(1.0, static_cast<double>(bbox.BR.y - bbox.TL.y));
    svg->width = static_cast<unsigned>(boxWidth + 0.5);
    svg->height = static_cast<unsigned>(boxHeight + 0.5);
    svg->flags = 0;
    // The stream belongs to the API and goes with it; the memory file is ours.
    const bool played = svg->out && wmf_play(api, 0, &bbox) == wmf_E_None;
    if (memory) std::fclose(memory);
    if (played && text && length > 0)
      result = MetafileSvg{QByteArray(text, static_cast<qsizetype>(length)),
                           QRectF(bbox.TL.x / 72.0, bbox.TL.y / 72.0, boxWidth / 72.0,
                                  boxHeight / 72.0)};
    std::free(text);
    wmf_mem_close(api);
  }
  wmf_api_destroy(api);
  return result;
}

std::optional<MetafileSvg> emfToSvg(QByteArray bytes) {
  // The header's frame is the picture's place on the page in hundredths of a millimetre.
  const double left = i32(bytes, 24), top = i32(bytes, 28);
  const double right = i32(bytes, 32), bottom = i32(bytes, 36);
  if (right <= left || bottom <= top) return std::nullopt;
  generatorOptions options{};
  char ns[] = "";
  options.nameSpace = ns;
  options.svgDelimiter = true;
  options.emfplus = true;
  options.imgWidth = (right - left) * 72.0 / 2540.0;
  options.imgHeight = (bottom - top) * 72.0 / 2540.0;
  char* out = nullptr;
  size_t length = 0;
  const int ok = emf2svg(bytes.data(), static_cast<size_t>(bytes.size()), &out, &length, &options);
  std::optional<MetafileSvg> result;
  if (ok && out && length > 0)
    result = MetafileSvg{QByteArray(out, static_cast<qsizetype>(length)),
                         QRectF(left / 2540.0, top / 2540.0, (right - left) / 2540.0,
                                (bottom - top) / 2540.0)};
  std::free(out);
  return result;
}

}  // namespace

std::optional<MetafileSvg> metafileToSvg(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.read(64 * 1024 * 1024);
  if (bytes.size() >= 88 && u32(bytes, 0) == kEmfHeader && u32(bytes, 40) == kEmfSignature)
    return emfToSvg(bytes);
  if (bytes.size() >= 22 + 18 && u32(bytes, 0) == kPlaceableKey) return wmfToSvg(bytes);
  return std::nullopt;
}

}  // namespace quiln::platform

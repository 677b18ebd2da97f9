#include "tools/admin/demo/demo_assets.h"

#include "runtime/os/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace quiln::admin {
namespace fs = std::filesystem;

Raster::Raster(int width, int height, Rgb background)
    : w_(width), h_(height), px_(static_cast<size_t>(width) * static_cast<size_t>(height), background) {}

Rgb Raster::at(int x, int y) const { return px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)]; }

void Raster::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)] = c;
}

void Raster::fillRect(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Raster::frameRect(int x, int y, int w, int h, int t, Rgb c) {
  fillRect(x, y, w, t, c);
  fillRect(x, y + h - t, w, t, c);
  fillRect(x, y, t, h, c);
  fillRect(x + w - t, y, t, h, c);
}

void Raster::fillCircle(int cx, int cy, int r, Rgb c) {
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= r * r) set(cx + i, cy + j, c);
}

void Raster::line(int x0, int y0, int x1, int y1, int thickness, Rgb c) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  const int half = thickness / 2;
  for (int s = 0; s <= steps; ++s) {
    const double t = steps == 0 ? 0.0 : static_cast<double>(s) / steps;
    const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
    const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
    fillRect(x - half, y - half, thickness, thickness, c);
  }
}

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFFu);
  put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> Raster::bmp() const {
  const uint32_t rowBytes = (static_cast<uint32_t>(w_) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h_);
  std::vector<uint8_t> out;
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + imageBytes);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, static_cast<uint32_t>(w_));
  put32(out, static_cast<uint32_t>(h_));
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // BI_RGB
  put32(out, imageBytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int y = h_ - 1; y >= 0; --y) {
    for (int x = 0; x < w_; ++x) {
      const Rgb c = at(x, y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    for (uint32_t pad = static_cast<uint32_t>(w_) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int sampleRate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, static_cast<uint32_t>(sampleRate));
  put32(out, static_cast<uint32_t>(sampleRate) * 2);
  put16(out, 2);
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataBytes);
  for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
  return out;
}

std::vector<int16_t> toneSequence(const std::vector<std::pair<int, int>>& notes, int sampleRate) {
  std::vector<int16_t> out;
  for (const auto& [hz, ms] : notes) {
    const int n = sampleRate * ms / 1000;
    const int fade = std::min(n / 4, sampleRate / 200);  // soft edges: no clicks
    for (int i = 0; i < n; ++i) {
      double v = 0.0;
      if (hz > 0) {
        double env = 1.0;
        if (i < fade) env = static_cast<double>(i) / fade;
        if (n - 1 - i < fade) env = static_cast<double>(n - 1 - i) / fade;
        v = 9000.0 * env * std::sin(2.0 * std::numbers::pi * hz * i / sampleRate);
      }
      out.push_back(static_cast<int16_t>(std::lround(v)));
    }
  }
  return out;
}

Status writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return {ErrorCode::Io, "cannot write " + path};
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) return {ErrorCode::Io, "cannot write " + path};
  return {};
}

namespace {

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGrey{192, 192, 192}, kDark{64, 64, 64},
    kRed{200, 30, 30}, kGreen{40, 150, 60}, kBlue{30, 80, 190}, kYellow{245, 200, 40},
    kBrown{140, 90, 40}, kSky{170, 210, 240}, kOrange{240, 140, 30};
constexpr int kIcon = 28;

Raster icon() { return Raster(kIcon, kIcon, kGrey); }

// A lorry on a platform scale: the weighing picture.
void drawLorry(Raster& r, int x, int y, int scale) {
  auto S = [scale](int v) { return v * scale; };
  r.fillRect(x, y + S(9), S(16), S(2), kDark);               // platform
  r.fillRect(x + S(1), y + S(2), S(9), S(5), kBlue);          // load box
  r.fillRect(x + S(10), y + S(4), S(4), S(3), kRed);          // cab
  r.fillRect(x + S(11), y + S(4) + scale / 2, S(2), S(1), kSky);
  r.fillCircle(x + S(3), y + S(8), S(1), kBlack);
  r.fillCircle(x + S(12), y + S(8), S(1), kBlack);
}

Raster process() {
  Raster r = icon();
  drawLorry(r, 2, 3, 1);
  r.fillRect(2, 15, 24, 3, kDark);
  r.fillRect(4, 20, 20, 6, kBlack);  // indicator
  r.fillRect(6, 22, 16, 2, kGreen);
  return r;
}

Raster report2() {
  Raster r = icon();
  r.fillRect(3, 24, 22, 2, kBlack);
  r.fillRect(5, 14, 4, 10, kBlue);
  r.fillRect(11, 6, 4, 18, kRed);
  r.fillRect(17, 10, 4, 14, kGreen);
  return r;
}

Raster prjadd() {
  Raster r = icon();
  r.fillRect(4, 6, 16, 18, kYellow);  // a file drawer
  r.frameRect(4, 6, 16, 18, 1, kBrown);
  r.fillRect(9, 10, 6, 2, kBrown);
  r.line(15, 24, 25, 14, 3, kDark);  // and a wrench
  r.fillCircle(24, 13, 3, kDark);
  r.fillCircle(25, 12, 1, kGrey);
  return r;
}

Raster timer() {
  Raster r = icon();
  r.fillCircle(14, 14, 12, kBlack);
  r.fillCircle(14, 14, 10, kWhite);
  r.line(14, 14, 14, 6, 2, kBlack);
  r.line(14, 14, 20, 17, 2, kRed);
  return r;
}

Raster folder() {
  Raster r = icon();
  r.fillRect(3, 7, 9, 4, kOrange);
  r.fillRect(3, 10, 22, 14, kYellow);
  r.frameRect(3, 10, 22, 14, 1, kBrown);
  return r;
}

Raster calc() {
  Raster r = icon();
  r.fillRect(6, 2, 16, 24, kDark);
  r.fillRect(8, 4, 12, 5, kGreen);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.fillRect(8 + col * 4, 11 + row * 5, 3, 3, kWhite);
  return r;
}

Raster printer() {
  Raster r = icon();
  r.fillRect(8, 3, 12, 8, kWhite);
  r.frameRect(8, 3, 12, 8, 1, kDark);
  r.fillRect(3, 11, 22, 9, kDark);
  r.fillRect(8, 18, 12, 7, kWhite);
  r.frameRect(8, 18, 12, 7, 1, kDark);
  r.fillRect(21, 13, 2, 2, kGreen);
  return r;
}

Raster newfile() {
  Raster r = icon();
  r.fillRect(6, 3, 16, 22, kWhite);
  r.frameRect(6, 3, 16, 22, 1, kDark);
  for (int l = 0; l < 4; ++l) r.fillRect(9, 9 + l * 4, 10, 1, kBlue);
  r.fillRect(17, 3, 5, 5, kGrey);
  r.line(17, 3, 21, 7, 1, kDark);
  return r;
}

Raster door() {
  Raster r = icon();
  r.fillRect(7, 2, 14, 24, kBrown);
  r.frameRect(7, 2, 14, 24, 1, kBlack);
  r.fillCircle(18, 15, 1, kYellow);
  r.line(2, 14, 7, 14, 2, kRed);  // the way out
  r.line(2, 14, 4, 12, 1, kRed);
  r.line(2, 14, 4, 16, 1, kRed);
  return r;
}

// The weighing screen's buttons: arrows for moving, a page for new, tools for edit, a cross for
// delete, plus and minus for lines, a magnifier for search.
Raster arrow(bool left, bool toEnd) {
  Raster r = icon();
  const int tip = left ? 6 : 21;
  for (int i = 0; i <= 7; ++i) r.line(tip + (left ? i : -i), 14 - i, tip + (left ? i : -i), 14 + i, 1, kBlue);
  r.fillRect(left ? 13 : 7, 12, 8, 5, kBlue);
  if (toEnd) r.fillRect(left ? 3 : 23, 6, 2, 17, kDark);
  return r;
}

Raster config() {
  Raster r = icon();
  r.fillRect(5, 3, 14, 20, kWhite);
  r.frameRect(5, 3, 14, 20, 1, kDark);
  r.line(10, 24, 24, 8, 3, kOrange);  // a pencil over the page
  r.line(9, 25, 10, 24, 1, kBlack);
  return r;
}

Raster cross(Rgb c) {
  Raster r = icon();
  r.line(6, 6, 21, 21, 3, c);
  r.line(21, 6, 6, 21, 3, c);
  return r;
}

Raster plusMinus(bool plus) {
  Raster r = icon();
  r.fillRect(4, 4, 20, 20, kWhite);
  r.frameRect(4, 4, 20, 20, 1, kDark);
  r.fillRect(8, 13, 12, 3, plus ? kGreen : kRed);
  if (plus) r.fillRect(13, 8, 3, 12, kGreen);
  return r;
}

Raster lineEdit() {
  Raster r = icon();
  for (int l = 0; l < 4; ++l) r.fillRect(4, 6 + l * 5, 14, 2, kDark);
  r.line(12, 24, 24, 10, 3, kOrange);
  return r;
}

Raster magnifier() {
  Raster r = icon();
  r.fillCircle(11, 11, 7, kDark);
  r.fillCircle(11, 11, 5, kSky);
  r.line(16, 16, 24, 24, 3, kBrown);
  return r;
}

Raster goodbye() {
  Raster r(64, 64, kSky);
  r.fillCircle(32, 44, 14, kOrange);  // setting sun
  r.fillRect(0, 44, 64, 20, kBlue);
  for (int y = 48; y < 64; y += 4) r.fillRect(8 + (y % 8), y, 40, 1, kSky);
  return r;
}

Raster welcome() {
  Raster r(300, 60, kWhite);
  r.fillRect(0, 0, 300, 60, Rgb{230, 240, 250});
  r.fillRect(0, 52, 300, 8, kBlue);
  drawLorry(r, 20, 8, 3);
  r.fillRect(90, 18, 190, 6, kBlue);
  r.fillRect(90, 30, 140, 4, kGreen);
  r.fillRect(90, 40, 100, 4, kOrange);
  return r;
}

// The main picture. The lorry on its scale lies inside click area 1 (columns 76-218,
// rows 169-318) and the report sheet inside area 2 (columns 479-572, rows 323-384).
Raster mainPicture() {
  Raster r(600, 400, Rgb{222, 236, 248});
  r.fillRect(0, 330, 600, 70, Rgb{120, 170, 90});  // ground
  r.fillRect(0, 0, 600, 36, kBlue);
  r.fillRect(24, 12, 300, 12, kWhite);  // heading bar
  // Area 1: scale and lorry.
  r.fillRect(76, 169, 143, 150, Rgb{250, 250, 240});
  r.frameRect(76, 169, 143, 150, 2, kDark);
  drawLorry(r, 84, 200, 8);
  r.fillRect(84, 300, 128, 8, kDark);
  // The indicator on its post between the areas.
  r.fillRect(300, 200, 8, 130, kDark);
  r.fillRect(262, 160, 84, 44, kBlack);
  r.fillRect(270, 170, 68, 24, kGreen);
  // Area 2: the report sheet with its bars.
  r.fillRect(479, 323, 94, 62, kWhite);
  r.frameRect(479, 323, 94, 62, 2, kDark);
  r.fillRect(490, 360, 12, 18, kBlue);
  r.fillRect(508, 342, 12, 36, kRed);
  r.fillRect(526, 352, 12, 26, kGreen);
  r.fillRect(544, 334, 12, 44, kOrange);
  return r;
}

// folder/sub/file, where an existing sub spelt in another case is used as it is: a site whose
// table folder is also the working folder keeps one "bitmaps" and one "sounds".
std::string join(const std::string& folder, const std::string& name) {
  const fs::path rel(name);
  const std::string sub = os::resolveNoCase((fs::path(folder) / rel.parent_path()).string());
  return (fs::path(sub) / rel.filename()).string();
}

}  // namespace

Status writeDemoAssets(const std::string& tableFolder, const std::string& workFolder) {
  const std::pair<const char*, Raster> buttons[] = {
      {"Process.bmp", process()}, {"Report2.bmp", report2()}, {"Prjadd.bmp", prjadd()},
      {"Timer.bmp", timer()},     {"Folder.bmp", folder()},   {"Calc.bmp", calc()},
      {"report.bmp", printer()},  {"newfile.bmp", newfile()}, {"door.bmp", door()},
      {"goodbye.bmp", goodbye()},
      {"prev.bmp", arrow(true, false)}, {"next.bmp", arrow(false, false)}, {"top.bmp", arrow(true, true)},
      {"bottom.bmp", arrow(false, true)}, {"new.bmp", newfile()}, {"config.bmp", config()},
      {"del.bmp", cross(kRed)}, {"add.bmp", plusMinus(true)}, {"edit.bmp", lineEdit()},
      {"subtract.bmp", plusMinus(false)}, {"inspsma.bmp", magnifier()},
  };
  for (const auto& [name, raster] : buttons) {
    if (Status s = writeBytes(join(tableFolder, std::string("bitmaps/") + name), raster.bmp()); !s) return s;
  }
  if (Status s = writeBytes(join(workFolder, "BitMaps/MAIN.BMP"), mainPicture().bmp()); !s) return s;
  if (Status s = writeBytes(join(workFolder, "BitMaps/welcome.bmp"), welcome().bmp()); !s) return s;

  constexpr int kRate = 8000;
  // One short motif per event: rising for openings, falling for cancels and the goodbye.
  const std::vector<std::pair<int, int>> motifs[13] = {
      {},
      {{660, 90}, {880, 120}},                  // 1 login opens
      {{523, 90}, {659, 90}, {784, 160}},       // 2 main window
      {{700, 110}},                             // 3 weighing screen
      {{600, 110}},                             // 4 report screen
      {{500, 110}},                             // 5 index maintenance
      {},                                       // 6 unused
      {{800, 110}},                             // 7 settings dialog
      {{880, 80}, {0, 40}, {880, 80}},          // 8 before a question
      {{784, 120}, {659, 120}, {523, 220}},     // 9 goodbye
      {{1046, 80}, {1318, 140}},                // 10 ticket saved
      {{440, 120}, {330, 180}},                 // 11 entry cancelled
      {{988, 60}, {0, 30}, {988, 60}},          // 12 weight reading
  };
  for (int n = 1; n <= 12; ++n) {
    if (n == 6) continue;
    char name[32];
    std::snprintf(name, sizeof name, "sounds/TSound%02d.wav", n);
    if (Status s = writeBytes(join(tableFolder, name), wavFile(toneSequence(motifs[n], kRate), kRate)); !s)
      return s;
  }
  return writeBytes(join(workFolder, "sounds/loop1.wav"),
                    wavFile(toneSequence({{523, 100}, {659, 100}, {784, 100}, {1046, 200}}, kRate), kRate));
}

}  // namespace quiln::admin

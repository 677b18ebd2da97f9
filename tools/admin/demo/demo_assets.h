#pragma once
// Pictures and sounds for a demo site, drawn and synthesised here so the demo ships nothing
// borrowed: the nine button pictures, the weighing screen's (prev.bmp ... inspsma.bmp) and goodbye.bmp under the table folder's "bitmaps",
// TSound01..12.wav (no 06) under its "sounds", and in the working folder "BitMaps/MAIN.BMP",
// "BitMaps/welcome.bmp" (".\Bitmaps\" matches it without regard to case) and "sounds/loop1.wav".
// Formats: 24-bit uncompressed BMP, 8 kHz 16-bit mono PCM WAV; no Qt needed.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/status.h"

namespace quiln::admin {

// Folders are native paths; missing folders are created; existing files are overwritten.
Status writeDemoAssets(const std::string& tableFolder, const std::string& workFolder);

// The small writers behind it, also used by tests.
struct Rgb {
  uint8_t r, g, b;
};

class Raster {
 public:
  Raster(int width, int height, Rgb background);
  int width() const { return w_; }
  int height() const { return h_; }
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb c);
  void fillRect(int x, int y, int w, int h, Rgb c);
  void frameRect(int x, int y, int w, int h, int thickness, Rgb c);
  void fillCircle(int cx, int cy, int r, Rgb c);
  void line(int x0, int y0, int x1, int y1, int thickness, Rgb c);
  // Bytes of a 24-bit bottom-up BMP file.
  std::vector<uint8_t> bmp() const;

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

// A PCM WAV file (mono, 16 bits) of the given samples.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int sampleRate);

// Tones one after the other: (frequency Hz, milliseconds); 0 Hz is a pause.
std::vector<int16_t> toneSequence(const std::vector<std::pair<int, int>>& notes, int sampleRate);

Status writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace quiln::admin

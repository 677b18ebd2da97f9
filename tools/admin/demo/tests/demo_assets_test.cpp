/*
 * Checks the demo pictures and sounds as real files: the fixture writes the whole set into a
 * temporary folder named by process id, and the tests read it back through Qt's BMP reader or byte
 * by byte for the WAV headers. The last test needs no files and checks the BMP bytes of a small
 * raster in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/admin/demo/demo_assets.h"

namespace quiln::admin {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, which the size check in the sound test then
// catches.
std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is made unsigned before the shift, since shifting 128 or more by 24 would not fit
  // a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

class DemoAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quiln_assets_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so old files cannot make
    // a test pass.
    fs::remove_all(root);
    ASSERT_TRUE(writeDemoAssets((root / "tables").string(), (root / "site").string()).ok());
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(DemoAssets, PicturesLoadWithTheirSizes) {
  struct Pic {
    fs::path path;
    int maxSide;  // button pictures must fit a 34 x 34 button
  };
  std::vector<Pic> pics;
  for (const char* n : {"Process.bmp", "Report2.bmp", "Prjadd.bmp", "Timer.bmp", "Folder.bmp", "Calc.bmp",
                        "report.bmp", "newfile.bmp", "door.bmp"})
    pics.push_back({root / "tables" / "bitmaps" / n, 34});
  pics.push_back({root / "tables" / "bitmaps" / "goodbye.bmp", 200});
  pics.push_back({root / "site" / "BitMaps" / "welcome.bmp", 400});
  for (const Pic& p : pics) {
    QImage img(QString::fromStdString(p.path.string()), "BMP");
    ASSERT_FALSE(img.isNull()) << p.path;
    EXPECT_LE(img.width(), p.maxSide) << p.path;
    EXPECT_LE(img.height(), p.maxSide) << p.path;
  }
  // The main picture must have this exact size, while those above only have an upper limit.
  QImage main(QString::fromStdString((root / "site" / "BitMaps" / "MAIN.BMP").string()), "BMP");
  ASSERT_FALSE(main.isNull());
  EXPECT_EQ(main.size(), QSize(600, 400));
}

TEST_F(DemoAssets, SoundsArePcmWavAndSmall) {
  std::vector<fs::path> wavs;
  for (int n = 1; n <= 12; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "TSound%02d.wav", n);
    const fs::path p = root / "tables" / "sounds" / name;
    if (n == 6) {
      EXPECT_FALSE(fs::exists(p));  // number 6 is not used
      continue;
    }
    wavs.push_back(p);
  }
  wavs.push_back(root / "site" / "sounds" / "loop1.wav");
  for (const fs::path& p : wavs) {
    const std::vector<uint8_t> b = readAll(p);
    ASSERT_GE(b.size(), 44u) << p;
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out the first 8 bytes and the data size the whole 44-byte header: 100
    // samples make a file of 244 bytes, with 236 here and 200 below.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le16(b, 20), 1);   // PCM
    EXPECT_EQ(le16(b, 22), 1);   // mono
    EXPECT_EQ(le16(b, 34), 16);  // bits
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    EXPECT_GT(le32(b, 40), 0u);
    EXPECT_LT(b.size(), 16u * 1024) << p;
  }
}

TEST(Raster, BmpRowsArePaddedAndBottomUp) {
  Raster r(3, 2, {0, 0, 0});
  r.set(0, 0, {255, 0, 0});  // top-left red
  const std::vector<uint8_t> b = r.bmp();
  ASSERT_EQ(b.size(), 54u + 2 * 12);  // 9 bytes of pixels padded to 12 per row
  // The top row is stored last; its first pixel is B, G, R.
  EXPECT_EQ(b[54 + 12], 0);
  EXPECT_EQ(b[54 + 12 + 2], 255);
  // This is the red byte of the bottom-left pixel; it would be 255 if rows were stored from the
  // top.
  EXPECT_EQ(b[54 + 2], 0);
}

}  // namespace
}  // namespace quiln::admin

/*
 * Checks LoadPngBgra with PNG files that the program writes itself through libpng. The colour
 * tests hand raw samples to WritePng, decode the file with Decode and compare the byte count and
 * the BGRA bytes with values worked out by hand. The damage test starts from one good file, cuts
 * or alters its bytes and expects an empty result for each variant. All fixtures live in one
 * temporary folder, reached through TempPath.
 */
#include "common/png/png_bgra.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testbed/testkit/file_text.h"
#include "testbed/testkit/temp_folder.h"

namespace {

// Fixtures are written with libpng's own writer into a temporary folder of this program.
std::string TempPath(const std::string& name) {
  // Static, so the folder is made by the first call and stays until the program exits; a folder
  // per call would be gone before the test could use the returned path.
  static const testbed::TempFolder folder("zw-pngbgra-");
  return folder.File(name);
}

// What WritePng puts into the file ahead of the samples; an empty palette or transparency leaves
// its chunk out.
struct WriteSpec {
  int width, height, colourType, bitDepth;
  std::vector<png_color> palette;
  std::vector<png_byte> transparency;  // tRNS for palette images
};

// Writes raw samples (row after row) as a PNG file.
void WritePng(const std::string& path, const WriteSpec& spec, const std::vector<png_byte>& samples) {
  FILE* file = fopen(path.c_str(), "wb");
  // A fatal assertion needs a function that returns void, and it leaves only this helper: the
  // calling test goes on to its decode step.
  ASSERT_NE(nullptr, file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.transparency.empty())
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()),
                 nullptr);
  // Writes the chunks that come before the image data, so the header, palette and transparency
  // must all be set by now.
  png_write_info(png, info);
  // Rows are packed without gaps in samples: four 2-bit pixels take 1 byte, one 16-bit RGB pixel
  // takes 6.
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (int y = 0; y < spec.height; ++y)
    png_write_row(png, const_cast<png_bytep>(samples.data() + y * rowBytes));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

std::vector<char> ReadAll(const std::string& path) {
  const std::string bytes = testbed::ReadWholeFile(path);
  return std::vector<char>(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
  testbed::WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

struct Decoded {
  long result;
  std::vector<unsigned char> pixels;
  int width, height;
};

// The size fields of Decoded have no initial value; LoadPngBgra sets both to 0 before it opens the
// file, so they can be read after a failure too.
Decoded Decode(const std::string& path) {
  Decoded d;
  d.result = common::LoadPngBgra(path.c_str(), &d.pixels, &d.width, &d.height);
  return d;
}

// A 3 x 2 RGB image: every pixel different, so a swapped channel or row shows.
const std::vector<png_byte> kRgbSamples = {
    10, 20, 30,   40, 50, 60,   70, 80, 90,
    100, 110, 120, 130, 140, 150, 160, 170, 180,
};

TEST(LoadPngBgra, RgbBecomesBgrWithOpaqueAlpha) {
  const std::string path = TempPath("rgb.png");
  WritePng(path, {3, 2, PNG_COLOR_TYPE_RGB, 8, {}, {}}, kRgbSamples);
  Decoded d = Decode(path);
  ASSERT_EQ(3 * 2 * 4, d.result);
  EXPECT_EQ(3, d.width);
  EXPECT_EQ(2, d.height);
  const std::vector<unsigned char> expected = {
      30, 20, 10, 255,   60, 50, 40, 255,   90, 80, 70, 255,
      120, 110, 100, 255, 150, 140, 130, 255, 180, 170, 160, 255,
  };
  EXPECT_EQ(expected, d.pixels);
}

// The second pixel has alpha 0 and still keeps its colours, so this also shows that colours are
// not multiplied by alpha.
TEST(LoadPngBgra, RgbaKeepsAlpha) {
  const std::string path = TempPath("rgba.png");
  WritePng(path, {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, {}}, {1, 2, 3, 4, 200, 210, 220, 0});
  Decoded d = Decode(path);
  ASSERT_EQ(2 * 1 * 4, d.result);
  const std::vector<unsigned char> expected = {3, 2, 1, 4, 220, 210, 200, 0};
  EXPECT_EQ(expected, d.pixels);
}

TEST(LoadPngBgra, PaletteWithTransparencyExpandsToBgra) {
  // Two-bit palette indices 0,1,2,1 with index 1 half transparent.
  const std::string path = TempPath("palette.png");
  // Three colours but only two alpha values: index 2 has no entry and must come out opaque.
  WriteSpec spec{4, 1, PNG_COLOR_TYPE_PALETTE, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {255, 128}};
  // The leftmost pixel sits in the highest bits: 0, 16, 8 and 1 combine to the single byte 0x19.
  WritePng(path, spec, {0x00 << 6 | 0x01 << 4 | 0x02 << 2 | 0x01});
  Decoded d = Decode(path);
  ASSERT_EQ(4 * 1 * 4, d.result);
  const std::vector<unsigned char> expected = {
      0, 0, 255, 255,  0, 255, 0, 128,  255, 0, 0, 255,  0, 255, 0, 128,
  };
  EXPECT_EQ(expected, d.pixels);
}

TEST(LoadPngBgra, SixteenBitAndGrayImagesDecodeToEightBitBgra) {
  const std::string deep = TempPath("rgb16.png");
  // PNG stores 16-bit samples high byte first, and the decoder keeps the high byte: 0x1234,
  // 0x5678, 0x9ABC become 0x12, 0x56, 0x9A.
  WritePng(deep, {1, 1, PNG_COLOR_TYPE_RGB, 16, {}, {}}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  Decoded d = Decode(deep);
  ASSERT_EQ(4, d.result);
  EXPECT_EQ((std::vector<unsigned char>{0x9A, 0x56, 0x12, 255}), d.pixels);

  const std::string gray = TempPath("gray.png");
  WritePng(gray, {2, 1, PNG_COLOR_TYPE_GRAY, 8, {}, {}}, {7, 250});
  Decoded g = Decode(gray);
  ASSERT_EQ(8, g.result);
  EXPECT_EQ((std::vector<unsigned char>{7, 7, 7, 255, 250, 250, 250, 255}), g.pixels);
}

TEST(LoadPngBgra, MissingFileIsMinusOne) {
  Decoded d = Decode(TempPath("does-not-exist.png"));
  EXPECT_EQ(-1, d.result);
  EXPECT_TRUE(d.pixels.empty());
}

TEST(LoadPngBgra, DamagedFilesEndAsMissingImage) {
  const std::string good = TempPath("good.png");
  std::vector<png_byte> samples(64 * 64 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<png_byte>(i * 7);
  WritePng(good, {64, 64, PNG_COLOR_TYPE_RGB, 8, {}, {}}, samples);
  const std::vector<char> bytes = ReadAll(good);
  // The fixed offsets below need a file of some length, and size() - 20 is unsigned, so it would
  // wrap on a file shorter than 20 bytes.
  ASSERT_GT(bytes.size(), 100u);

  struct Case {
    const char* name;
    std::vector<char> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"signature only", {bytes.begin(), bytes.begin() + 8}});
  // Signature (8 bytes), chunk length and type (8) and the width (4) are there; the height is
  // missing.
  cases.push_back({"cut in the header", {bytes.begin(), bytes.begin() + 20}});
  cases.push_back({"cut in the image data", {bytes.begin(), bytes.begin() + bytes.size() / 2}});
  cases.push_back({"not a png", std::vector<char>(200, 'x')});
  std::vector<char> flipped = bytes;
  // Inverts every third byte, but spares the signature and header, which end at byte 33, and the
  // 12-byte end chunk, so the damage falls between them.
  for (size_t i = 60; i < flipped.size() - 20; i += 3) flipped[i] = static_cast<char>(~flipped[i]);
  cases.push_back({"corrupt image data", flipped});
  std::vector<char> badHeader = bytes;
  badHeader[16] = badHeader[17] = badHeader[18] = badHeader[19] = 0;  // width 0 with a stale CRC
  cases.push_back({"zero width", badHeader});

  for (const Case& c : cases) {
    const std::string path = TempPath("damaged.png");
    WriteBytes(path, c.bytes);
    Decoded d = Decode(path);
    // Non-fatal checks let the remaining cases run after a failure, and the name tells which case
    // failed.
    EXPECT_EQ(0, d.result) << c.name;
    EXPECT_TRUE(d.pixels.empty()) << c.name;
    EXPECT_EQ(0, d.width) << c.name;
  }
}

}  // namespace

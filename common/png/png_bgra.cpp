#include "common/png/png_bgra.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace common {

namespace {

// libpng reports a decoding error by jumping back to the frame that set the jump
// buffer. Only ReadWholeImage sets it, and it keeps no C++ objects alive, so the
// jump never skips a destructor.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Reads the whole image with the expand transforms. Returns false on a decoding
// error (corrupt or truncated file, out of memory inside libpng).
bool ReadWholeImage(png_structp png, png_infop info, FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_png(png, info,
               PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB,
               nullptr);
  return true;
}

// Closes the file and frees the libpng structures on every path.
struct PngReader {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) fclose(file);
  }
};

void ConvertRows(png_structp png, png_infop info, std::vector<unsigned char>* pixels) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);  // 3 or 4 after the transforms
  png_bytepp rows = png_get_rows(png, info);
  pixels->resize(static_cast<size_t>(width) * height * 4);
  unsigned char* out = pixels->data();
  for (png_uint_32 y = 0; y < height; ++y) {
    const png_bytep row = rows[y];
    for (png_uint_32 x = 0; x < width; ++x) {
      const png_bytep sample = row + static_cast<size_t>(x) * channels;
      out[0] = sample[2];
      out[1] = sample[1];
      out[2] = sample[0];
      out[3] = channels == 4 ? sample[3] : 0xFF;
      out += 4;
    }
  }
}

}  // namespace

long LoadPngBgra(const char* path, std::vector<unsigned char>* pixels, int* width, int* height) {
  pixels->clear();
  *width = 0;
  *height = 0;
  PngReader reader;
  reader.file = path ? fopen(path, "rb") : nullptr;
  if (!reader.file) return -1;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!reader.png) return 0;
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return 0;
  if (!ReadWholeImage(reader.png, reader.info, reader.file)) return 0;
  const int channels = png_get_channels(reader.png, reader.info);
  if (channels != 3 && channels != 4) return 0;
  try {
    ConvertRows(reader.png, reader.info, pixels);
  } catch (const std::bad_alloc&) {
    pixels->clear();
    return 0;
  }
  *width = static_cast<int>(png_get_image_width(reader.png, reader.info));
  *height = static_cast<int>(png_get_image_height(reader.png, reader.info));
  return static_cast<long>(pixels->size());
}

}  // namespace common

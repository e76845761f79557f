// PNG decoding into 32-bit BGRA pixels: rows top to bottom, 4 bytes per pixel
// (blue, green, red, alpha), no gaps between rows - the layout of a top-down
// 32-bit DIB. Portable; any thread; blocks on file reading only.
#pragma once
#include <vector>

namespace common {

// Decodes the PNG file at `path` into `pixels` and its size. Returns the byte size
// (width * height * 4), -1 when the file cannot be opened, and 0 (pixels empty,
// size 0 x 0) when the file is not a complete, readable PNG. Images without alpha
// get alpha 255; gray images are widened to gray BGR. Throws nothing.
long LoadPngBgra(const char* path, std::vector<unsigned char>* pixels, int* width, int* height);

}  // namespace common

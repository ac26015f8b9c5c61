// Picture encoders for the file command: 32-bit pixels (bytes blue, green,
// red, alpha in memory, rows top to bottom, `pitch` pixels from one row to the
// next) in, the whole image file out. Each returns an empty vector when it
// cannot encode: a size of zero or less, a pitch shorter than the width, no
// pixels, a picture larger than the format holds, or memory that could not be
// had. Nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo {

// A Windows bitmap of 24 bits per pixel, rows from the bottom up, each padded
// to a multiple of four bytes; the alpha bytes are dropped. The resolution
// fields are 0 (none preferred).
[[nodiscard]] std::vector<uint8_t> encodeBmp(const uint32_t* pixels, int width, int height,
                                             int pitch);

// A PNG of red, green, blue and alpha, 8 bits each, not interlaced, every row
// filter allowed, zlib at `compressionLevel` (held to 0..9) and a gamma chunk
// of 1/2.2.
[[nodiscard]] std::vector<uint8_t> encodePngFile(const uint32_t* pixels, int width, int height,
                                                 int pitch, int compressionLevel);

// A baseline JPEG of the blue, green and red bytes (alpha dropped) at
// `quality` (held to 1..100), the library's defaults otherwise.
[[nodiscard]] std::vector<uint8_t> encodeJpeg(const uint32_t* pixels, int width, int height,
                                              int pitch, int quality);

// Rows for encodeJpegRows: `components` 4 (blue, green, red and a byte left
// unread per pixel) or 1 (a grey sample per pixel), `stride` bytes from the
// start of one row to the next.
struct JpegRows {
  const uint8_t* first = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
  int components = 4;
  bool fullResolutionColour = false;  // the defaults halve the colour both ways
};

// The same as encodeJpeg for any such rows; nothing when they do not make a
// picture or the library fails.
[[nodiscard]] std::vector<uint8_t> encodeJpegRows(const JpegRows& rows, int quality);

}  // namespace quillo

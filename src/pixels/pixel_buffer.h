// The engine's picture memory: 32-bit pixels in memory order blue, green, red,
// alpha (a little-endian word 0xAARRGGBB), not premultiplied; rows top to
// bottom with no gap between them. Every buffer carries one spare row and four
// spare bytes after the image, so that a row routine may read a little past the
// last pixel of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo {

// Widest picture a buffer holds; the height is not limited.
constexpr int32_t maxPixelWidth = 8192;

enum class PixelStatus : uint8_t {
  ok,
  tooWide,      // wider than maxPixelWidth
  badSize,      // a negative width or height
  outOfMemory,  // the bytes could not be had
};

struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  // width * 4 * (height + 1) + 4 bytes once allocated; empty before.
  std::vector<uint8_t> bytes;

  bool empty() const { return bytes.empty(); }
  size_t stride() const { return static_cast<size_t>(width) * 4; }
  uint8_t* row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * stride(); }
  const uint8_t* row(int32_t y) const { return bytes.data() + static_cast<size_t>(y) * stride(); }
  uint32_t pixel(int32_t x, int32_t y) const;
  void setPixel(int32_t x, int32_t y, uint32_t value);
};

// Bytes a buffer of this size occupies, spare row and bytes included.
size_t pixelBufferBytes(int32_t width, int32_t height);

// Gives `buffer` the new size. Its bytes are kept up to the smaller of the old
// and new byte counts (byte-wise, not pixel-wise, as a resized block keeps
// them); new bytes are zero. On failure the buffer is left as it was.
PixelStatus allocatePixels(PixelBuffer& buffer, int32_t width, int32_t height);

}  // namespace quillo

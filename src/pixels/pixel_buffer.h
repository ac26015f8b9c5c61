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

// Widest picture a buffer holds.
constexpr int32_t maxPixelWidth = 8192;
// The most bytes one buffer may take (8192 × 32767 pixels): sizes reached by
// arithmetic on script numbers are refused here rather than asked of memory.
constexpr size_t maxPixelBufferBytes = size_t{1} << 30;

enum class PixelStatus : uint8_t {
  ok,
  tooWide,      // wider than maxPixelWidth
  badSize,      // a negative width or height
  outOfMemory,  // the bytes could not be had, or more than maxPixelBufferBytes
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

// A rectangle of pixels by its inclusive corners: left..right, top..bottom.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;

  int32_t width() const { return right - left + 1; }
  int32_t height() const { return bottom - top + 1; }
  bool empty() const { return right < left || bottom < top; }
};

// The whole of a buffer as a rectangle.
inline PixelRect wholeRect(const PixelBuffer& buffer) {
  return {0, 0, buffer.width - 1, buffer.height - 1};
}

// Bytes a buffer of this size occupies, spare row and bytes included.
size_t pixelBufferBytes(int32_t width, int32_t height);

// Gives `buffer` the new size. Its bytes are kept up to the smaller of the old
// and new byte counts (byte-wise, not pixel-wise, as a resized block keeps
// them); new bytes are zero. On failure the buffer is left as it was.
[[nodiscard]] PixelStatus allocatePixels(PixelBuffer& buffer, int32_t width, int32_t height);

}  // namespace quillo

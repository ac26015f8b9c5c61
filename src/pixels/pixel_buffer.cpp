/*
 * Reads and writes pixels as four bytes at x × 4 within a row, and sizes buffers. allocatePixels
 * checks the request before resizing and sets width and height only after the resize succeeds, so
 * a failure leaves the buffer unchanged.
 */
#include "pixels/pixel_buffer.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace quillo {

uint32_t PixelBuffer::pixel(int32_t x, int32_t y) const {
  uint32_t value;
  std::memcpy(&value, row(y) + static_cast<size_t>(x) * 4, 4);
  return value;
}

void PixelBuffer::setPixel(int32_t x, int32_t y, uint32_t value) {
  std::memcpy(row(y) + static_cast<size_t>(x) * 4, &value, 4);
}

size_t pixelBufferBytes(int32_t width, int32_t height) {
  // One spare row plus four bytes: width 2, height 3 gives 8 × 4 + 4 = 36.
  return static_cast<size_t>(width) * 4 * (static_cast<size_t>(height) + 1) + 4;
}

PixelStatus allocatePixels(PixelBuffer& buffer, int32_t width, int32_t height) {
  // Width is checked first, so a too-wide request with a negative height reports tooWide.
  if (width > maxPixelWidth) return PixelStatus::tooWide;
  if (width < 0 || height < 0) return PixelStatus::badSize;
  if (pixelBufferBytes(width, height) > maxPixelBufferBytes) return PixelStatus::outOfMemory;
  try {
    buffer.bytes.resize(pixelBufferBytes(width, height));
  } catch (const std::bad_alloc&) {
    return PixelStatus::outOfMemory;
  } catch (const std::length_error&) {
    return PixelStatus::outOfMemory;
  }
  buffer.width = width;
  buffer.height = height;
  return PixelStatus::ok;
}

}  // namespace quillo

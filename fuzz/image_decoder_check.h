// The promise every picture decoder keeps, checked on arbitrary bytes: it reads
// only inside them (the sanitizers watch), a decoded picture is at most 8192
// pixels a side in a buffer of exactly its size, and a refused file leaves the
// picture it was given as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image_decode.h"

namespace quillo::fuzz {

template <typename Decoder>
int checkDecoder(Decoder decode, const uint8_t* data, size_t size) {
  PixelBuffer picture;
  if (allocatePixels(picture, 2, 1) != PixelStatus::ok) return 0;  // cannot fail at 2 x 1
  picture.setPixel(0, 0, 0x12345678);
  picture.setPixel(1, 0, 0x9abcdef0);
  const PixelBuffer before = picture;
  const ImageResult result = decode(std::span<const uint8_t>(data, size), picture, StopCheck{});
  if (result.status == ImageStatus::ok) {
    if (picture.width > maxImageSide || picture.height > maxImageSide ||
        picture.bytes.size() != pixelBufferBytes(picture.width, picture.height)) {
      __builtin_trap();
    }
  } else if (picture.width != before.width || picture.height != before.height ||
             picture.bytes != before.bytes) {
    __builtin_trap();
  }
  return 0;
}

}  // namespace quillo::fuzz

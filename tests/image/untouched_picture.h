// The picture a failing decoder is handed, and the check that it left it
// exactly as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "pixels/pixel_buffer.h"

namespace quillo::test {

inline PixelBuffer sentinelPicture() {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, 3, 2), PixelStatus::ok);
  for (size_t i = 0; i < picture.bytes.size(); ++i) picture.bytes[i] = static_cast<uint8_t>(i * 7);
  return picture;
}

inline void expectUntouched(const PixelBuffer& picture) {
  const PixelBuffer original = sentinelPicture();
  EXPECT_EQ(picture.width, original.width);
  EXPECT_EQ(picture.height, original.height);
  EXPECT_EQ(picture.bytes, original.bytes);
}

}  // namespace quillo::test

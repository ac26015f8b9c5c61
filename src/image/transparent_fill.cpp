/*
 * Walks the picture as width × height four-byte pixels and turns each one whose fourth byte is 0
 * into grey 0x80, leaving that byte 0.
 */
#include <cstring>

#include "image/image_decode.h"

namespace quillo {

void fillTransparentGrey(PixelBuffer& picture) {
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  uint8_t* bytes = picture.bytes.data();
  for (size_t i = 0; i < count; ++i) {
    uint8_t* pixel = bytes + i * 4;
    // Any nonzero fourth byte keeps the pixel unchanged, even at 1.
    if (pixel[3] == 0) {
      static constexpr uint8_t grey[4] = {0x80, 0x80, 0x80, 0};
      std::memcpy(pixel, grey, 4);
    }
  }
}

}  // namespace quillo

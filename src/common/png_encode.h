// PNG encoding of 32-bit BGRA pictures (the pixel order of the engine's buffers).
#pragma once

#include <cstdint>
#include <vector>

namespace quillo {

// Encodes width x height pixels (pitch in pixels between rows). With keepAlpha the
// PNG is RGBA, otherwise RGB with the alpha bytes dropped. Empty on failure.
std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height, int pitch,
                               bool keepAlpha);

}  // namespace quillo

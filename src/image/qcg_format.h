// The engine's own picture format (".qcg"): a 56-byte header and the pixels in
// the picture's own layout, either raw or as two zlib streams that two workers
// inflate at once. The decoder is decodeQcg in image_decode.h; the layout is in
// docs/formats.md.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/pixel_buffer.h"

namespace quillo {

constexpr size_t qcgHeaderSize = 56;

enum class QcgKind : uint32_t {
  raw = 0,       // width × height × 4 bytes of pixels
  twoHalves = 1  // two zlib streams: the rows of the first half, then the rest
};

// The picture as a .qcg file: raw (kind 0), or compressed at zlib's best level
// (kind 1) with the first half of the rows (rounded down) in the first stream.
std::vector<uint8_t> encodeQcg(const PixelBuffer& picture, bool compress);

}  // namespace quillo

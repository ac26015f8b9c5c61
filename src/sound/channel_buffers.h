// The blocks a channel streams through, sized from its PCM format before any
// of them is allocated: a file may claim any rate or channel count, and only a
// format the mixer plays gets sizes at all.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/pcm_format.h"

namespace quillo {

// Bytes decoded past the end of a half wait here for the next refill.
constexpr uint32_t channelCarryBytes = 4096;

struct ChannelBufferSizes {
  uint64_t bytesPerSecond = 0;
  uint64_t buffer = 0;  // the mixer's: one second as two halves of whole frames
  uint64_t work = 0;    // a half and the carry
  uint64_t carry = channelCarryBytes;

  uint64_t total() const { return carry + work + buffer; }
};

// Nothing for a format the mixer cannot play. A playable format gives at most
// four bytes a frame at the highest rate: every size stays under a megabyte.
inline std::optional<ChannelBufferSizes> channelBufferSizes(const audio::PcmFormat& format) {
  if (!audio::mixable(format)) return std::nullopt;
  ChannelBufferSizes sizes;
  sizes.bytesPerSecond = format.bytesPerSecond();
  // Each half holds whole frames, so a refill never splits one.
  const uint32_t blockAlign = format.blockAlign();
  const uint64_t half = sizes.bytesPerSecond / 2 / blockAlign * blockAlign;
  sizes.buffer = 2 * half;
  sizes.work = half + channelCarryBytes;
  return sizes;
}

}  // namespace quillo

// The shape of PCM sample data as the mixer and the decoders exchange it.
#pragma once

#include <cstdint>

namespace quillo::audio {

// Interleaved frames: 8-bit samples are unsigned (128 = silence), 16-bit
// samples are signed little-endian.
struct PcmFormat {
  uint16_t channels = 0;  // 1 or 2
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;  // 8 or 16

  uint32_t blockAlign() const { return uint32_t{channels} * bitsPerSample / 8; }
  uint32_t bytesPerSecond() const { return blockAlign() * sampleRate; }
  bool operator==(const PcmFormat&) const = default;
};

}  // namespace quillo::audio

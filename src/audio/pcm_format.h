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
  // 64 bits: a file may claim any channel count and rate, and their product
  // must not wrap into a size that looks reasonable.
  uint64_t bytesPerSecond() const { return uint64_t{blockAlign()} * sampleRate; }
  bool operator==(const PcmFormat&) const = default;
};

// The formats the mixer plays: 1 or 2 channels of 8 or 16 bits at
// lowestMixedRate..highestMixedRate samples per second. Callers judge a format
// here before they size anything from it.
constexpr uint32_t lowestMixedRate = 100;
constexpr uint32_t highestMixedRate = 200000;

constexpr bool mixable(const PcmFormat& format) {
  return (format.channels == 1 || format.channels == 2) &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         format.sampleRate >= lowestMixedRate && format.sampleRate <= highestMixedRate;
}

}  // namespace quillo::audio

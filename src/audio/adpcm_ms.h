// Microsoft ADPCM (WAVE format tag 2): blocks that start with a header per
// channel (coefficient index, adaptive delta, the last two samples) followed by
// 4-bit nibbles, each a correction to a prediction from the two samples before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/wave_file.h"

namespace quillo::audio {

// The weights of the previous sample and of the one before it, in 256ths.
struct MsAdpcmCoefficients {
  int16_t previous = 0;
  int16_t beforePrevious = 0;
  bool operator==(const MsAdpcmCoefficients&) const = default;
};

// The seven pairs every encoder uses; a file may carry its own table.
inline constexpr MsAdpcmCoefficients msAdpcmStandardCoefficients[] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

struct MsAdpcmLayout {
  size_t channels = 0;  // 1 or 2
  size_t blockAlign = 0;
  size_t samplesPerBlock = 0;
  std::vector<MsAdpcmCoefficients> coefficients;

  size_t headerBytes() const { return 7 * channels; }
  // Frames decodable from the first `bytes` of a block: the two header samples
  // once the header is whole, then one per nibble of every channel.
  size_t framesFittingIn(size_t bytes) const {
    return bytes < headerBytes() ? 0 : 2 + (bytes - headerBytes()) * 2 / channels;
  }
  size_t capacity() const { return framesFittingIn(blockAlign); }
  // The frames of `dataBytes` of whole blocks and a last block cut short.
  uint64_t framesOf(uint64_t dataBytes) const;
};

// The layout a file's format describes: 4 bits per sample, a block that holds
// the headers, and the optional extension (samples per block, 2…capacity;
// coefficient count, 1…256, and that many pairs, all inside the chunk). 0 or
// wave_error::badCodedFormat.
[[nodiscard]] int msAdpcmLayout(const WaveFile& wave, MsAdpcmLayout& layout);

// Decodes `data` into `pcm` (interleaved 16-bit), which holds the frames
// framesOf(data.size()) gives, and cuts `pcm` to the frames decoded: a block
// whose header names a coefficient pair beyond the table is damaged and ends
// the data.
void decodeMsAdpcm(std::span<const uint8_t> data, const MsAdpcmLayout& layout,
                   std::vector<uint8_t>& pcm);

}  // namespace quillo::audio

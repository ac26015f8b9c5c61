// Microsoft ADPCM: the layout from the format chunk and the block decoder.
#include "audio/adpcm_ms.h"

#include <algorithm>
#include <array>
#include <climits>

#include "common/byte_reader.h"

namespace quillo::audio {

namespace {

constexpr size_t basicFormatSize = 16;
// The header field counts the table by its entry's byte, so no more entries
// can be reached.
constexpr size_t largestCoefficientTable = 256;

constexpr std::array<int, 16> adaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                            768, 614, 512, 409, 307, 230, 230, 230};
constexpr int smallestDelta = 16;
// The delta grows by up to 3 × per nibble; held here, a correction of 8 deltas
// and the adaptation's product stay far inside an int.
constexpr int largestDelta = INT_MAX / 768;

int16_t readSample(const uint8_t* at) { return static_cast<int16_t>(at[0] | at[1] << 8); }

void storeSample(uint8_t* out, int16_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  out[0] = static_cast<uint8_t>(bits);
  out[1] = static_cast<uint8_t>(bits >> 8);
}

struct MsAdpcmChannel {
  MsAdpcmCoefficients weights;
  int delta = 0;
  int previous = 0;
  int beforePrevious = 0;

  int16_t next(int nibble) {
    const int correction = (nibble & 8) ? nibble - 16 : nibble;
    // Divided, not shifted: the prediction rounds toward zero. 64 bits, as two
    // products of -32768 reach 2^31.
    const int64_t predicted =
        (int64_t{previous} * weights.previous + int64_t{beforePrevious} * weights.beforePrevious) /
        256;
    const auto sample = static_cast<int16_t>(
        std::clamp<int64_t>(predicted + int64_t{correction} * delta, INT16_MIN, INT16_MAX));
    beforePrevious = previous;
    previous = sample;
    // A header may start with a negative delta; the first step lifts it.
    delta = std::clamp((adaptation[nibble] * delta) >> 8, smallestDelta, largestDelta);
    return sample;
  }
};

// Decodes `frames` frames of one block into `out`. The header holds each field
// for all channels before the next field; the nibbles, high one first, take
// the channels in turn. False when the header names a coefficient pair beyond
// the table.
bool decodeBlock(const MsAdpcmLayout& layout, const uint8_t* block, size_t frames, uint8_t* out) {
  const size_t channels = layout.channels;
  std::array<MsAdpcmChannel, 2> state;
  for (size_t c = 0; c < channels; ++c) {
    const uint8_t index = block[c];
    if (index >= layout.coefficients.size()) return false;
    MsAdpcmChannel& channel = state[c];
    channel.weights = layout.coefficients[index];
    channel.delta = readSample(block + channels + 2 * c);
    channel.previous = readSample(block + 3 * channels + 2 * c);
    channel.beforePrevious = readSample(block + 5 * channels + 2 * c);
  }
  const size_t frameBytes = channels * 2;
  // The older sample is played first.
  for (size_t c = 0; c < channels && frames > 0; ++c) {
    storeSample(out + c * 2, static_cast<int16_t>(state[c].beforePrevious));
  }
  for (size_t c = 0; c < channels && frames > 1; ++c) {
    storeSample(out + frameBytes + c * 2, static_cast<int16_t>(state[c].previous));
  }
  const uint8_t* nibbles = block + layout.headerBytes();
  const size_t nibbleCount = frames > 2 ? (frames - 2) * channels : 0;
  for (size_t n = 0; n < nibbleCount; ++n) {
    const uint8_t byte = nibbles[n / 2];
    const int nibble = (n & 1) ? byte & 0x0F : byte >> 4;
    const size_t frame = 2 + n / channels;
    const size_t c = n % channels;
    storeSample(out + frame * frameBytes + c * 2, state[c].next(nibble));
  }
  return true;
}

}  // namespace

uint64_t MsAdpcmLayout::framesOf(uint64_t dataBytes) const {
  const uint64_t fullBlocks = dataBytes / blockAlign;
  const size_t rest = static_cast<size_t>(dataBytes % blockAlign);
  return fullBlocks * samplesPerBlock + std::min(samplesPerBlock, framesFittingIn(rest));
}

int msAdpcmLayout(const WaveFile& wave, MsAdpcmLayout& layout) {
  MsAdpcmLayout read;
  read.channels = wave.channels;
  read.blockAlign = wave.blockAlign;
  if (wave.bitsPerSample != 4 || read.channels == 0 || read.channels > 2 ||
      read.blockAlign < read.headerBytes()) {
    return wave_error::badCodedFormat;
  }
  read.samplesPerBlock = read.capacity();
  read.coefficients.assign(std::begin(msAdpcmStandardCoefficients),
                           std::end(msAdpcmStandardCoefficients));

  // The extension: its size, then samples per block, then the table. A size
  // under 2 means there is none; a size the chunk does not hold is damage.
  ByteReader reader(wave.formatChunk);
  reader.seek(basicFormatSize);
  const uint16_t extensionSize = reader.u16();
  if (reader.ok() && extensionSize >= 2) {
    if (extensionSize > reader.remaining()) return wave_error::badCodedFormat;
    const uint16_t samplesPerBlock = reader.u16();
    if (samplesPerBlock < 2 || samplesPerBlock > read.capacity()) {
      return wave_error::badCodedFormat;
    }
    read.samplesPerBlock = samplesPerBlock;
    if (extensionSize >= 4) {
      const uint16_t count = reader.u16();
      if (count == 0 || count > largestCoefficientTable || extensionSize < 4 + 4 * size_t{count}) {
        return wave_error::badCodedFormat;
      }
      read.coefficients.resize(count);
      for (MsAdpcmCoefficients& pair : read.coefficients) {
        pair.previous = static_cast<int16_t>(reader.u16());
        pair.beforePrevious = static_cast<int16_t>(reader.u16());
      }
    }
  }
  layout = std::move(read);
  return 0;
}

void decodeMsAdpcm(std::span<const uint8_t> data, const MsAdpcmLayout& layout,
                   std::vector<uint8_t>& pcm) {
  const size_t fullBlocks = data.size() / layout.blockAlign;
  const size_t frameBytes = layout.channels * 2;
  size_t decoded = 0;
  for (size_t block = 0; block <= fullBlocks; ++block) {
    const size_t start = block * layout.blockAlign;
    const size_t blockBytes = std::min(layout.blockAlign, data.size() - start);
    const size_t frames = std::min(layout.samplesPerBlock, layout.framesFittingIn(blockBytes));
    if (frames == 0) break;
    if (!decodeBlock(layout, data.data() + start, frames, pcm.data() + decoded * frameBytes)) {
      break;
    }
    decoded += frames;
  }
  pcm.resize(decoded * frameBytes);
}

}  // namespace quillo::audio

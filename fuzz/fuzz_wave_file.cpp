// Arbitrary bytes as a WAVE file, loaded as the sound channels load one: the
// chunk walk, the conversion to PCM for anything that is not PCM (our own
// decoders, and the packet walk and frame handling around libavcodec for MPEG
// Layer-3 and GSM; the library itself is not instrumented), and the sizes of
// the blocks a channel would stream the result through. The sanitizers watch
// the reads; the traps check what a success promises, above all that no header
// claim (rate, channels, block align, data size) turns into a large allocation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/wave_file.h"
#include "sound/channel_buffers.h"

namespace {

// The most decoded bytes the data can give: four per byte, 640 per 65-byte GSM
// block, 96 per byte for MPEG Layer-3 (576 stereo samples in a 24-byte frame).
uint64_t largestDecodedSize(const quillo::audio::WaveFile& wave) {
  using namespace quillo::audio;
  const uint64_t dataBytes = wave.data.size();
  if (wave.formatTag == wave_tag::mpegLayer3) return 96 * dataBytes;
  if (wave.formatTag == wave_tag::gsm610) return dataBytes / 65 * 640;
  return 4 * dataBytes;
}

// Formats whose every byte decodes: the plan's size is what they give.
bool decodesWhole(uint16_t tag) {
  using namespace quillo::audio;
  return tag != wave_tag::imaAdpcm && tag != wave_tag::msAdpcm && tag != wave_tag::mpegLayer3 &&
         tag != wave_tag::gsm610;
}

bool inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// A channel streams a playable format through blocks of at most one second of
// four-byte frames at the highest rate; anything else gets no sizes at all.
void checkChannelSizes(const quillo::audio::PcmFormat& format) {
  using namespace quillo;
  const std::optional<ChannelBufferSizes> sizes = channelBufferSizes(format);
  if (sizes.has_value() != audio::mixable(format)) __builtin_trap();
  if (!sizes) return;
  const uint64_t blockAlign = format.blockAlign();
  if (sizes->buffer == 0 || sizes->buffer % (2 * blockAlign) != 0 ||
      sizes->buffer > sizes->bytesPerSecond ||
      sizes->bytesPerSecond > 4 * audio::highestMixedRate ||
      sizes->work != sizes->buffer / 2 + channelCarryBytes || sizes->carry != channelCarryBytes) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::audio;
  const std::span<const uint8_t> file(data, size);
  WaveFile wave;
  if (parseWave(file, wave) != 0) return 0;
  if (!inside(wave.formatChunk, file) || !inside(wave.data, file) || wave.formatChunk.size() < 16 ||
      wave.channels == 0 || wave.blockAlign == 0) {
    __builtin_trap();
  }
  if (wave.formatTag == wave_tag::pcm) {
    // Played in place, in the format the header claims.
    const PcmFormat claimed{wave.channels, wave.sampleRate, wave.bitsPerSample};
    if (wave.blockAlign == claimed.blockAlign()) checkChannelSizes(claimed);
    return 0;
  }

  PcmFormat planned;
  uint64_t plannedBytes = 0;
  const int plan = planPcmConversion(wave, planned, plannedBytes);
  std::vector<uint8_t> pcm;
  PcmFormat format;
  const int converted = convertToPcm(wave, pcm, format);
  // The plan refuses what the conversion refuses before decoding, and its size
  // comes from the data that is there, never from a claim.
  if (plan != 0) {
    if (converted != plan) __builtin_trap();
    return 0;
  }
  if (plannedBytes > largestDecodedSize(wave) || planned.bitsPerSample != 16) {
    __builtin_trap();
  }
  checkChannelSizes(planned);
  if (converted != 0) {
    if (converted != wave_error::conversionFailed) __builtin_trap();
    return 0;
  }
  // Whole 16-bit frames of the file's shape, no more than the plan allowed.
  if (format != planned || format.channels != wave.channels ||
      format.sampleRate != wave.sampleRate || pcm.size() % format.blockAlign() != 0 ||
      pcm.size() > plannedBytes || (pcm.empty() && !wave.data.empty()) ||
      (decodesWhole(wave.formatTag) && pcm.size() != plannedBytes)) {
    __builtin_trap();
  }
  return 0;
}

// Arbitrary bytes as a WAVE file, loaded as the sound channels load one: the
// chunk walk, then the conversion to PCM for anything that is not PCM. The
// sanitizers watch the reads; the traps check what a success promises.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/wave_file.h"

namespace {

bool inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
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
  if (wave.formatTag == wave_tag::pcm) return 0;

  std::vector<uint8_t> pcm;
  PcmFormat format;
  if (convertToPcm(wave, pcm, format) != 0) return 0;
  // Whole 16-bit frames of the file's shape; no code gives more than four
  // bytes of PCM per coded byte (IMA ADPCM: two samples per byte).
  if (format.bitsPerSample != 16 || format.channels != wave.channels ||
      format.sampleRate != wave.sampleRate || pcm.size() % format.blockAlign() != 0 ||
      pcm.size() > 4 * wave.data.size() || (pcm.empty() && !wave.data.empty())) {
    __builtin_trap();
  }
  return 0;
}

// Arbitrary bytes as an Ogg Vorbis file, used as the sound channels use one:
// open, ask everything, seek to a sample the input chooses, and decode. Reads
// are bounded so that no input can hang the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "audio/ogg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::audio;
  OggDecoder decoder;
  if (!decoder.open(std::span<const uint8_t>(data, size))) return 0;
  int channels = 0;
  long sampleRate = 0;
  decoder.seekable();
  decoder.streamCount();
  decoder.info(channels, sampleRate);
  const double seconds = decoder.totalSeconds();

  // The last four bytes pick the seek target: a sample, or a share of the length.
  uint32_t choice = 0;
  if (size >= 4) std::memcpy(&choice, data + size - 4, 4);
  if (choice & 1) {
    decoder.seekToSample(choice >> 1);
  } else if (seconds > 0) {
    decoder.seekToTime(seconds * (choice >> 1) / 0x7FFFFFFF);
  }
  decoder.samplePosition();

  static uint8_t buffer[4096];
  for (int reads = 0; reads < 2000; ++reads) {
    const long result = decoder.read(buffer);
    if (result > static_cast<long>(sizeof buffer)) __builtin_trap();
    if (result == 0) break;
  }
  decoder.samplePosition();
  return 0;
}

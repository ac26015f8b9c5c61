// MPEG Layer-3 (WAVE format tag 0x55) and GSM 6.10 in Microsoft's framing (tag
// 0x31: 65-byte blocks of 320 samples) decoded through libavcodec into 16-bit
// PCM of the file's channels.
//
// The packets are found here, not by the library: GSM blocks by the block
// align, MPEG frames by walking their headers. That walk gives the size of the
// decoded samples before anything is decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/wave_file.h"

namespace quillo::audio {

// Whether `tag` is decoded here.
constexpr bool decodedByCodecLibrary(uint16_t tag) {
  return tag == wave_tag::mpegLayer3 || tag == wave_tag::gsm610;
}

// The bytes the data decodes to at most: every whole packet present at its
// full length. MPEG frames count when they are Layer III at the file's rate;
// the first frame after anything else counts only when the next frame (or the
// end of the data) follows it, and a frame cut short by the end of the data is
// left out. GSM needs one channel and the block align 65. 0 or a wave_error.
[[nodiscard]] int planCodedWave(const WaveFile& wave, uint64_t& bytes);

// Decodes the packets planCodedWave counted into `pcm` (interleaved 16-bit,
// the file's channels: a stream of the other count is mixed down or copied),
// at most `capacity` bytes. A packet the library refuses is skipped; `pcm` may
// stay empty.
void decodeCodedWave(const WaveFile& wave, uint64_t capacity, std::vector<uint8_t>& pcm);

}  // namespace quillo::audio

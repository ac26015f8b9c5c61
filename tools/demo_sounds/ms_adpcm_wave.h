// Microsoft ADPCM (WAVE format tag 2) encoding for the demo's sounds: mono
// 16-bit samples become 4-bit nibbles in blocks, each block starting from the
// coefficient pair among the seven standard ones that follows it best.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillo::demo {

// A RIFF WAVE file of mono samples coded as Microsoft ADPCM in blocks of
// `blockAlign` bytes (at least 8); the last block is filled out with silence.
// The format chunk carries the samples per block and the standard table.
std::vector<uint8_t> msAdpcmWaveFile(std::span<const int16_t> samples, int sampleRate,
                                     int blockAlign = 256);

}  // namespace quillo::demo

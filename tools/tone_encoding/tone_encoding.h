// Test tones and the files that carry them: sine waves as 16-bit samples,
// written as RIFF WAVE or encoded as Ogg Vorbis with libvorbisenc. The tests,
// the benchmarks and the demo's sounds are made with these; the engine never is.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillo::tones {

// Interleaved 16-bit samples of a sine tone, the same in every channel;
// `amplitude` is a share of full scale.
std::vector<int16_t> sineTone(int channels, int sampleRate, double frequencyHz, double seconds,
                              double amplitude = 0.5);

// A RIFF WAVE file of PCM samples; with `bitsPerSample` 8 the samples are
// converted to unsigned 8-bit.
std::vector<uint8_t> pcmWaveFile(std::span<const int16_t> samples, int channels, int sampleRate,
                                 int bitsPerSample = 16);

// An Ogg Vorbis file of the samples (VBR at `quality`, -0.1 … 1). The same
// input gives the same bytes: the stream's serial number is fixed.
std::vector<uint8_t> oggVorbisFile(std::span<const int16_t> samples, int channels, int sampleRate,
                                   float quality = 0.3f, int serialNumber = 1);

}  // namespace quillo::tones

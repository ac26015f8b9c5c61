// WAVE files built in memory for the audio tests, and the samples their
// conversion gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "audio/wave_file.h"
#include "common/byte_reader.h"
#include "tone_encoding/tone_encoding.h"

namespace quillo::audio::wave_test {

using Bytes = std::vector<uint8_t>;

// A chunk with its header; odd bodies get their pad byte. `declaredSize`
// overrides the size field (to claim more than is there).
inline Bytes chunk(std::string_view tag, const Bytes& body,
                   std::optional<uint32_t> declaredSize = {}) {
  ByteWriter out;
  out.raw(tag);
  out.u32(declaredSize.value_or(static_cast<uint32_t>(body.size())));
  out.raw(body);
  if (body.size() % 2) out.u8(0);
  return out.take();
}

// "RIFF", the size of what follows (or `declaredSize`), the form type, chunks.
inline Bytes riffFile(const std::vector<Bytes>& chunks, std::string_view form = "WAVE",
                      std::optional<uint32_t> declaredSize = {}) {
  ByteWriter out;
  out.raw("RIFF");
  out.u32(0);
  out.raw(form);
  for (const Bytes& c : chunks) out.raw(c);
  out.patchU32(4, declaredSize.value_or(static_cast<uint32_t>(out.size() - 8)));
  return out.take();
}

struct Format {
  uint16_t tag = wave_tag::pcm;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t blockAlign = 2;
  uint16_t bits = 16;
  Bytes extra = {};  // written after the 16 basic bytes as they are
};

inline Bytes formatBody(const Format& f) {
  ByteWriter out;
  out.u16(f.tag);
  out.u16(f.channels);
  out.u32(f.rate);
  out.u32(f.rate * f.blockAlign);
  out.u16(f.blockAlign);
  out.u16(f.bits);
  out.raw(f.extra);
  return out.take();
}

inline Bytes waveFile(const Format& format, const Bytes& data) {
  return riffFile({chunk("fmt ", formatBody(format)), chunk("data", data)});
}

inline std::vector<int16_t> samplesOf(const Bytes& pcm) {
  std::vector<int16_t> samples(pcm.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
  }
  return samples;
}

// Parses and converts; the test fails on any error.
inline std::vector<int16_t> convertedSamples(const Bytes& file, PcmFormat* formatOut = nullptr) {
  WaveFile wave;
  EXPECT_EQ(parseWave(file, wave), 0);
  Bytes pcm;
  PcmFormat format;
  EXPECT_EQ(convertToPcm(wave, pcm, format), 0);
  if (formatOut) *formatOut = format;
  return samplesOf(pcm);
}

// Parses and converts, and holds the plan to the result: the format it gave,
// and the bytes of every frame the data holds.
inline std::vector<int16_t> convertedAsPlanned(const Bytes& file) {
  WaveFile wave;
  EXPECT_EQ(parseWave(file, wave), 0);
  PcmFormat planned;
  uint64_t plannedBytes = 0;
  EXPECT_EQ(planPcmConversion(wave, planned, plannedBytes), 0);
  Bytes pcm;
  PcmFormat format;
  EXPECT_EQ(convertToPcm(wave, pcm, format), 0);
  EXPECT_EQ(pcm.size(), plannedBytes);
  EXPECT_EQ(format, planned);
  EXPECT_EQ(format, (PcmFormat{wave.channels, wave.sampleRate, 16}));
  return samplesOf(pcm);
}

// Interleaved samples of a different tone in each channel, so that swapped
// channels show.
inline std::vector<int16_t> twoTones(int channels, int rate, size_t frames) {
  const double seconds = static_cast<double>(frames) / rate;
  const auto left = tones::sineTone(1, rate, 440, seconds, 0.8);
  const auto right = tones::sineTone(1, rate, 1250, seconds, 0.3);
  std::vector<int16_t> samples;
  for (size_t i = 0; i < frames && i < left.size() && i < right.size(); ++i) {
    samples.push_back(left[i]);
    if (channels == 2) samples.push_back(right[i]);
  }
  return samples;
}

}  // namespace quillo::audio::wave_test

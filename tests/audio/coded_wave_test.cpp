// MPEG Layer-3 and GSM 6.10 in WAVE: streams made by libavcodec's encoders,
// wrapped in WAVE files, must decode to what libavcodec's decoder makes of the
// same packets. That holds only when the walk finds exactly the encoder's
// packets, so these tests are mostly about the walk and the plan.
#include "audio/coded_wave.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/wave_file.h"
#include "libav_reference.h"
#include "wave_builders.h"

namespace quillo::audio {
namespace {

using namespace wave_test;

enum class Codec { mp3, gsm };

// A quarter second of two tones.
libav_reference::Stream encoded(Codec codec, int channels, int rate, int64_t bitRate) {
  const auto tones = twoTones(channels, rate, static_cast<size_t>(rate / 4));
  return codec == Codec::mp3 ? libav_reference::encode("libmp3lame", channels, rate, tones, bitRate)
                             : libav_reference::encode("libgsm_ms", channels, rate, tones);
}

std::vector<int16_t> referenceDecode(Codec codec, int channels, int rate, int blockAlign,
                                     const std::vector<Bytes>& packets) {
  return libav_reference::decode(codec == Codec::mp3 ? "mp3" : "gsm_ms", channels, rate, blockAlign,
                                 packets);
}

// The formats as Windows writes them; the decoders read none of the extension.
Format codedFormat(Codec codec, int channels, int rate) {
  if (codec == Codec::gsm) {
    return {.tag = wave_tag::gsm610,
            .channels = static_cast<uint16_t>(channels),
            .rate = static_cast<uint32_t>(rate),
            .blockAlign = 65,
            .bits = 0,
            .extra = {2, 0, 0x40, 0x01}};
  }
  return {.tag = wave_tag::mpegLayer3,
          .channels = static_cast<uint16_t>(channels),
          .rate = static_cast<uint32_t>(rate),
          .blockAlign = 1,
          .bits = 0,
          .extra = {12, 0, 1, 0, 2, 0, 0, 0, 0xA1, 0x01, 1, 0, 0x71, 0x05}};
}

// Interleaved samples of `from` channels as `to` channels: copied, or mixed down.
std::vector<int16_t> asChannels(const std::vector<int16_t>& samples, int from, int to) {
  if (from == to) return samples;
  std::vector<int16_t> out;
  if (to == 2) {
    for (const int16_t sample : samples) out.insert(out.end(), 2, sample);
  } else {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      out.push_back(static_cast<int16_t>((samples[i] + samples[i + 1]) / 2));
    }
  }
  return out;
}

TEST(CodedWave, DecodesWhatLibavcodecMakesOfTheSamePackets) {
  struct Case {
    const char* name;
    Codec codec;
    int streamChannels;
    int fileChannels;
    int rate;
    int64_t bitRate;
    size_t cutFromEnd = 0;   // bytes of the last packet missing
    bool junkFirst = false;  // bytes that are no frame (one a header by chance) before the stream
  };
  const Case cases[] = {
      {"MP3 mono, MPEG-2", Codec::mp3, 1, 1, 22050, 32000},
      {"MP3 stereo, MPEG-1", Codec::mp3, 2, 2, 44100, 128000},
      {"MP3 mono at 8000 Hz, MPEG-2.5", Codec::mp3, 1, 1, 8000, 16000},
      {"MP3, the last frame cut short", Codec::mp3, 2, 2, 44100, 128000, 100},
      {"MP3 after bytes that are no frame", Codec::mp3, 2, 2, 44100, 128000, 0, true},
      {"MP3 mono in a stereo file", Codec::mp3, 1, 2, 22050, 32000},
      {"MP3 stereo in a mono file", Codec::mp3, 2, 1, 44100, 128000},
      {"GSM", Codec::gsm, 1, 1, 8000, 0},
      {"GSM, the last block cut short", Codec::gsm, 1, 1, 8000, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream = encoded(c.codec, c.streamChannels, c.rate, c.bitRate);
    ASSERT_GE(stream.packets.size(), 3u);
    std::vector<Bytes> whole = stream.packets;
    Bytes data = stream.joined();
    if (c.cutFromEnd != 0) {
      ASSERT_LT(c.cutFromEnd, whole.back().size());
      whole.pop_back();
      data.resize(data.size() - c.cutFromEnd);
    }
    if (c.junkFirst) {
      Bytes junk(stream.packets[0].begin(), stream.packets[0].begin() + 8);
      junk.resize(40, 0);
      data.insert(data.begin(), junk.begin(), junk.end());
    }
    const auto expected =
        referenceDecode(c.codec, c.streamChannels, c.rate, c.codec == Codec::gsm ? 65 : 0, whole);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(convertedAsPlanned(waveFile(codedFormat(c.codec, c.fileChannels, c.rate), data)),
              asChannels(expected, c.streamChannels, c.fileChannels));
  }
}

TEST(CodedWave, FramesAtAnotherRateThanTheFilesAreNotDecoded) {
  const auto stream = encoded(Codec::mp3, 1, 22050, 32000);
  WaveFile wave;
  const Bytes file = waveFile(codedFormat(Codec::mp3, 1, 24000), stream.joined());
  ASSERT_EQ(parseWave(file, wave), 0);
  PcmFormat format;
  uint64_t bytes = 1;
  ASSERT_EQ(planPcmConversion(wave, format, bytes), 0);
  EXPECT_EQ(bytes, 0u);
  Bytes pcm;
  EXPECT_EQ(convertToPcm(wave, pcm, format), wave_error::conversionFailed);
}

TEST(CodedWave, DamagedFramesStayQuietAndWithinThePlan) {
  // Valid headers in front of random bytes: the library rejects some frames
  // and decodes others to noise, and says nothing on stderr.
  const auto stream = encoded(Codec::mp3, 2, 44100, 128000);
  std::mt19937 random(5);
  Bytes data;
  for (const Bytes& packet : stream.packets) {
    Bytes damaged = packet;
    for (size_t i = 4; i < damaged.size(); ++i) damaged[i] = static_cast<uint8_t>(random());
    data.insert(data.end(), damaged.begin(), damaged.end());
  }
  WaveFile wave;
  const Bytes file = waveFile(codedFormat(Codec::mp3, 2, 44100), data);
  ASSERT_EQ(parseWave(file, wave), 0);
  PcmFormat format;
  uint64_t bytes = 0;
  ASSERT_EQ(planPcmConversion(wave, format, bytes), 0);
  EXPECT_EQ(bytes, stream.packets.size() * 1152 * 4);
  Bytes pcm;
  testing::internal::CaptureStderr();
  const int converted = convertToPcm(wave, pcm, format);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  if (converted == 0) {
    EXPECT_LE(pcm.size(), bytes);
    EXPECT_EQ(pcm.size() % 4, 0u);
  } else {
    EXPECT_EQ(converted, wave_error::conversionFailed);
  }
}

}  // namespace
}  // namespace quillo::audio

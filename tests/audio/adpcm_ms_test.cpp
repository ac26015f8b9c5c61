// Microsoft ADPCM in WAVE, held to libavcodec's decoder sample for sample: on
// its encoder's streams and on blocks of random bytes. What it does not know
// (a file's own coefficient table, fewer samples than a block holds) is
// checked by hand.
#include "audio/adpcm_ms.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/wave_file.h"
#include "libav_reference.h"
#include "wave_builders.h"

namespace quillo::audio {
namespace {

using namespace wave_test;

Bytes extension(const Bytes& fields) {
  Bytes extra = {static_cast<uint8_t>(fields.size()), static_cast<uint8_t>(fields.size() >> 8)};
  extra.insert(extra.end(), fields.begin(), fields.end());
  return extra;
}

Format msAdpcmFormat(int channels, size_t blockAlign, Bytes extra = {}) {
  return {.tag = wave_tag::msAdpcm,
          .channels = static_cast<uint16_t>(channels),
          .rate = 22050,
          .blockAlign = static_cast<uint16_t>(blockAlign),
          .bits = 4,
          .extra = std::move(extra)};
}

std::vector<Bytes> blocksOf(const Bytes& data, size_t blockAlign) {
  std::vector<Bytes> blocks;
  for (size_t at = 0; at < data.size(); at += blockAlign) {
    blocks.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + blockAlign));
  }
  return blocks;
}

TEST(MsAdpcm, DecodesTheEncodersStreamsAsLibavcodecDoes) {
  struct Case {
    const char* name;
    int channels;
    int blockSize;
    bool declared;          // the encoder's extension (samples per block, table) in the format
    size_t lastBlockBytes;  // 0: the last block is whole
  };
  const Case cases[] = {
      {"mono", 1, 256, true, 0},
      {"mono, without the extension", 1, 256, false, 0},
      {"stereo", 2, 512, true, 0},
      {"stereo, small blocks, without the extension", 2, 64, false, 0},
      {"mono, the last block cut inside its nibbles", 1, 256, true, 7 + 5},
      {"stereo, the last block cut inside its nibbles", 2, 512, true, 14 + 3},
      {"stereo, the last block cut after its headers", 2, 512, true, 14},
      {"stereo, the last block cut inside its headers", 2, 512, true, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream =
        libav_reference::encode("adpcm_ms", c.channels, 22050, twoTones(c.channels, 22050, 2000), 0,
                                {{"block_size", std::to_string(c.blockSize)}});
    ASSERT_GE(stream.packets.size(), 2u);
    ASSERT_EQ(stream.blockAlign, c.blockSize);
    std::vector<Bytes> packets = stream.packets;
    if (c.lastBlockBytes != 0) packets.back().resize(c.lastBlockBytes);
    Bytes data;
    for (const Bytes& packet : packets) data.insert(data.end(), packet.begin(), packet.end());

    // libavcodec fills a header cut short from its zero padding; here such a
    // block gives nothing.
    if (packets.back().size() < 7u * c.channels) packets.pop_back();
    const auto expected =
        libav_reference::decode("adpcm_ms", c.channels, 22050, stream.blockAlign, packets);
    ASSERT_FALSE(expected.empty());
    const Format format = msAdpcmFormat(c.channels, stream.blockAlign,
                                        c.declared ? extension(stream.extradata) : Bytes{});
    EXPECT_EQ(convertedAsPlanned(waveFile(format, data)), expected);
  }
}

TEST(MsAdpcm, DecodesAnyBlockAsLibavcodecDoes) {
  // Random headers bring negative and huge deltas and predictions that clip.
  std::mt19937 random(20240611);
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const size_t blockAlign = channels == 1 ? 40 : 70;
    Bytes data(blockAlign * 30 + 25);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    for (size_t block = 0; block < data.size(); block += blockAlign) {
      for (int c = 0; c < channels; ++c) data[block + c] %= 7;  // the standard table
    }
    const auto expected = libav_reference::decode(
        "adpcm_ms", channels, 22050, static_cast<int>(blockAlign), blocksOf(data, blockAlign));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(convertedAsPlanned(waveFile(msAdpcmFormat(channels, blockAlign), data)), expected);
  }
}

TEST(MsAdpcm, HeadersNibblesAndTheFilesOwnTableByHand) {
  // Stereo: each header field for both channels before the next; the older
  // sample plays first; a byte's high nibble is the left channel's. Pair 0
  // predicts the previous sample: +1 delta on the left, -1 on the right.
  const Bytes stereo = {0, 0, 16, 0, 32, 0, 100, 0, 0x9C, 0xFF, 10, 0, 0xF6, 0xFF, 0x1F};
  EXPECT_EQ(convertedAsPlanned(waveFile(msAdpcmFormat(2, 15), stereo)),
            (std::vector<int16_t>{10, -10, 100, -100, 116, -132}));

  // Mono with an eighth pair of the file's own, (128, 128): the mean of the
  // last two samples, rounded toward zero, plus the correction; the delta
  // falls to its floor of 16.
  Bytes table = {4, 0, 8, 0};  // samples per block, pair count
  for (const auto& pair : msAdpcmStandardCoefficients) {
    for (const int16_t weight : {pair.previous, pair.beforePrevious}) {
      table.push_back(static_cast<uint8_t>(weight));
      table.push_back(static_cast<uint8_t>(weight >> 8));
    }
  }
  table.insert(table.end(), {128, 0, 128, 0});
  const Bytes mono = {7, 16, 0, 0xE8, 0x03, 0xC8, 0x00, 0x1F};
  EXPECT_EQ(convertedAsPlanned(waveFile(msAdpcmFormat(1, 8, extension(table)), mono)),
            (std::vector<int16_t>{200, 1000, 616, 792}));
  // Fewer samples per block than it holds.
  table[0] = 3;
  Bytes twoBlocks = mono;
  twoBlocks.insert(twoBlocks.end(), mono.begin(), mono.end());
  EXPECT_EQ(convertedAsPlanned(waveFile(msAdpcmFormat(1, 8, extension(table)), twoBlocks)),
            (std::vector<int16_t>{200, 1000, 616, 200, 1000, 616}));

  // Pair 7 is past the standard table: the block is damaged, and the data ends
  // before it.
  WaveFile wave;
  const Bytes damaged = waveFile(msAdpcmFormat(1, 8), mono);
  ASSERT_EQ(parseWave(damaged, wave), 0);
  Bytes pcm;
  PcmFormat format;
  EXPECT_EQ(convertToPcm(wave, pcm, format), wave_error::conversionFailed);
  Bytes goodThenDamaged = mono;
  goodThenDamaged[0] = 0;
  goodThenDamaged.insert(goodThenDamaged.end(), mono.begin(), mono.end());
  EXPECT_EQ(convertedSamples(waveFile(msAdpcmFormat(1, 8), goodThenDamaged)).size(), 4u);
}

}  // namespace
}  // namespace quillo::audio

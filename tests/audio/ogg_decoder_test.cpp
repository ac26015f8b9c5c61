// Ogg Vorbis from memory, on tones encoded by the tone library: what the
// stream tells, what it decodes to, seeking, chained streams and damaged
// files.
#include "audio/ogg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tone_encoding/tone_encoding.h"

namespace quillo::audio {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int rate = 44100;
constexpr double toneHz = 440;

// One second of a 440 Hz tone, made once for the whole suite.
const std::vector<int16_t>& stereoTone() {
  static const auto tone = tones::sineTone(2, rate, toneHz, 1.0);
  return tone;
}
const Bytes& stereoFile() {
  static const Bytes file = tones::oggVorbisFile(stereoTone(), 2, rate);
  return file;
}

// Reads to the end (or an error, which fails the test) in pieces of `piece`
// bytes, as the sound channels do.
std::vector<int16_t> decodeAll(OggDecoder& decoder, size_t piece = 4096) {
  std::vector<int16_t> samples;
  Bytes buffer(piece);
  for (;;) {
    const long got = decoder.read(buffer);
    EXPECT_GE(got, 0);
    if (got <= 0) break;
    for (long i = 0; i + 1 < got; i += 2) {
      samples.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
    }
  }
  return samples;
}

TEST(OggDecoder, OpensAnEncodedToneAndTellsItsShape) {
  struct Case {
    int channels;
    int sampleRate;
    double seconds;
  };
  for (const Case c : {Case{2, 44100, 1.0}, Case{1, 22050, 0.5}}) {
    SCOPED_TRACE(c.channels);
    const Bytes file = tones::oggVorbisFile(
        tones::sineTone(c.channels, c.sampleRate, toneHz, c.seconds), c.channels, c.sampleRate);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.open(file));
    EXPECT_TRUE(decoder.isOpen());
    EXPECT_TRUE(decoder.seekable());
    EXPECT_EQ(decoder.streamCount(), 1);
    int channels = 0;
    long sampleRate = 0;
    ASSERT_TRUE(decoder.info(channels, sampleRate));
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(sampleRate, c.sampleRate);
    EXPECT_NEAR(decoder.totalSeconds(), c.seconds, 1e-6);
    EXPECT_EQ(decoder.samplePosition(), 0);
  }
}

TEST(OggDecoder, DecodesCloseToTheTone) {
  OggDecoder decoder;
  ASSERT_TRUE(decoder.open(stereoFile()));
  const auto decoded = decodeAll(decoder);
  const auto& tone = stereoTone();
  // The encoder marks the exact length, so the decoder trims the last block.
  ASSERT_EQ(decoded.size(), tone.size());
  EXPECT_EQ(decoder.samplePosition(), rate);
  double error = 0, signal = 0, leftRightDifference = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    error += std::pow(decoded[i] - tone[i], 2);
    signal += std::pow(tone[i], 2);
    if (i % 2) leftRightDifference += std::abs(decoded[i] - decoded[i - 1]);
  }
  EXPECT_LT(std::sqrt(error / signal), 0.05);
  EXPECT_LT(leftRightDifference / rate, 50) << "both channels carry the same tone";
  Bytes more(64);
  EXPECT_EQ(decoder.read(more), 0) << "the end stays the end";
}

TEST(OggDecoder, SeekingAndReopeningContinueTheStraightDecoding) {
  OggDecoder decoder;
  ASSERT_TRUE(decoder.open(stereoFile()));
  const auto straight = decodeAll(decoder);

  ASSERT_TRUE(decoder.seekToSample(20000));
  EXPECT_EQ(decoder.samplePosition(), 20000);
  auto fromSeek = decodeAll(decoder);
  ASSERT_EQ(fromSeek.size(), straight.size() - 2 * 20000);
  EXPECT_TRUE(std::equal(fromSeek.begin(), fromSeek.end(), straight.begin() + 2 * 20000));

  ASSERT_TRUE(decoder.seekToTime(0.5));
  EXPECT_EQ(decoder.samplePosition(), rate / 2);
  EXPECT_FALSE(decoder.seekToSample(rate + 1000)) << "past the end";

  // The sound channels keep no decoder between refills: each piece opens the
  // file, seeks to where the last piece ended, decodes and closes again.
  std::vector<int16_t> pieced;
  int64_t position = 0;
  Bytes buffer(3000);
  for (int refill = 0; refill < 1000; ++refill) {
    OggDecoder piece;
    ASSERT_TRUE(piece.open(stereoFile()));
    ASSERT_TRUE(piece.seekToSample(position));
    const long got = piece.read(buffer);
    ASSERT_GE(got, 0);
    if (got == 0) break;
    for (long i = 0; i < got; i += 2) {
      pieced.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
    }
    position = piece.samplePosition();
  }
  EXPECT_EQ(pieced, straight);
}

TEST(OggDecoder, ConcatenatedFilesAreAChainOfStreams) {
  Bytes chained = stereoFile();
  const Bytes second = tones::oggVorbisFile(tones::sineTone(1, 22050, 660, 0.2), 1, 22050, 0.3f, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  OggDecoder decoder;
  ASSERT_TRUE(decoder.open(chained));
  EXPECT_EQ(decoder.streamCount(), 2);
  int channels = 0;
  long sampleRate = 0;
  ASSERT_TRUE(decoder.info(channels, sampleRate));
  EXPECT_EQ(channels, 2) << "the first stream's shape";
  EXPECT_EQ(sampleRate, rate);
  EXPECT_NEAR(decoder.totalSeconds(), 1.2, 1e-6);
}

// Where each Ogg page starts (its capture pattern).
std::vector<size_t> pageStarts(const Bytes& file) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 <= file.size(); ++i) {
    if (std::equal(file.begin() + i, file.begin() + i + 4, "OggS")) starts.push_back(i);
  }
  return starts;
}

// Reads until the end or at most `reads` times: the bytes decoded, and
// whether a read reported a hole. Any other error fails the test.
std::pair<long, bool> readThrough(OggDecoder& decoder, int reads = 10000) {
  Bytes buffer(4096);
  long total = 0;
  bool hole = false;
  for (int i = 0; i < reads; ++i) {
    const long result = decoder.read(buffer);
    if (result == 0) break;
    if (result < 0) {
      EXPECT_EQ(result, oggHole);
      hole = true;
    } else {
      total += result;
    }
  }
  return {total, hole};
}

TEST(OggDecoder, DamagedFilesAreRefusedOrEndWithoutHarm) {
  // Four seconds fill several pages: headers, codebooks, then audio.
  const auto tone = tones::sineTone(2, rate, toneHz, 4.0);
  const Bytes file = tones::oggVorbisFile(tone, 2, rate);
  const auto pages = pageStarts(file);
  ASSERT_GE(pages.size(), 5u);
  const long wholeBytes = static_cast<long>(tone.size() * 2);

  std::mt19937 random(7);
  Bytes garbage(5000);
  for (auto& byte : garbage) byte = static_cast<uint8_t>(random());
  OggDecoder decoder;
  EXPECT_FALSE(decoder.open({}));
  EXPECT_FALSE(decoder.open(garbage));
  EXPECT_FALSE(decoder.open(std::span(file).first(pages[1] + 100))) << "cut in the codebooks";
  EXPECT_FALSE(decoder.isOpen());

  // Cut inside the third audio page: it opens and decodes what is whole.
  ASSERT_TRUE(decoder.open(std::span(file).first(pages[4] + 100)));
  const auto [cutTotal, cutHole] = readThrough(decoder);
  EXPECT_GT(cutTotal, 0);
  EXPECT_LT(cutTotal, wholeBytes);
  EXPECT_FALSE(cutHole);

  // A damaged page between two whole ones is a hole, and decoding goes on.
  Bytes damaged = file;
  for (size_t i = pages[3] + 200; i < pages[3] + 400; ++i) damaged[i] ^= 0x5A;
  ASSERT_TRUE(decoder.open(damaged));
  const auto [damagedTotal, damagedHole] = readThrough(decoder);
  EXPECT_TRUE(damagedHole);
  EXPECT_GT(damagedTotal, 0);
  EXPECT_LT(damagedTotal, wholeBytes);
}

TEST(OggDecoder, AClosedDecoderAnswersNothing) {
  OggDecoder decoder;
  ASSERT_TRUE(decoder.open(stereoFile()));
  decoder.close();
  EXPECT_FALSE(decoder.isOpen());
  EXPECT_FALSE(decoder.seekable());
  EXPECT_EQ(decoder.streamCount(), 0);
  int channels = 0;
  long sampleRate = 0;
  EXPECT_FALSE(decoder.info(channels, sampleRate));
  EXPECT_LT(decoder.totalSeconds(), 0);
  EXPECT_FALSE(decoder.seekToSample(0));
  EXPECT_FALSE(decoder.seekToTime(0));
  EXPECT_LT(decoder.samplePosition(), 0);
  Bytes buffer(16);
  EXPECT_LT(decoder.read(buffer), 0);
}

TEST(ToneEncoding, TheSameInputGivesTheSameBytes) {
  EXPECT_EQ(tones::oggVorbisFile(stereoTone(), 2, rate), stereoFile());
  EXPECT_NE(tones::oggVorbisFile(stereoTone(), 2, rate, 0.3f, 9), stereoFile());
}

}  // namespace
}  // namespace quillo::audio

// RIFF WAVE files: the chunk walk over files built in memory, and the
// conversions to 16-bit PCM (G.711 against known values, IMA ADPCM against a
// small encoder written here).
#include "audio/wave_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tone_encoding/tone_encoding.h"
#include "wave_builders.h"

namespace quillo::audio {
namespace {

using namespace wave_test;

// ------------------------------------------------------------ the chunk walk

TEST(WaveFile, CanonicalPcmFilesGiveTheirDataInPlace) {
  // Every pairing of one or two channels with 8 or 16 bits goes through the tone library's
  // canonical writer. The expected pointers show the parse keeps views into the file: a 12-byte
  // RIFF header and an 8-byte chunk header put the format body at offset 20, and 20 + 16 + 8 puts
  // the data at 44.
  for (const int channels : {1, 2}) {
    for (const int bits : {8, 16}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << bits << " bits");
      const auto tone = tones::sineTone(channels, 11025, 440, 0.01);
      const Bytes file = tones::pcmWaveFile(tone, channels, 11025, bits);
      WaveFile wave;
      ASSERT_EQ(parseWave(file, wave), 0);
      EXPECT_EQ(wave.formatTag, wave_tag::pcm);
      EXPECT_EQ(wave.channels, channels);
      EXPECT_EQ(wave.sampleRate, 11025u);
      // The block align is the bytes of one frame: for example, 2 channels × 16 bits / 8 = 4.
      EXPECT_EQ(wave.blockAlign, channels * bits / 8);
      EXPECT_EQ(wave.averageBytesPerSecond, 11025u * wave.blockAlign);
      EXPECT_EQ(wave.bitsPerSample, bits);
      EXPECT_EQ(wave.formatChunk.data(), file.data() + 20);
      EXPECT_EQ(wave.formatChunk.size(), 16u);
      EXPECT_EQ(wave.data.data(), file.data() + 44);
      // The tone holds interleaved samples of all channels, so its byte count is samples × bits /
      // 8.
      EXPECT_EQ(wave.data.size(), tone.size() * bits / 8);
    }
  }
}

TEST(WaveFile, ChunksComeInAnyOrderWithOddSizesPadded) {
  const Bytes data = {1, 2, 3, 4, 5};
  // Designated initializers leave the other fields at their defaults (PCM tag, one channel, 8000
  // Hz), so this is a mono format with one byte per frame.
  const Format eightBit{.blockAlign = 1, .bits = 8};
  const Bytes file = riffFile({
      chunk("LIST", {'a', 'b', 'c'}),  // odd: one pad byte follows
      chunk("data", data),             // odd as well
      chunk("fact", {9, 9, 9, 9}), chunk("fmt ", formatBody(eightBit)),
      chunk("data", {7, 7}),                                  // the first data chunk wins
      chunk("fmt ", formatBody({.channels = 2, .rate = 1})),  // the first format too
  });
  WaveFile wave;
  ASSERT_EQ(parseWave(file, wave), 0);
  // The 12-byte RIFF header, then the LIST chunk of 8 + 3 + 1 pad bytes, then the data chunk's own
  // 8-byte header: the data starts at 32.
  EXPECT_EQ(wave.data.data(), file.data() + 12 + 12 + 8);
  EXPECT_EQ(Bytes(wave.data.begin(), wave.data.end()), data);
  // These come from the first format chunk; the later one, with 2 channels and rate 1, is ignored.
  EXPECT_EQ(wave.channels, 1);
  EXPECT_EQ(wave.sampleRate, 8000u);
  EXPECT_EQ(wave.bitsPerSample, 8);
}

TEST(WaveFile, TheWalkStaysInsideTheFormAndTheFile) {
  const Bytes format = chunk("fmt ", formatBody({}));
  const Bytes data = chunk("data", {1, 0, 2, 0});
  WaveFile wave;
  // A form that claims more than the file holds: what is there is walked.
  EXPECT_EQ(parseWave(riffFile({format, data}, "WAVE", 1'000'000), wave), 0);
  // Four bytes shows the walk reached the data chunk and stopped at the real end of the file, not
  // at the million bytes the form claims.
  EXPECT_EQ(wave.data.size(), 4u);
  // A form that ends before the data chunk: bytes after it are not the file's.
  const uint32_t endsAfterFormat = static_cast<uint32_t>(4 + format.size());
  EXPECT_EQ(parseWave(riffFile({format, data}, "WAVE", endsAfterFormat), wave),
            wave_error::noDataChunk);
  // A form too short for its own form type holds no chunks.
  EXPECT_EQ(parseWave(riffFile({format, data}, "WAVE", 1), wave), wave_error::noFormatChunk);
  // The largest sizes neither wrap nor read outside.
  EXPECT_EQ(
      parseWave(riffFile({format, chunk("data", {1, 2}, 0xFFFFFFFF)}, "WAVE", 0xFFFFFFFF), wave),
      wave_error::noDataChunk);
  // Starting at offset 12, this chunk's end is 12 + 8 + 0xFFFFFFF7 + 1 pad byte = 2^32 + 20, which
  // a 32-bit position would wrap to 20; the walk must instead find the chunk running past the file
  // and so never reach the format chunk.
  EXPECT_EQ(parseWave(riffFile({chunk("junk", {}, 0xFFFFFFF7), format, data}), wave),
            wave_error::noFormatChunk);
}

TEST(WaveFile, RefusedFilesGiveTheirCause) {
  const Bytes format = chunk("fmt ", formatBody({}));
  const Bytes data = chunk("data", {0, 0});
  const Bytes valid = riffFile({format, data});
  Bytes notRiff = valid;
  // The length and every other byte stay valid, so only the missing RIFF tag can cause the
  // refusal.
  notRiff[0] = 'X';
  struct Case {
    const char* name;
    Bytes file;
    int error;
  };
  // In the "format chunk past the end" case the header claims 40 bytes for a 16-byte body. In the
  // "data size past the end" case it claims 3 for 2. In both the chunk does not fit, so it counts
  // as absent.
  const Case cases[] = {
      {"empty", {}, wave_error::emptyFile},
      {"shorter than the RIFF header", Bytes(valid.begin(), valid.begin() + 11),
       wave_error::truncatedHeader},
      {"not RIFF", notRiff, wave_error::noRiffChunk},
      {"not WAVE", riffFile({format, data}, "AVI "), wave_error::notWave},
      {"no format chunk", riffFile({data}), wave_error::noFormatChunk},
      {"format chunk past the end", riffFile({chunk("fmt ", formatBody({}), 40), data}),
       wave_error::noFormatChunk},
      {"format under 16 bytes", riffFile({chunk("fmt ", Bytes(14, 1)), data}),
       wave_error::badFormatChunk},
      {"no channels", riffFile({chunk("fmt ", formatBody({.channels = 0})), data}),
       wave_error::badFormatChunk},
      {"zero rate", riffFile({chunk("fmt ", formatBody({.rate = 0})), data}),
       wave_error::badFormatChunk},
      {"zero block align", riffFile({chunk("fmt ", formatBody({.blockAlign = 0})), data}),
       wave_error::badFormatChunk},
      {"no data chunk", riffFile({format}), wave_error::noDataChunk},
      {"data size past the end", riffFile({format, chunk("data", {0, 0}, 3)}),
       wave_error::noDataChunk},
      {"data past the end before the format", riffFile({chunk("data", {0, 0}, 100), format}),
       wave_error::noDataChunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFile wave;
    // A value no case would write, so any field a refused parse touched would show.
    wave.channels = 77;
    EXPECT_EQ(parseWave(c.file, wave), c.error);
    EXPECT_EQ(wave.channels, 77) << "a refused file leaves the record as it was";
  }
}

// ------------------------------------------------------------ G.711

TEST(WaveFile, G711ExpandsToTheStandardValues) {
  // Each code is one 8-bit mono frame and widens to one 16-bit sample, so the same eleven codes
  // give eleven samples under each law.
  const Bytes codes = {0x00, 0x0F, 0x7F, 0x80, 0xFF, 0xF0, 0x01, 0xD5, 0x55, 0xAA, 0x2A};
  const std::vector<int16_t> muLaw = {-32124, -16764, 0,    32124, 0,    120,
                                      -31100, 716,    -716, 5372,  -5372};
  const std::vector<int16_t> aLaw = {-5504, -6784, -848, 5504,  848,   688,
                                     -5248, 8,     -8,   32256, -32256};
  for (const auto& [tag, expected] :
       {std::pair{wave_tag::muLaw, muLaw}, std::pair{wave_tag::aLaw, aLaw}}) {
    SCOPED_TRACE(tag);
    PcmFormat format;
    const auto samples = convertedSamples(
        waveFile({.tag = tag, .rate = 8000, .blockAlign = 1, .bits = 8}, codes), &format);
    EXPECT_EQ(samples, expected);
    // The result keeps the file's channels and rate; only the sample width becomes 16 bits.
    EXPECT_EQ(format, (PcmFormat{1, 8000, 16}));
  }
}

TEST(WaveFile, G711StereoKeepsWholeFrames) {
  PcmFormat format;
  // Five bytes at a block align of 2 hold two whole frames; the fifth byte starts a frame it
  // cannot finish and is dropped, giving four samples.
  const auto samples = convertedSamples(
      waveFile({.tag = wave_tag::muLaw, .channels = 2, .rate = 22050, .blockAlign = 2, .bits = 8},
               {0xFF, 0x80, 0x00, 0xFF, 0x80}),
      &format);
  EXPECT_EQ(samples, (std::vector<int16_t>{0, 32124, -32124, 0}));
  EXPECT_EQ(format, (PcmFormat{2, 22050, 16}));
}

// ------------------------------------------------------------ IMA ADPCM

constexpr std::array<int, 89> stepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Added to the step index after each nibble, chosen by its three magnitude bits: 0 to 3 step down
// by one, 4 to 7 step up by 2, 4, 6 or 8.
constexpr std::array<int, 8> indexSteps = {-1, -1, -1, -1, 2, 4, 6, 8};

// The textbook IMA encoder of one channel: it tracks the decoder's predictor,
// so `predictor` after each nibble is the sample a decoder must produce.
struct ImaEncoder {
  int predictor = 0;
  // Indexes the 89-entry step table, so it stays in 0..88.
  int index = 0;

  // A negative difference sets the sign bit 8; each magnitude bit is set when the remaining
  // difference reaches step, step/2 and then step/4, and delta starts at step/8. Example at index
  // 0 (step 7) from predictor 0 with sample 12: bits 4, 2 and 1 all set, delta = 0 + 7 + 3 + 1 =
  // 11, nibble 7, predictor 11, index 8.
  int encode(int sample) {
    int step = stepTable[index];
    int difference = sample - predictor;
    int nibble = 0;
    if (difference < 0) {
      nibble = 8;
      difference = -difference;
    }
    int delta = step >> 3;
    for (int bit = 4; bit; bit >>= 1, step >>= 1) {
      if (difference >= step) {
        nibble |= bit;
        difference -= step;
        delta += step;
      }
    }
    // The predictor is held to the 16-bit range.
    predictor = std::clamp(predictor + ((nibble & 8) ? -delta : delta), -32768, 32767);
    index = std::clamp(index + indexSteps[nibble & 7], 0, 88);
    return nibble;
  }
};

struct ImaFile {
  Bytes file;
  // Includes the silent frames that fill out the last block, matching what a decoder gives for
  // whole blocks.
  std::vector<int16_t> predicted;  // interleaved, whole blocks
  size_t samplesPerBlock = 0;
  // Used to cut or patch the data and its chunk header at known offsets.
  size_t dataStart = 0;  // offset of the data in the file
};

// Encodes interleaved samples in the WAVE layout: per block a 4-byte header per
// channel, then 4-byte groups of 8 nibbles, channels alternating. A block holds
// `samplesPerBlock` frames (the rest of its bytes zero); the last block is
// filled up with silence. `declare` writes the count in the format's extra field.
ImaFile encodeIma(const std::vector<int16_t>& samples, int channels, size_t blockAlign,
                  size_t samplesPerBlock, bool declare) {
  ImaFile result;
  result.samplesPerBlock = samplesPerBlock;
  // A trailing partial frame is not encoded.
  const size_t frames = samples.size() / channels;
  // One encoder per channel. Its step index carries from block to block through each header, while
  // its predictor restarts at the block's first sample.
  std::vector<ImaEncoder> encoders(channels);
  Bytes data;
  for (size_t blockStart = 0; blockStart < frames; blockStart += samplesPerBlock) {
    // Frames past the input read as 0, which fills the last block with silence.
    auto input = [&](size_t frame, int c) {
      const size_t at = blockStart + frame;
      return at < frames ? samples[at * channels + c] : 0;
    };
    Bytes block(blockAlign, 0);
    std::vector<std::vector<int16_t>> decoded(channels);
    for (int c = 0; c < channels; ++c) {
      ImaEncoder& encoder = encoders[c];
      // The header holds the first sample little-endian, then the step index; its fourth byte
      // stays zero. That first sample is itself the block's first decoded frame.
      encoder.predictor = input(0, c);
      block[4 * c] = static_cast<uint8_t>(encoder.predictor);
      block[4 * c + 1] = static_cast<uint8_t>(encoder.predictor >> 8);
      block[4 * c + 2] = static_cast<uint8_t>(encoder.index);
      decoded[c].push_back(static_cast<int16_t>(encoder.predictor));
      // A block of N frames therefore holds the header sample plus N − 1 nibbles.
      for (size_t i = 0; i + 1 < samplesPerBlock; ++i) {
        const int nibble = encoder.encode(input(i + 1, c));
        // Nibble i of channel c falls after all channel headers (4 × channels bytes), in group row
        // i / 8 (4 bytes per channel per row), in the channel's 4 bytes at 4 × c, byte (i % 8) /
        // 2. For example, stereo nibble 9 of the right channel lands at 8 + 8 + 4 + 0 = 20. Even
        // nibbles take the low half of the byte, odd ones the high half.
        const size_t at = 4 * channels + i / 8 * 4 * channels + 4 * c + i % 8 / 2;
        block[at] |= static_cast<uint8_t>(i % 2 ? nibble << 4 : nibble);
        decoded[c].push_back(static_cast<int16_t>(encoder.predictor));
      }
    }
    // Frames interleave channel by channel, the layout the conversion gives.
    for (size_t frame = 0; frame < samplesPerBlock; ++frame) {
      for (int c = 0; c < channels; ++c) result.predicted.push_back(decoded[c][frame]);
    }
    data.insert(data.end(), block.begin(), block.end());
  }
  Format format{.tag = wave_tag::imaAdpcm,
                .channels = static_cast<uint16_t>(channels),
                .rate = 22050,
                .blockAlign = static_cast<uint16_t>(blockAlign),
                .bits = 4};
  // In the standard layout, a 16-bit extension size of 2 followed by the 16-bit samples-per-block
  // count.
  if (declare) {
    format.extra = {2, 0, static_cast<uint8_t>(samplesPerBlock),
                    static_cast<uint8_t>(samplesPerBlock >> 8)};
  }
  result.file = waveFile(format, data);
  // The data chunk comes last, and with the even block sizes used here it has no pad byte, so the
  // data starts this many bytes before the end.
  result.dataStart = result.file.size() - data.size();
  return result;
}

// Two different tones, so that swapped channels show.
std::vector<int16_t> testSignal(int channels, size_t frames) {
  // The tones differ in pitch and amplitude, so one channel can never pass for the other.
  const auto left = tones::sineTone(1, 22050, 440, frames / 22050.0, 0.8);
  const auto right = tones::sineTone(1, 22050, 1250, frames / 22050.0, 0.3);
  std::vector<int16_t> samples;
  for (size_t i = 0; i < frames; ++i) {
    samples.push_back(left[i]);
    if (channels == 2) samples.push_back(right[i]);
  }
  return samples;
}

TEST(WaveFile, ImaAdpcmDecodesWhatTheEncoderPredicted) {
  struct Case {
    const char* name;
    int channels;
    size_t blockAlign;
    size_t samplesPerBlock;
    bool declared;
  };
  // When the count is not declared it follows from the block align. Mono 256: 4 header bytes, then
  // 252 bytes of 504 nibbles, plus the header sample = 505. Stereo 72: 8 header bytes, then 32
  // bytes per channel = 64 nibbles + 1 = 65.
  const Case cases[] = {
      {"mono, declared", 1, 256, 505, true},
      {"mono, from the block align", 1, 256, 505, false},
      {"mono, fewer than the block holds", 1, 256, 300, true},
      {"stereo, declared", 2, 512, 505, true},
      {"stereo, from the block align", 2, 72, 65, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto signal = testSignal(c.channels, 3000);
    const ImaFile ima = encodeIma(signal, c.channels, c.blockAlign, c.samplesPerBlock, c.declared);
    PcmFormat format;
    const auto samples = convertedSamples(ima.file, &format);
    EXPECT_EQ(format, (PcmFormat{static_cast<uint16_t>(c.channels), 22050, 16}));
    // The conversion gives whole blocks, padding included: for example, 3000 frames at 505 per
    // block make 6 blocks, or 3030 frames, just as the encoder predicted.
    ASSERT_EQ(samples.size(), ima.predicted.size());
    EXPECT_EQ(samples, ima.predicted);
    // And the prediction follows the signal once the step has grown to it,
    // so the layout is a real one.
    double error = 0;
    // The first 32 frames are skipped because the step starts at 7 and needs several nibbles to
    // grow to the signal's size; the offset counts interleaved samples.
    for (size_t i = 32 * c.channels; i < signal.size(); ++i) {
      error = std::max(error, std::abs(1.0 * samples[i] - signal[i]));
    }
    EXPECT_LT(error, 2000);
  }
}

TEST(WaveFile, ImaAdpcmNibblesAndChannelGroupsByHand) {
  // Mono: the header sample, then the low nibble before the high one.
  EXPECT_EQ(convertedSamples(waveFile({.tag = wave_tag::imaAdpcm, .blockAlign = 5, .bits = 4},
                                      {0, 0, 0, 0, 0x71})),
            (std::vector<int16_t>{0, 1, 12}));
  // Stereo: the left channel's four bytes, then the right channel's. Nibble 0
  // at the smallest step leaves a channel where it is; nibble 1 adds 1.
  const auto stereo = convertedSamples(
      waveFile({.tag = wave_tag::imaAdpcm, .channels = 2, .blockAlign = 16, .bits = 4},
               {100, 0, 0, 0, 0x9C, 0xFF, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}));
  // 16 bytes are 8 header bytes plus one group row, so 8 nibbles per channel plus the header
  // sample make 9 frames. The right header 0xFF9C is −100, and its single nibble 1 moves it to
  // −99.
  std::vector<int16_t> expected;
  for (int frame = 0; frame < 9; ++frame) {
    expected.push_back(100);
    expected.push_back(frame == 0 ? -100 : -99);
  }
  EXPECT_EQ(stereo, expected);
}

TEST(WaveFile, ImaAdpcmShortOrDamagedDataDecodesAsFarAsItGoes) {
  // 1200 frames at 505 per block fill three blocks of 512 bytes, so each case cuts inside the
  // third block.
  const ImaFile stereo = encodeIma(testSignal(2, 1200), 2, 512, 505, true);
  const size_t blockAlign = 512, spb = stereo.samplesPerBlock;
  struct Case {
    const char* name;
    size_t dataBytes;
    size_t frames;
  };
  // Decoding stops wherever any channel runs out. A cut stereo header (8 bytes) adds nothing, and
  // whole headers add their one frame. A full row adds 8 frames. A left group with one right byte
  // adds the 2 frames that byte's two nibbles finish, and a left group alone adds none.
  const Case cases[] = {
      {"cut inside a header", 2 * blockAlign + 7, 2 * spb},
      {"headers only", 2 * blockAlign + 8, 2 * spb + 1},
      {"a group row and one byte of the right group", 2 * blockAlign + 8 + 8 + 5, 2 * spb + 11},
      {"the left group only", 2 * blockAlign + 8 + 8 + 4, 2 * spb + 9},
      {"one byte", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(stereo.file.begin(), stereo.file.begin() + stereo.dataStart + c.dataBytes);
    // Patches the low two bytes of the data chunk's size field so it matches the cut; these sizes
    // fit in 16 bits, and the upper two bytes of the old size are already zero.
    file[stereo.dataStart - 4] = static_cast<uint8_t>(c.dataBytes);
    file[stereo.dataStart - 3] = static_cast<uint8_t>(c.dataBytes >> 8);
    file[4] = file[5] = file[6] = file[7] = 0xFF;  // the form runs to the end of the file
    WaveFile wave;
    ASSERT_EQ(parseWave(file, wave), 0);
    Bytes pcm;
    PcmFormat format;
    // A single byte holds no whole block header, so there is nothing to decode and the conversion
    // fails.
    if (c.frames == 0) {
      EXPECT_EQ(convertToPcm(wave, pcm, format), wave_error::conversionFailed);
      continue;
    }
    ASSERT_EQ(convertToPcm(wave, pcm, format), 0);
    const auto samples = samplesOf(pcm);
    ASSERT_EQ(samples.size(), c.frames * 2);
    // Whatever is decoded must be a prefix of the encoder's own prediction.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), stereo.predicted.begin()));
  }

  // A step index beyond the table marks a damaged block: the data ends before it.
  Bytes damaged = stereo.file;
  // Byte 2 of a block is its step index. 89 is one past the table's last index and marks the
  // second block as damaged, so only the first block's frames come out.
  damaged[stereo.dataStart + blockAlign + 2] = 89;
  EXPECT_EQ(convertedSamples(damaged).size(), spb * 2);
  // With the first block damaged too, no frame comes out and the conversion fails as a whole.
  damaged[stereo.dataStart + 2] = 200;
  WaveFile wave;
  ASSERT_EQ(parseWave(damaged, wave), 0);
  Bytes pcm;
  PcmFormat format;
  EXPECT_EQ(convertToPcm(wave, pcm, format), wave_error::conversionFailed);
}

// ------------------------------------------------------------ other formats and refusals

TEST(WaveFile, ExtensiblePcmIsCopiedWithEightBitsWidened) {
  auto extensible = [](uint16_t channels, uint16_t bits, uint8_t subFormat) {
    // An extension size of 22, the valid bits, a channel mask of 3, and then a sixteen-byte
    // sub-format whose first byte the caller picks; the rest of that field is fixed.
    Bytes extra = {22, 0, static_cast<uint8_t>(bits), 0, 3, 0, 0, 0, subFormat, 0};
    extra.insert(extra.end(), {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    return Format{.tag = wave_tag::extensible,
                  .channels = channels,
                  .rate = 48000,
                  .blockAlign = static_cast<uint16_t>(channels * bits / 8),
                  .bits = bits,
                  .extra = extra};
  };
  // A block align of 4 holds two frames in the first eight bytes, read little-endian as 1, 32767,
  // −32768 and −2; the ninth byte is an unfinished frame and is dropped.
  const Bytes sixteen = {0x01, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0xFE, 0xFF, 0x99};
  PcmFormat format;
  EXPECT_EQ(convertedSamples(waveFile(extensible(2, 16, 1), sixteen), &format),
            (std::vector<int16_t>{1, 32767, -32768, -2}));
  EXPECT_EQ(format, (PcmFormat{2, 48000, 16}));
  // Unsigned bytes are centred on 128 and shifted up by 8 bits: 0 gives −32768, 128 gives 0, and
  // 255 gives 127 × 256 = 32512.
  EXPECT_EQ(convertedSamples(waveFile(extensible(1, 8, 1), {0, 128, 255})),
            (std::vector<int16_t>{-32768, 0, 32512}));

  // Floating point in the extension has no decoder.
  const Bytes floats = waveFile(extensible(1, 32, 3), Bytes(8, 0));
  WaveFile wave;
  ASSERT_EQ(parseWave(floats, wave), 0);
  Bytes pcm;
  EXPECT_EQ(convertToPcm(wave, pcm, format), wave_error::noDecoder);
}

TEST(WaveFile, ConversionRefusesWhatItCannotDecode) {
  const Bytes someData(64, 0x11);
  // 257 pairs, all there: one more than a header's byte can name.
  Bytes tooManyPairs = {0x08, 0x04, 4, 0, 0x01, 0x01};
  // An extension size of 0x0408 = 1032 covers the samples-per-block field (2 bytes), the pair
  // count 0x0101 = 257 (2 bytes) and 257 × 4 bytes of pairs.
  tooManyPairs.resize(2 + 4 + 257 * 4);
  struct Case {
    const char* name;
    Format format;
    Bytes data;
    int error;
  };
  // For Microsoft ADPCM, a channel header is 7 bytes and yields 2 samples. A mono block of 8 bytes
  // thus holds 2 + 2 = 4 samples, so declaring 1 or 5 is refused and 4 is accepted. A mono IMA
  // block of 8 bytes holds 1 + 8 = 9 samples, so 10 is too many.
  const Case cases[] = {
      {"Windows Media Audio", {.tag = 0x161, .blockAlign = 256}, someData, wave_error::noDecoder},
      {"extensible without its extension",
       {.tag = wave_tag::extensible},
       someData,
       wave_error::noDecoder},
      {"ADPCM of 3 bits",
       {.tag = wave_tag::imaAdpcm, .blockAlign = 256, .bits = 3},
       someData,
       wave_error::badCodedFormat},
      {"ADPCM block smaller than its headers",
       {.tag = wave_tag::imaAdpcm, .channels = 2, .blockAlign = 6, .bits = 4},
       someData,
       wave_error::badCodedFormat},
      {"ADPCM declaring more samples than a block holds",
       {.tag = wave_tag::imaAdpcm, .blockAlign = 8, .bits = 4, .extra = {2, 0, 10, 0}},
       someData,
       wave_error::badCodedFormat},
      {"ADPCM declaring no samples",
       {.tag = wave_tag::imaAdpcm, .blockAlign = 8, .bits = 4, .extra = {2, 0, 0, 0}},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM of 3 bits",
       {.tag = wave_tag::msAdpcm, .blockAlign = 256, .bits = 3},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM block smaller than its headers",
       {.tag = wave_tag::msAdpcm, .channels = 2, .blockAlign = 13, .bits = 4},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM declaring fewer samples than the header gives",
       {.tag = wave_tag::msAdpcm, .blockAlign = 8, .bits = 4, .extra = {2, 0, 1, 0}},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM declaring more samples than a block holds",
       {.tag = wave_tag::msAdpcm, .blockAlign = 8, .bits = 4, .extra = {2, 0, 5, 0}},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM with an empty coefficient table",
       {.tag = wave_tag::msAdpcm, .blockAlign = 8, .bits = 4, .extra = {4, 0, 4, 0, 0, 0}},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM coefficients past the extension",
       {.tag = wave_tag::msAdpcm,
        .blockAlign = 8,
        .bits = 4,
        .extra = {8, 0, 4, 0, 2, 0, 0, 1, 0, 0}},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM extension past the chunk",
       {.tag = wave_tag::msAdpcm, .blockAlign = 8, .bits = 4, .extra = {32, 0, 4, 0, 1, 0}},
       someData,
       wave_error::badCodedFormat},
      {"Microsoft ADPCM with more pairs than a header can name",
       {.tag = wave_tag::msAdpcm, .blockAlign = 8, .bits = 4, .extra = tooManyPairs},
       someData,
       wave_error::badCodedFormat},
      {"GSM in stereo",
       {.tag = wave_tag::gsm610, .channels = 2, .blockAlign = 65, .bits = 0},
       someData,
       wave_error::badCodedFormat},
      {"GSM in blocks of 64 bytes",
       {.tag = wave_tag::gsm610, .blockAlign = 64, .bits = 0},
       someData,
       wave_error::badCodedFormat},
      {"MPEG Layer-3 without a frame",
       {.tag = wave_tag::mpegLayer3, .blockAlign = 1, .bits = 0},
       someData,
       wave_error::conversionFailed},
      {"three channels",
       {.tag = wave_tag::muLaw, .channels = 3, .blockAlign = 3, .bits = 8},
       someData,
       wave_error::badCodedFormat},
      {"16-bit A-law",
       {.tag = wave_tag::aLaw, .blockAlign = 2, .bits = 16},
       someData,
       wave_error::badCodedFormat},
      {"less than a frame",
       {.tag = wave_tag::muLaw, .channels = 2, .blockAlign = 2, .bits = 8},
       {0x10},
       wave_error::conversionFailed},
      {"ADPCM shorter than a header",
       {.tag = wave_tag::imaAdpcm, .blockAlign = 256, .bits = 4},
       {1, 2, 3},
       wave_error::conversionFailed},
      {"Microsoft ADPCM shorter than a header",
       {.tag = wave_tag::msAdpcm, .channels = 2, .blockAlign = 256, .bits = 4},
       Bytes(13, 0),
       wave_error::conversionFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = waveFile(c.format, c.data);
    WaveFile wave;
    ASSERT_EQ(parseWave(file, wave), 0);
    // The outputs start filled, to show that a refused conversion leaves both untouched.
    Bytes pcm = {42};
    PcmFormat format{2, 1, 8};
    EXPECT_EQ(convertToPcm(wave, pcm, format), c.error);
    EXPECT_EQ(pcm, Bytes{42});
    EXPECT_EQ(format, (PcmFormat{2, 1, 8}));
    // The plan refuses alike, but for data that only decoding finds empty.
    uint64_t bytes = 0;
    // Failures that only appear once decoding finds no whole frame are invisible to the plan,
    // which answers 0 for them.
    EXPECT_EQ(planPcmConversion(wave, format, bytes),
              c.error == wave_error::conversionFailed ? 0 : c.error);
  }
}

TEST(WaveFile, TheConversionPlanSizesFromTheDataWhateverTheHeaderClaims) {
  // One IMA block of 8 bytes holds 9 frames; 4 more bytes are a header: 1 frame.
  const Bytes imaData = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Format format;
    Bytes data;
    uint64_t bytes;
  };
  // Sizes come from the data alone: an extreme rate cannot enlarge them. Mu-law stereo has 11
  // bytes, giving 5 frames × 2 channels × 2 bytes = 20. A-law has 5 frames = 10 bytes. IMA has 9 +
  // 1 frames = 20 bytes. GSM has two whole 65-byte blocks at 320 samples each, and its 64-byte
  // remainder adds nothing.
  const Case cases[] = {
      {"mu-law stereo at 4 GHz",
       {.tag = wave_tag::muLaw, .channels = 2, .rate = 4000000000u, .blockAlign = 2, .bits = 8},
       Bytes(11, 0x7F),
       20},
      {"A-law at the largest rate",
       {.tag = wave_tag::aLaw, .rate = 0xFFFFFFFF, .blockAlign = 1, .bits = 8},
       Bytes(5, 0x55),
       10},
      {"IMA ADPCM at the largest rate",
       {.tag = wave_tag::imaAdpcm, .rate = 0xFFFFFFFF, .blockAlign = 8, .bits = 4},
       imaData,
       20},
      // A 7-byte header and 3 bytes of nibbles: 2 + 6 frames; 7 more bytes: 2.
      {"Microsoft ADPCM at the largest rate",
       {.tag = wave_tag::msAdpcm, .rate = 0xFFFFFFFF, .blockAlign = 10, .bits = 4},
       Bytes(17, 0),
       20},
      {"GSM at the largest rate",
       {.tag = wave_tag::gsm610, .rate = 0xFFFFFFFF, .blockAlign = 65, .bits = 0},
       Bytes(2 * 65 + 64, 0x5A),
       2 * 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFile wave;
    const Bytes file = waveFile(c.format, c.data);  // the record points into it
    ASSERT_EQ(parseWave(file, wave), 0);
    PcmFormat planned;
    uint64_t bytes = 0;
    ASSERT_EQ(planPcmConversion(wave, planned, bytes), 0);
    EXPECT_EQ(bytes, c.bytes);
    // The plan promises the file's own channels and rate at 16 bits, which the conversion then has
    // to deliver.
    EXPECT_EQ(planned, (PcmFormat{c.format.channels, c.format.rate, 16}));
    Bytes pcm;
    PcmFormat format;
    ASSERT_EQ(convertToPcm(wave, pcm, format), 0);
    EXPECT_EQ(pcm.size(), bytes);
    EXPECT_EQ(format, planned);
  }
}

}  // namespace
}  // namespace quillo::audio

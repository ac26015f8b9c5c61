#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace quillo::audio {
namespace {

constexpr uint32_t outputRate = 8000;
constexpr PcmFormat stereo16{2, outputRate, 16};
constexpr PcmFormat mono16{1, outputRate, 16};
constexpr PcmFormat mono8{1, outputRate, 8};

// Writes 16-bit samples (little-endian) from the start of the buffer.
void write16(SoundBuffer& buffer, const std::vector<int16_t>& samples) {
  const LockedRegion region = buffer.lock(0, static_cast<uint32_t>(2 * samples.size()));
  ASSERT_EQ(region.first.size(), 2 * samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    region.first[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
    region.first[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  buffer.unlock(region);
}

// A playing buffer whose frames are the given samples.
std::unique_ptr<SoundBuffer> playing16(Mixer& mixer, const PcmFormat& format,
                                       const std::vector<int16_t>& samples) {
  auto buffer = mixer.createBuffer(format, static_cast<uint32_t>(2 * samples.size()));
  write16(*buffer, samples);
  buffer->play();
  return buffer;
}

// `frames` frames of the mix, in an output that starts out as noise.
std::vector<int16_t> mixFrames(Mixer& mixer, size_t frames) {
  std::vector<int16_t> stereo(2 * frames, 0x5A5A);
  mixer.mix(stereo);
  return stereo;
}

std::vector<int16_t> side(const std::vector<int16_t>& stereo, size_t which) {
  std::vector<int16_t> samples;
  for (size_t i = which; i < stereo.size(); i += 2) samples.push_back(stereo[i]);
  return samples;
}
std::vector<int16_t> left(const std::vector<int16_t>& stereo) { return side(stereo, 0); }
std::vector<int16_t> right(const std::vector<int16_t>& stereo) { return side(stereo, 1); }

TEST(Mixer, IsSilentWhenNothingPlays) {
  Mixer mixer(outputRate);
  EXPECT_EQ(mixFrames(mixer, 300), std::vector<int16_t>(600, 0));

  // A buffer with sound in it that has not been started, and one that has stopped.
  auto waiting = mixer.createBuffer(mono16, 8);
  write16(*waiting, {1000, 2000, 3000, 4000});
  auto stopped = playing16(mixer, mono16, {1000, 2000});
  stopped->stop();
  EXPECT_EQ(mixFrames(mixer, 300), std::vector<int16_t>(600, 0));

  // The half frame of an odd-sized output is silenced too.
  std::vector<int16_t> odd(5, 0x5A5A);
  mixer.mix(odd);
  EXPECT_EQ(odd, std::vector<int16_t>(5, 0));
}

TEST(Mixer, PlaysSixteenBitStereoExactlyAndLoops) {
  Mixer mixer(outputRate);
  // More frames than the mixer takes in one go, so that its pieces meet inside the buffer.
  constexpr size_t frames = 300;
  std::vector<int16_t> samples;
  for (size_t i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(i * 211 - 32768));
    samples.push_back(static_cast<int16_t>(32767 - i * 97));
  }
  samples[0] = -32768;
  samples[3] = 32767;
  auto buffer = playing16(mixer, stereo16, samples);

  const std::vector<int16_t> mixed = mixFrames(mixer, 700);
  for (size_t i = 0; i < mixed.size(); ++i) {
    ASSERT_EQ(mixed[i], samples[i % samples.size()]) << "sample " << i;
  }
  EXPECT_EQ(buffer->playCursor(), (700 % frames) * 4);
}

TEST(Mixer, DropsABufferThatHasGone) {
  Mixer mixer(outputRate);
  auto kept = playing16(mixer, mono16, {100});
  auto gone = playing16(mixer, mono16, {2000});
  gone.reset();
  EXPECT_EQ(mixFrames(mixer, 2), (std::vector<int16_t>{100, 100, 100, 100}));
}

TEST(Mixer, CursorsMoveByWholeFramesAndStopFreezesThem) {
  Mixer mixer(outputRate);
  auto buffer = playing16(mixer, stereo16, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7});
  EXPECT_TRUE(buffer->playing());
  mixFrames(mixer, 3);
  EXPECT_EQ(buffer->playCursor(), 12u);
  EXPECT_EQ(buffer->writeCursor(), 12u);

  buffer->stop();
  EXPECT_FALSE(buffer->playing());
  EXPECT_EQ(mixFrames(mixer, 5), std::vector<int16_t>(10, 0));
  EXPECT_EQ(buffer->playCursor(), 12u);

  // Playing again goes on from the frame where it stopped.
  buffer->play();
  EXPECT_EQ(mixFrames(mixer, 2), (std::vector<int16_t>{3, 3, 4, 4}));
  EXPECT_EQ(buffer->playCursor(), 20u);

  // Between frames (a third of the output rate), the cursor stays on the frame before.
  buffer->setFrequency(outputRate / 3);
  mixFrames(mixer, 4);
  EXPECT_EQ(buffer->playCursor(), 24u);
  EXPECT_EQ(buffer->writeCursor(), 24u);
}

TEST(Mixer, CentresEightBitMonoOnBothSides) {
  Mixer mixer(outputRate);
  auto buffer = mixer.createBuffer(mono8, 4);
  const LockedRegion region = buffer->lock(0, 4);
  const uint8_t samples[] = {128, 255, 0, 192};
  std::copy(std::begin(samples), std::end(samples), region.first.begin());
  buffer->unlock(region);
  buffer->play();

  const std::vector<int16_t> mixed = mixFrames(mixer, 4);
  const std::vector<int16_t> expected{0, 127 * 256, -32768, 64 * 256};
  EXPECT_EQ(left(mixed), expected);
  EXPECT_EQ(right(mixed), expected);
  EXPECT_EQ(buffer->playCursor(), 0u);
}

TEST(Mixer, PlaysAtItsFrequency) {
  Mixer mixer(outputRate);
  const std::vector<int16_t> samples{0, 1000, 3000, -1000};

  // Twice the output rate: every other frame, and the cursor runs twice as fast.
  auto fast = playing16(mixer, mono16, samples);
  fast->setFrequency(2 * outputRate);
  EXPECT_EQ(fast->frequency(), 2 * outputRate);
  EXPECT_EQ(left(mixFrames(mixer, 3)), (std::vector<int16_t>{0, 3000, 0}));
  EXPECT_EQ(fast->playCursor(), 4u);
  fast.reset();

  // A format at half the output rate plays at its own rate: halfway points
  // between frames, the last one leading back to the first.
  auto slow = playing16(mixer, {1, outputRate / 2, 16}, samples);
  EXPECT_EQ(slow->frequency(), outputRate / 2);
  EXPECT_EQ(left(mixFrames(mixer, 10)),
            (std::vector<int16_t>{0, 500, 1000, 2000, 3000, 1000, -1000, -500, 0, 500}));
  EXPECT_EQ(slow->playCursor(), 2u);

  // 0 goes back to the format's rate; others are held to the rates a format may have.
  slow->setFrequency(50);
  EXPECT_EQ(slow->frequency(), 100u);
  slow->setFrequency(1'000'000);
  EXPECT_EQ(slow->frequency(), 200'000u);
  slow->setFrequency(0);
  EXPECT_EQ(slow->frequency(), outputRate / 2);
}

struct GainCase {
  int32_t volume;
  int32_t pan;
  int32_t left;  // of a full-volume 20000 on both sides
  int32_t right;
};

TEST(Mixer, AppliesVolumeAndPan) {
  const GainCase cases[] = {
      {fullVolume, 0, 20000, 20000},    {silentVolume, 0, 0, 0},
      {-602, 0, 10000, 10000},  // -6.02 dB halves the amplitude
      {-2000, 0, 2000, 2000},           {fullVolume, panLeft, 20000, 0},
      {fullVolume, panRight, 0, 20000}, {fullVolume, -602, 20000, 10000},
      {-602, 602, 5000, 10000},         {-9999, 0, 0, 0},  // well under one step of the output
      {fullVolume, -9999, 20000, 0},
  };
  for (const GainCase& c : cases) {
    Mixer mixer(outputRate);
    auto buffer = playing16(mixer, stereo16, {20000, 20000});
    buffer->setVolume(c.volume);
    buffer->setPan(c.pan);
    const std::vector<int16_t> mixed = mixFrames(mixer, 1);
    EXPECT_NEAR(mixed[0], c.left, 3) << "volume " << c.volume << ", pan " << c.pan;
    EXPECT_NEAR(mixed[1], c.right, 3) << "volume " << c.volume << ", pan " << c.pan;
    // Silence is exact.
    if (c.left == 0) {
      EXPECT_EQ(mixed[0], 0);
    }
    if (c.right == 0) {
      EXPECT_EQ(mixed[1], 0);
    }
  }
}

TEST(Mixer, HoldsVolumeAndPanToTheirRanges) {
  Mixer mixer(outputRate);
  auto buffer = playing16(mixer, mono16, {20000});
  buffer->setVolume(500);
  buffer->setPan(-20000);
  EXPECT_EQ(buffer->volume(), fullVolume);
  EXPECT_EQ(buffer->pan(), panLeft);
  EXPECT_EQ(mixFrames(mixer, 1), (std::vector<int16_t>{20000, 0}));

  buffer->setVolume(-20000);
  buffer->setPan(20000);
  EXPECT_EQ(buffer->volume(), silentVolume);
  EXPECT_EQ(buffer->pan(), panRight);
  EXPECT_EQ(mixFrames(mixer, 1), (std::vector<int16_t>{0, 0}));
}

TEST(Mixer, AddsBuffersAndClipsTheSum) {
  struct Case {
    std::vector<int16_t> first;
    std::vector<int16_t> second;
    std::vector<int16_t> mixed;
  };
  const Case cases[] = {
      {{1000, -3000}, {2000, 500}, {3000, -2500}},
      {{30000, -30000}, {30000, -30000}, {32767, -32768}},
      {{32767, -32768}, {-32768, 32767}, {-1, -1}},
  };
  for (const Case& c : cases) {
    Mixer mixer(outputRate);
    auto first = playing16(mixer, stereo16, c.first);
    auto second = playing16(mixer, stereo16, c.second);
    EXPECT_EQ(mixFrames(mixer, 1), c.mixed) << c.first[0] << " + " << c.second[0];
  }
}

TEST(SoundBuffer, LocksAcrossTheEnd) {
  struct Case {
    uint32_t offset;
    uint32_t bytes;
    size_t firstAt;
    size_t firstSize;
    size_t secondSize;
  };
  // Ten frames of four bytes.
  const Case cases[] = {
      {0, 40, 0, 40, 0},   {8, 12, 8, 12, 0},   {32, 16, 32, 8, 8},
      {36, 40, 36, 4, 36}, {0, 1000, 0, 40, 0}, {73, 4, 32, 4, 0},  // offset wraps, whole frames
      {34, 20, 32, 8, 12},
  };
  Mixer mixer(outputRate);
  auto buffer = mixer.createBuffer(stereo16, 40);
  const uint8_t* start = buffer->lock(0, 40).first.data();
  for (const Case& c : cases) {
    const LockedRegion region = buffer->lock(c.offset, c.bytes);
    EXPECT_EQ(region.first.data() - start, static_cast<ptrdiff_t>(c.firstAt)) << c.offset;
    EXPECT_EQ(region.first.size(), c.firstSize) << c.offset;
    EXPECT_EQ(region.second.size(), c.secondSize) << c.offset;
    if (!region.second.empty()) {
      EXPECT_EQ(region.second.data(), start) << c.offset;
    }
    buffer->unlock(region);
  }
}

TEST(SoundBuffer, WritesThroughLockAreReadAndPlayed) {
  Mixer mixer(outputRate);
  auto buffer = mixer.createBuffer(stereo16, 16);
  // The last frame and the first, in one lock that wraps.
  const LockedRegion region = buffer->lock(12, 8);
  const uint8_t last[] = {0x01, 0x02, 0x03, 0x04};
  const uint8_t first[] = {0x10, 0x00, 0xF0, 0xFF};
  std::copy(std::begin(last), std::end(last), region.first.begin());
  std::copy(std::begin(first), std::end(first), region.second.begin());
  buffer->unlock(region);

  std::array<uint8_t, 4> frame{};
  ASSERT_TRUE(buffer->readFrame(12, frame));
  EXPECT_EQ(frame, (std::array<uint8_t, 4>{0x01, 0x02, 0x03, 0x04}));
  ASSERT_TRUE(buffer->readFrame(2, frame));  // inside the first frame
  EXPECT_EQ(frame, (std::array<uint8_t, 4>{0x10, 0x00, 0xF0, 0xFF}));
  EXPECT_FALSE(buffer->readFrame(16, frame));
  EXPECT_FALSE(buffer->readFrame(0, std::span(frame).first(3)));

  buffer->play();
  EXPECT_EQ(mixFrames(mixer, 1), (std::vector<int16_t>{16, -16}));
}

struct RefusedCase {
  const char* what;
  PcmFormat format;
  uint32_t bytes;
  bool formatPlayable;  // refused for its size alone
};

TEST(Mixer, RefusesFormatsItCannotPlay) {
  const RefusedCase cases[] = {
      {"no channels", {0, 22050, 16}, 4096, false}, {"three channels", {3, 22050, 16}, 4096, false},
      {"no bits", {2, 22050, 0}, 4096, false},      {"12 bits", {2, 22050, 12}, 4096, false},
      {"24 bits", {2, 22050, 24}, 4096, false},     {"32 bits", {2, 22050, 32}, 4096, false},
      {"rate too low", {2, 99, 16}, 4096, false},   {"rate too high", {2, 200001, 16}, 4096, false},
      {"no bytes", {2, 22050, 16}, 0, true},        {"less than a frame", {2, 22050, 16}, 3, true},
  };
  Mixer mixer(outputRate);
  for (const RefusedCase& c : cases) {
    EXPECT_EQ(mixer.createBuffer(c.format, c.bytes), nullptr) << c.what;
    // What callers judge before sizing anything agrees with the mixer.
    EXPECT_EQ(mixable(c.format), c.formatPlayable) << c.what;
  }
}

TEST(PcmFormat, BytesPerSecondDoNotWrap) {
  EXPECT_EQ((PcmFormat{1, 4000000000u, 16}).bytesPerSecond(), 8000000000u);
  EXPECT_EQ((PcmFormat{0xFFFF, 0xFFFFFFFF, 0xFFFF}).bytesPerSecond(),
            uint64_t{0xFFFFFFFF} * (0xFFFFull * 0xFFFF / 8));
}

TEST(Mixer, MakesSilentStoppedBuffersOfWholeFrames) {
  struct Case {
    PcmFormat format;
    uint32_t bytes;
    uint32_t size;
    uint8_t silence;
  };
  const Case cases[] = {
      {{2, 100, 16}, 43, 40, 0},
      {{1, 200000, 16}, 2, 2, 0},
      {{1, 11025, 8}, 5, 5, 128},
      {{2, 44100, 8}, 7, 6, 128},
  };
  Mixer mixer(outputRate);
  for (const Case& c : cases) {
    EXPECT_TRUE(mixable(c.format)) << c.bytes;
    auto buffer = mixer.createBuffer(c.format, c.bytes);
    ASSERT_NE(buffer, nullptr) << c.bytes;
    EXPECT_EQ(buffer->format(), c.format);
    EXPECT_EQ(buffer->size(), c.size);
    EXPECT_FALSE(buffer->playing());
    EXPECT_EQ(buffer->playCursor(), 0u);
    EXPECT_EQ(buffer->volume(), fullVolume);
    EXPECT_EQ(buffer->pan(), 0);
    const LockedRegion all = buffer->lock(0, c.size);
    EXPECT_EQ(std::count(all.first.begin(), all.first.end(), c.silence),
              static_cast<ptrdiff_t>(c.size));
    // Silence plays as silence.
    buffer->play();
    EXPECT_EQ(mixFrames(mixer, 3), std::vector<int16_t>(6, 0));
  }
}

// Run under ThreadSanitizer: one thread mixes while another writes the half of
// the buffer the mixer is not reading and changes how it plays.
TEST(Mixer, MixesWhileAnotherThreadControlsTheBuffer) {
  Mixer mixer(outputRate);
  // 2000 mono frames. The mixer takes 200 × 4 output frames at no more than
  // the output rate, so it reads no further than frame 801, in the first half.
  constexpr uint32_t bytes = 4000;
  constexpr uint32_t secondHalf = bytes / 2;
  auto buffer = mixer.createBuffer(mono16, bytes);
  auto waiting = mixer.createBuffer(stereo16, bytes);
  buffer->play();
  std::atomic<bool> mixing{true};

  std::thread output([&] {
    std::vector<int16_t> stereo(8);
    for (int i = 0; i < 200; ++i) mixer.mix(stereo);
    mixing = false;
  });
  uint8_t value = 0;
  while (mixing) {
    ++value;
    const LockedRegion half = buffer->lock(secondHalf, bytes - secondHalf);
    std::fill(half.first.begin(), half.first.end(), value);
    buffer->unlock(half);
    const LockedRegion whole = waiting->lock(0, bytes);
    std::fill(whole.first.begin(), whole.first.end(), value);
    waiting->unlock(whole);
    buffer->setVolume(-value);
    buffer->setPan(value % 2 == 0 ? -value : value);
    buffer->setFrequency(value % 2 == 0 ? outputRate : outputRate / 2);
    EXPECT_LT(buffer->playCursor(), secondHalf);
    EXPECT_EQ(buffer->writeCursor() % 2, 0u);
    if (value % 3 == 0) buffer->stop();
    buffer->play();
  }
  output.join();
  EXPECT_LE(buffer->playCursor(), 800u * 2);
}

}  // namespace
}  // namespace quillo::audio

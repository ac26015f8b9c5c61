#include "audio/mixer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace quillo::audio {

namespace {

constexpr int32_t unityGain = 1 << 15;
constexpr uint64_t phaseOne = 1 << 16;  // one whole frame in the 16.16 position
// Output frames mixed at a time: their sums live on the stack, so mixing
// allocates nothing whatever the length asked for.
constexpr size_t chunkFrames = 256;

// The Q15 gain of an attenuation in hundredths of a decibel (at most 0). The
// least volume is exactly silent, not merely very quiet.
int32_t gainOf(int32_t hundredths) {
  if (hundredths <= silentVolume) return 0;
  return static_cast<int32_t>(std::lround(std::pow(10.0, hundredths / 2000.0) * unityGain));
}

struct StereoSample {
  int32_t left;
  int32_t right;
};

// The frame at `index` on the 16-bit scale; a mono sample feeds both sides.
template <uint16_t Channels, uint16_t Bits>
StereoSample frameAt(const uint8_t* data, uint64_t index) {
  const uint8_t* frame = data + index * (Channels * Bits / 8);
  auto sample = [frame](int channel) -> int32_t {
    if constexpr (Bits == 8) {
      return (int32_t{frame[channel]} - 128) * 256;
    } else {
      return static_cast<int16_t>(frame[2 * channel] | frame[2 * channel + 1] << 8);
    }
  };
  if constexpr (Channels == 1) {
    const int32_t both = sample(0);
    return {both, both};
  } else {
    return {sample(0), sample(1)};
  }
}

// `fraction` (1/65536) of the way from `from` to `to`.
int32_t between(int32_t from, int32_t to, uint64_t fraction) {
  return from + static_cast<int32_t>((int64_t{to - from} * static_cast<int64_t>(fraction)) >> 16);
}

// Where a buffer is: the frame under the cursor and the fraction of the way to
// the next one, in 1/65536.
struct Position {
  uint64_t frame;
  uint64_t phase;
};

struct Voice {
  const uint8_t* data;
  uint64_t frameCount;
  uint64_t step;  // source frames per output frame, 16.16
  int32_t leftGain;
  int32_t rightGain;
};

// Adds the voice from `at` into `sums` (stereo pairs), looping at the end of
// its data, and returns where it stopped.
template <uint16_t Channels, uint16_t Bits>
Position addFrames(const Voice& voice, Position at, std::span<int32_t> sums) {
  for (size_t i = 0; i < sums.size(); i += 2) {
    const uint64_t next = at.frame + 1 == voice.frameCount ? 0 : at.frame + 1;
    const StereoSample here = frameAt<Channels, Bits>(voice.data, at.frame);
    const StereoSample there = frameAt<Channels, Bits>(voice.data, next);
    // A sample times a gain stays within 2^30: no overflow before the shift.
    sums[i] += (between(here.left, there.left, at.phase) * voice.leftGain) >> 15;
    sums[i + 1] += (between(here.right, there.right, at.phase) * voice.rightGain) >> 15;
    at.phase += voice.step;
    at.frame += at.phase >> 16;
    at.phase &= phaseOne - 1;
    if (at.frame >= voice.frameCount) at.frame %= voice.frameCount;
  }
  return at;
}

using AddFrames = Position (*)(const Voice&, Position, std::span<int32_t>);

AddFrames addFramesFor(const PcmFormat& format) {
  if (format.channels == 1) return format.bitsPerSample == 8 ? addFrames<1, 8> : addFrames<1, 16>;
  return format.bitsPerSample == 8 ? addFrames<2, 8> : addFrames<2, 16>;
}

}  // namespace

SoundBuffer::SoundBuffer(Mixer& mixer, const PcmFormat& format, uint32_t bytes)
    : mixer_(mixer), format_(format), data_(bytes, format.bitsPerSample == 8 ? 128 : 0) {}

SoundBuffer::~SoundBuffer() {
  std::lock_guard lock(mixer_.mutex_);
  std::erase(mixer_.buffers_, this);
}

void SoundBuffer::play() {
  std::lock_guard lock(mixer_.mutex_);
  playing_ = true;
}

void SoundBuffer::stop() {
  std::lock_guard lock(mixer_.mutex_);
  playing_ = false;
}

bool SoundBuffer::playing() const {
  std::lock_guard lock(mixer_.mutex_);
  return playing_;
}

uint32_t SoundBuffer::playCursor() const {
  std::lock_guard lock(mixer_.mutex_);
  return cursor_;
}

// Nothing is queued between the mixer and the output: what the mixer has
// taken is heard, so the write cursor sits at the play cursor.
uint32_t SoundBuffer::writeCursor() const { return playCursor(); }

// The data itself is shared without the mutex: the caller writes only where
// the mixer is not reading, and the vector never moves.
LockedRegion SoundBuffer::lock(uint32_t offset, uint32_t bytes) {
  const uint32_t blockAlign = format_.blockAlign();
  offset %= size();
  offset -= offset % blockAlign;
  bytes = std::min(bytes, size());
  const uint32_t beforeEnd = std::min(bytes, size() - offset);
  const std::span<uint8_t> all(data_);
  return {all.subspan(offset, beforeEnd), all.first(bytes - beforeEnd)};
}

void SoundBuffer::unlock(const LockedRegion&) {}

bool SoundBuffer::readFrame(uint32_t offset, std::span<uint8_t> frame) const {
  const uint32_t blockAlign = format_.blockAlign();
  if (frame.size() < blockAlign || offset >= size()) return false;
  std::copy_n(data_.begin() + (offset - offset % blockAlign), blockAlign, frame.begin());
  return true;
}

void SoundBuffer::setVolume(int32_t hundredthsOfDecibel) {
  std::lock_guard lock(mixer_.mutex_);
  volume_ = std::clamp(hundredthsOfDecibel, silentVolume, fullVolume);
  updateGains();
}

void SoundBuffer::setPan(int32_t hundredthsOfDecibel) {
  std::lock_guard lock(mixer_.mutex_);
  pan_ = std::clamp(hundredthsOfDecibel, panLeft, panRight);
  updateGains();
}

void SoundBuffer::setFrequency(uint32_t samplesPerSecond) {
  std::lock_guard lock(mixer_.mutex_);
  frequency_ =
      samplesPerSecond == 0 ? 0 : std::clamp(samplesPerSecond, lowestMixedRate, highestMixedRate);
}

int32_t SoundBuffer::volume() const {
  std::lock_guard lock(mixer_.mutex_);
  return volume_;
}

int32_t SoundBuffer::pan() const {
  std::lock_guard lock(mixer_.mutex_);
  return pan_;
}

uint32_t SoundBuffer::frequency() const {
  std::lock_guard lock(mixer_.mutex_);
  return frequency_ == 0 ? format_.sampleRate : frequency_;
}

// Decibels add where gains multiply: the pan's attenuation of the far side
// joins the volume before the one conversion, so a side at or below the
// least volume is exactly silent.
void SoundBuffer::updateGains() {
  leftGain_ = gainOf(volume_ + std::min(0, -pan_));
  rightGain_ = gainOf(volume_ + std::min(0, pan_));
}

void SoundBuffer::addTo(std::span<int32_t> sums, uint32_t outputRate) {
  const uint32_t blockAlign = format_.blockAlign();
  const uint32_t rate = frequency_ == 0 ? format_.sampleRate : frequency_;
  const Voice voice{data_.data(), data_.size() / blockAlign, uint64_t{rate} * phaseOne / outputRate,
                    leftGain_, rightGain_};
  const Position end = addFramesFor(format_)(voice, {cursor_ / blockAlign, phase_}, sums);
  cursor_ = static_cast<uint32_t>(end.frame) * blockAlign;
  phase_ = static_cast<uint32_t>(end.phase);
}

Mixer::Mixer(uint32_t outputRate) : outputRate_(outputRate) { assert(outputRate > 0); }

Mixer::~Mixer() { assert(buffers_.empty() && "every sound buffer must go before its mixer"); }

std::unique_ptr<SoundBuffer> Mixer::createBuffer(const PcmFormat& format, uint32_t bytes) {
  if (!mixable(format) || bytes < format.blockAlign()) return nullptr;
  std::unique_ptr<SoundBuffer> buffer(
      new SoundBuffer(*this, format, bytes - bytes % format.blockAlign()));
  // Declared after the buffer, the lock is let go first if the list cannot
  // grow, so the buffer's destructor can take it.
  std::lock_guard lock(mutex_);
  buffers_.push_back(buffer.get());
  return buffer;
}

void Mixer::mix(std::span<int16_t> stereo) {
  std::lock_guard lock(mutex_);
  std::array<int32_t, 2 * chunkFrames> sums;
  const size_t frames = stereo.size() / 2;
  for (size_t done = 0; done < frames; done += chunkFrames) {
    const std::span<int32_t> chunk(sums.data(), 2 * std::min(chunkFrames, frames - done));
    std::ranges::fill(chunk, 0);
    for (SoundBuffer* buffer : buffers_) {
      if (buffer->playing_) buffer->addTo(chunk, outputRate_);
    }
    std::ranges::transform(
        chunk, stereo.begin() + static_cast<ptrdiff_t>(2 * done),
        [](int32_t sum) { return static_cast<int16_t>(std::clamp(sum, -32768, 32767)); });
  }
  if (stereo.size() % 2 != 0) stereo.back() = 0;
}

}  // namespace quillo::audio

// The engine's own sound card: looping PCM buffers that play with their own
// volume, pan and frequency, mixed into 16-bit stereo on demand.
//
// A SoundBuffer stands where a sound card's secondary buffer would: a fixed
// block of PCM that plays in a loop once started, with a play cursor that the
// output clock moves (the mixer advances it by the frames it takes) and a write
// cursor at the same place (everything before it has been taken). Callers
// write the part of the buffer that is not playing through lock/unlock.
//
// Threads: every SoundBuffer operation and Mixer::mix may run on different
// threads. Cursors, volume, pan, frequency and the playing flag are shared
// under the mixer's mutex; mix holds it only while it mixes, allocates nothing
// and plays silence for whatever it has nothing for.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "audio/pcm_format.h"

namespace quillo::audio {

class Mixer;

// Volume and pan are in hundredths of a decibel, as a sound card takes them.
constexpr int32_t silentVolume = -10000;  // the least volume: nothing is heard
constexpr int32_t fullVolume = 0;
constexpr int32_t panLeft = -10000;  // the right side silenced
constexpr int32_t panRight = 10000;  // the left side silenced

// The bytes a lock hands out: `second` is non-empty when the locked range
// wraps past the end of the buffer.
struct LockedRegion {
  std::span<uint8_t> first;
  std::span<uint8_t> second;
};

class SoundBuffer {
 public:
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;
  ~SoundBuffer();  // leaves the mixer

  const PcmFormat& format() const { return format_; }
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

  // Starts playing in a loop from the play cursor / stops, keeping the cursor.
  void play();
  void stop();
  bool playing() const;
  // Byte offsets in the buffer, whole frames.
  uint32_t playCursor() const;
  uint32_t writeCursor() const;

  // `bytes` from `offset`, wrapping at the end; bytes past the buffer's size are
  // not handed out. Lock only what is not playing: the mixer reads the rest.
  LockedRegion lock(uint32_t offset, uint32_t bytes);
  void unlock(const LockedRegion& region);
  // Copies one frame at `offset` (whole frames) into `frame`; false when it
  // does not fit. For reading levels.
  [[nodiscard]] bool readFrame(uint32_t offset, std::span<uint8_t> frame) const;

  // Hundredths of a decibel, limited to silentVolume..fullVolume.
  void setVolume(int32_t hundredthsOfDecibel);
  // Negative attenuates the right side, positive the left; limited to ±10000.
  void setPan(int32_t hundredthsOfDecibel);
  // Samples per second the buffer plays at (resampled to the output rate);
  // 0 means the format's own rate. Others are limited to the rates a format
  // may have, 100..200000.
  void setFrequency(uint32_t samplesPerSecond);
  int32_t volume() const;
  int32_t pan() const;
  uint32_t frequency() const;  // the rate it plays at: the format's after setFrequency(0)

 private:
  friend class Mixer;
  SoundBuffer(Mixer& mixer, const PcmFormat& format, uint32_t bytes);

  // Under the mixer's mutex: the gains from volume and pan, and the mix of the
  // next `sums.size() / 2` output frames added into `sums` (stereo pairs).
  void updateGains();
  void addTo(std::span<int32_t> sums, uint32_t outputRate);

  Mixer& mixer_;
  PcmFormat format_;
  std::vector<uint8_t> data_;
  // Under the mixer's mutex:
  bool playing_ = false;
  uint32_t cursor_ = 0;  // byte offset of the next frame to mix
  uint32_t phase_ = 0;   // fraction of a frame between cursor_ and the next, 1/65536
  int32_t volume_ = fullVolume;
  int32_t pan_ = 0;
  uint32_t frequency_ = 0;
  // Linear gains derived from volume and pan, 1.0 = 1 << 15.
  int32_t leftGain_ = 1 << 15;
  int32_t rightGain_ = 1 << 15;
};

class Mixer {
 public:
  // The output: interleaved 16-bit stereo frames at `outputRate`.
  explicit Mixer(uint32_t outputRate);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;
  ~Mixer();  // every buffer must have gone first

  uint32_t outputRate() const { return outputRate_; }

  // A silent, stopped buffer of `bytes` (rounded down to whole frames) in
  // `format`; nullptr for a format it cannot play (1 or 2 channels of 8 or 16
  // bits, 100..200000 samples per second) or a size under one frame.
  [[nodiscard]] std::unique_ptr<SoundBuffer> createBuffer(const PcmFormat& format, uint32_t bytes);

  // Mixes every playing buffer into `stereo` (left, right, left, …; its size
  // is twice the frames wanted), advancing their cursors. Silence where
  // nothing plays; sums are clipped to the 16-bit range.
  void mix(std::span<int16_t> stereo);

 private:
  friend class SoundBuffer;
  uint32_t outputRate_;
  mutable std::mutex mutex_;
  std::vector<SoundBuffer*> buffers_;  // every live buffer, playing or not
};

}  // namespace quillo::audio

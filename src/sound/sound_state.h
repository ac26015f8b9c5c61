// The engine's sound record: the mixer that plays every channel's buffer, the
// request queue the commands post to, and the state the sound service keeps.
//
// Threads: the frame thread posts requests and reads channel fields; the
// sound service (the sound thread, or the frame thread in lock-step) serves
// them. The queue indices and slots, every channel, the sound tree and the
// failure the service leaves are guarded by engineLock. The service reads
// nothing else of the frame thread's: what the inactivity rule needs comes
// through `holdAll`, and it never reports an error itself. The mixer is
// pulled by the audio output's own thread and guards itself.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/mixer.h"
#include "platform/platform.h"
#include "storage/file_lookup.h"

namespace quillo {

struct ObjectNode;

// What a request asks of the sound service (the parameter is its value).
enum class SoundRequestCode : uint8_t {
  load = 1,           // load the slot's file into the channel
  play = 2,           // play with a fade-in over `parameter` ms
  pause = 3,          // 1 pause, 0 resume the channel and its subtree
  stop = 4,           // stop with a fade-out over `parameter` ms
  setVolume = 5,      // volume, fade target and previous target at once
  setFadeTarget = 6,  // the volume a later play or fade moves to
  setLoops = 7,
  setLoopEnd = 8,
  setStart = 9,
  setLoopStart = 10,
  setPan = 11,
  setFrequency = 12,
  nothing = 13,
  unload = 14,
};

struct SoundRequest {
  ObjectNode* node = nullptr;  // none: the slot is skipped
  SoundRequestCode code = SoundRequestCode::nothing;
  std::string name;  // the file of a load; at most soundRequestNameBytes - 1 bytes
  int32_t parameter = 0;
  uint32_t done = 0;
};

constexpr size_t soundQueueSlots = 1024;
constexpr size_t soundRequestNameBytes = 256;
// The output's rate: the mixer resamples every buffer to it.
constexpr uint32_t soundOutputRate = 44100;

// Hands the mixer to the platform's audio output.
class MixerSource : public AudioSource {
 public:
  explicit MixerSource(audio::Mixer& mixer) : mixer_(mixer) {}
  void pull(std::span<int16_t> stereo) override { mixer_.mix(stereo); }

 private:
  audio::Mixer& mixer_;
};

// What the sound service ended with, left for the frame thread to report.
struct SoundFailure {
  int serviceError = 0;     // the negative code of a sound error; 0 = none
  FileFailure fileFailure;  // why a file did not load, reported first
};

struct SoundState {
  std::unique_ptr<audio::Mixer> mixer;
  std::unique_ptr<MixerSource> source;
  bool outputOpen = false;
  // The sound service runs on the frame thread once per frame instead of on a
  // thread of its own (a backend whose clock moves only when the engine sleeps).
  bool lockStep = false;
  bool tablesReady = false;
  uint8_t allPaused = 0;  // every channel was paused by the inactivity rule
  std::array<SoundRequest, soundQueueSlots> queue;
  uint32_t readIndex = 0;
  uint32_t writeIndex = 0;
  // Published by the frame thread: every channel pauses while time is frozen
  // or while the main window is inactive and the game does not run inactive.
  std::atomic<bool> holdAll{false};
  // Filled by the service under engineLock when it ends with an error;
  // `failureLeft` tells the frame thread without the lock.
  SoundFailure failure;
  std::atomic<bool> failureLeft{false};
};

}  // namespace quillo

// The platform's audio output: it only pulls the engine's finished mix.
#pragma once

#include <cstdint>
#include <span>

namespace quillo {

// What the audio output plays: the engine's mix as interleaved 16-bit stereo
// frames (left, right, …).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills all of `stereo`, silence where there is nothing to play. Runs on the
  // output's own thread (SDL) or in frameStarted (headless): it must not block
  // for long or allocate.
  virtual void pull(std::span<int16_t> stereo) = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Pulls stereo 16-bit frames at `sampleRate` from `source` until closeAudio.
  // False where there is no output (the game then runs silent).
  virtual bool openAudio(uint32_t sampleRate, AudioSource& source) {
    (void)sampleRate;
    (void)source;
    return false;
  }
  // After it returns the source is no longer pulled.
  virtual void closeAudio() {}
  // True for a backend whose clock moves only when the engine sleeps: the engine
  // then runs its sound service itself, on the frame thread, once per frame
  // after frameStarted (which pulls the audio of the time the clock moved), in
  // place of a sound thread.
  virtual bool soundInLockStep() const { return false; }
};

}  // namespace quillo

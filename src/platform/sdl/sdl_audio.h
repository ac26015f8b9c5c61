// The audio output on SDL: the system's default device, pulling 16-bit stereo
// frames from an AudioSource on SDL's audio thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quillo {

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio() { close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Starts SDL's audio and opens the default device at exactly `sampleRate`,
  // 16-bit stereo, then lets it play. False with SDL's reason in `error`, and
  // nothing left open, when there is no such device. An open output is closed
  // first.
  bool open(uint32_t sampleRate, AudioSource& source, std::string& error);
  // Once this returns, the source is no longer pulled.
  void close();
  bool isOpen() const { return device_ != 0; }

 private:
  uint32_t device_ = 0;  // SDL's device id; 0 while closed
};

}  // namespace quillo

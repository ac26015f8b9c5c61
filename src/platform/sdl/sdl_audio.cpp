#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <span>

namespace quillo {
namespace {

// Frames per device buffer: small, so that a sound asked for in one frame is
// heard within a frame or two.
constexpr Uint16 bufferFrames = 512;

// Runs on SDL's audio thread. SDL opened the device with no format changes
// allowed, so the stream is always 16-bit stereo: `bytes` / 2 samples.
void SDLCALL fillStream(void* source, Uint8* stream, int bytes) {
  static_cast<AudioSource*>(source)->pull(
      std::span(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 2));
}

}  // namespace

bool SdlAudio::open(uint32_t sampleRate, AudioSource& source, std::string& error) {
  close();
  if (sampleRate == 0 || sampleRate > static_cast<uint32_t>(SDL_MAX_SINT32)) {
    error = "unsupported sample rate";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(sampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = bufferFrames;
  want.callback = fillStream;
  want.userdata = &source;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = device;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlAudio::close() {
  if (device_ == 0) return;
  // SDL stops the audio thread before this returns.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace quillo

// A sound channel: what a node of the sound tree carries. Plain nodes play a
// file; group nodes carry a record too and act as volume groups for
// everything below them.
//
// Threads: every field is read and written under engineLock, by the script
// thread (commands) and the sound service; only the sound service touches the
// buffer and the blocks. The budget shares are fields like the others: the
// service takes them as it allocates, and whoever frees the blocks (or deletes
// the record, under the lock) gives them back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/pcm_format.h"
#include "common/memory_budget.h"

namespace quillo {

enum class ChannelState : int8_t {
  empty = 0,
  loaded = 1,
  fadingIn = 2,   // playing, a fade running
  playing = 3,    // playing, the fade finished
  fadingOut = 4,  // fading out to stop
};

enum class SoundFormat : uint8_t { none = 0, ogg = 1, wave = 2 };

// How the channel's samples are produced.
enum class DecodeKind : uint8_t { waveAsStored = 0, ogg = 1, waveConverted = 2 };

struct SoundChannel {
  std::string fileName;  // Shift-JIS; empty = nothing loaded
  SoundFormat format = SoundFormat::none;
  uint8_t enabled = 1;  // 1 = the channel (a group: its subtree) sounds
  DecodeKind decodeKind = DecodeKind::waveAsStored;
  ChannelState state = ChannelState::empty;
  uint8_t commandPaused = 0;  // paused by the pause request

  int32_t stopAfterPasses = 0;  // playback stops when passesDone reaches it; 0 = never
  int32_t passesDone = 0;
  int32_t loopsLeft = 0;    // decoder side: 0 for ever, 1 the last pass, n passes left
  int64_t playedBytes = 0;  // since the start of the current pass, by the play cursor
  int64_t lengthMs = 0;
  int32_t startMs = 0;  // negative: that much leading silence
  int32_t loopStartMs = 0;
  uint32_t pausedAt = 0;         // when a pause released the buffer
  bool releasedByPause = false;  // pausedAt is set (a clock may read 0)
  int32_t loopEndMs = 0;
  int32_t passStartMs = 0;  // captured when the decoder wrapped; 0 = loopStartMs/loopEndMs
  int32_t passEndMs = 0;
  int32_t pan = 256;        // 0 left … 256 centre … 512 right
  int32_t frequency = 256;  // 0 half speed … 256 normal … 512 one and a half
  int32_t volume = 256;     // 0 … 256

  int32_t fadeFrom = 0;
  int32_t fadeTarget = 256;
  int32_t previousTarget = 256;
  int32_t fadeDuration = 0;  // ms
  int32_t fadeStep = 0;      // volume change per ms × 1024
  uint32_t fadeStart = 0;
  uint32_t fadeReachedAt = 0;
  bool fadeReached = false;  // fadeReachedAt is set

  std::vector<uint8_t> fileData;     // the loaded file, or the converted PCM
  std::vector<uint8_t> workBuffer;   // half a buffer + 4096 bytes
  std::vector<uint8_t> carryBuffer;  // 4096 bytes decoded past the last half
  int32_t writeOffset = 0;           // 0 or half the buffer
  uint32_t lastCursor = 0;           // play cursor at the last position update
  int64_t decodedBytes = 0;          // produced in the current pass
  uint8_t filledHalf = 1;            // the half filled last: 1 or 2
  int64_t decoderPosition = 0;       // Ogg: PCM sample; WAVE: byte in the PCM data
  int32_t carryBytes = 0;
  int64_t pendingSilence = 0;  // bytes of silence before decoding goes on
  int64_t bytesPerSecond = 0;  // block align × sample rate

  std::unique_ptr<audio::SoundBuffer> soundBuffer;
  size_t pcmOffset = 0;  // WAVE: the samples inside fileData
  size_t pcmSize = 0;
  int32_t bufferBytes = 0;  // the buffer's size: two halves of whole frames
  audio::PcmFormat waveFormat;

  // What the channel holds of engine.mediaMemory: the carry, work and mixer
  // buffers, and decoded samples (a converted WAVE's fileData). The file as it
  // was read is the lookup's and is not counted here.
  BudgetShare bufferShare;
  BudgetShare pcmShare;

  bool empty() const { return state == ChannelState::empty; }
  bool sounding() const { return state >= ChannelState::fadingIn; }
  bool paused(uint8_t allPaused) const { return commandPaused != 0 || allPaused != 0; }
};

// The order key of the keep-alive channel "ROOT", which plays for the whole run
// so that the output never closes.
constexpr int64_t keepAliveKey = 999999999;

}  // namespace quillo

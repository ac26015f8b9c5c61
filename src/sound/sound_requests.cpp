/*
 * Holds the command side of the request ring. Posts fill the slot at writeIndex and advance it,
 * while the service drains from readIndex. The waits poll a condition under engineLock and either
 * sleep or, in lock-step, run service passes themselves. createSoundTables must run before any
 * post, because it resets both indices and marks the tables ready for runSoundPass.
 */
#include "sound/sound_requests.h"

#include <mutex>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "objects/object_tree.h"
#include "sound/sound_channel.h"
#include "sound/sound_service.h"

namespace quillo {

// The deleter lives here, where SoundChannel is a complete type.
void SoundChannelDelete::operator()(SoundChannel* channel) const { delete channel; }

void createSoundTables(Engine& engine) {
  SoundState& sound = engine.sound;
  // Reserving the full name size lets a load's name, at most 255 bytes, fit without growing the
  // slot's buffer.
  for (SoundRequest& slot : sound.queue) slot.name.reserve(soundRequestNameBytes);
  sound.readIndex = sound.writeIndex = 0;
  sound.tablesReady = true;
}

SoundChannel* newSoundChannel(ObjectNode& node) {
  node.soundChannel.reset(new SoundChannel);
  return node.soundChannel.get();
}

uint32_t postSoundRequestLocked(Engine& engine, ObjectNode* node, SoundRequestCode code,
                                int32_t parameter, std::string_view name) {
  SoundState& sound = engine.sound;
  const uint32_t index = sound.writeIndex;
  SoundRequest& slot = sound.queue[index];
  slot.node = node;
  slot.code = code;
  slot.done = 0;
  slot.parameter = parameter;
  if (code == SoundRequestCode::load) {
    // A longer name is cut, so a 300-byte name keeps its first 255 bytes.
    slot.name.assign(name.substr(0, std::min(name.size(), soundRequestNameBytes - 1)));
  }
  sound.writeIndex = (index + 1) % soundQueueSlots;
  if (sound.writeIndex == sound.readIndex) {
    // A full ring is only reported here; the post still returns its slot.
    reportErrorPlain(engine, error::soundQueueFull, 0);
  }
  return index;
}

uint32_t postSoundRequest(Engine& engine, ObjectNode* node, SoundRequestCode code,
                          int32_t parameter, std::string_view name) {
  FrameThreadLock lock(engine);
  return postSoundRequestLocked(engine, node, code, parameter, name);
}

namespace {

// Polls `finished` under the lock: in lock-step the service runs a pass
// between polls, otherwise the thread sleeps a millisecond with the lock free.
// A service that ended with an error will not finish anything: its error is
// reported here and the wait ends.
template <typename Finished>
void waitUntil(Engine& engine, Finished finished) {
  for (;;) {
    {
      std::lock_guard lock(engine.threads.engineLock);
      // The end of the run also ends the wait, so a quitting engine never blocks here.
      if (finished() || engine.loop.quitFlag) return;
    }
    // Reported outside the lock, since the message stays up while it is shown.
    if (reportSoundFailure(engine)) return;
    if (engine.sound.lockStep) {
      // In lock-step the frame thread is stuck in this loop and begins no frames, so it publishes
      // the hold before each pass itself.
      publishSoundHold(engine);
      if (runSoundPass(engine) != 0) {
        reportSoundFailure(engine);
        return;
      }
    } else {
      // The lock is free while sleeping, so the sound thread can take it and serve.
      engine.platform.sleep(1);
    }
  }
}

}  // namespace

void waitForSoundRequest(Engine& engine, uint32_t slot) {
  waitUntil(engine, [&] { return engine.sound.queue[slot].done != 0; });
}

void waitForEmptyChannel(Engine& engine, ObjectNode& node) {
  // Also done when the node has no channel record at all.
  waitUntil(engine, [&] { return !node.soundChannel || node.soundChannel->empty(); });
}

}  // namespace quillo

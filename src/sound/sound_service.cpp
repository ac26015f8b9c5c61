/*
 * Runs the sound service pass and hands its failures to the frame thread. A pass under engineLock
 * pauses or resumes everything when holdAll changed, then serves queued requests in order and runs
 * the fades. After that it counts passes for every audible channel and only then refills them. A
 * negative result ends the pass and is stored in failure with failureLeft set, and the thread loop
 * exits. reportSoundFailure later shows it on the frame thread, sets quitFlag and marks the run as
 * ended by error.
 */
#include "sound/sound_service.h"

#include <mutex>
#include <utility>

#include "common/sjis.h"
#include "core/engine.h"
#include "objects/object_tree.h"
#include "sound/channel_ops.h"
#include "sound/sound_errors.h"

namespace quillo {

namespace {

// Pauses or resumes every channel of the tree; the first error ends it.
int pauseEverything(Engine& engine, bool pause) {
  return visitChildren(*engine.objects.sounds.root, [&](ObjectNode& node) {
    if (!node.soundChannel) return 0;
    return pause ? pauseChannel(engine, *node.soundChannel) : resumeChannel(engine, node);
  });
}

// Everything pauses while the frame thread says so (see publishSoundHold).
int applyInactivityRule(Engine& engine) {
  SoundState& sound = engine.sound;
  const bool hold = sound.holdAll.load(std::memory_order_relaxed);
  // allPaused flips only on a change, so each transition pauses or resumes the tree once.
  if (hold && sound.allPaused == 0) {
    sound.allPaused = 1;
    return pauseEverything(engine, true);
  }
  if (!hold && sound.allPaused == 1) {
    sound.allPaused = 0;
    return pauseEverything(engine, false);
  }
  return 0;
}

int serveQueue(Engine& engine) {
  SoundState& sound = engine.sound;
  while (sound.readIndex != sound.writeIndex) {
    SoundRequest& slot = sound.queue[sound.readIndex];
    // A slot whose node or channel is gone is marked done without being served.
    if (slot.node && slot.node->soundChannel) {
      const int result = serveRequest(engine, slot);
      if (result < 0) return result;
      // The slot stays unserved and readIndex stays put, so every later request waits behind it; a
      // positive result counts as served.
      if (result == 0) return 0;  // tried again on the next pass
    }
    slot.done = 1;
    sound.readIndex = (sound.readIndex + 1) % soundQueueSlots;
  }
  return 0;
}

// Pass tracking and refills for every channel that plays and is not paused.
int streamChannels(Engine& engine) {
  const uint8_t allPaused = engine.sound.allPaused;
  // Every channel is tracked before any is refilled, and the first error ends the walk.
  const int tracked = visitChildren(*engine.objects.sounds.root, [&](ObjectNode& node) {
    SoundChannel* channel = node.soundChannel.get();
    if (!channel || !channel->sounding() || channel->paused(allPaused)) return 0;
    return trackPasses(engine, *channel);
  });
  if (tracked < 0) return tracked;
  return visitChildren(*engine.objects.sounds.root, [&](ObjectNode& node) {
    SoundChannel* channel = node.soundChannel.get();
    if (!channel || !channel->sounding() || channel->paused(allPaused)) return 0;
    return refillChannel(*channel);
  });
}

int passUnderLock(Engine& engine) {
  if (const int result = applyInactivityRule(engine); result < 0) return result;
  if (const int result = serveQueue(engine); result < 0) return result;
  runFades(engine);
  return streamChannels(engine);
}

}  // namespace

int runSoundPass(Engine& engine) {
  SoundState& sound = engine.sound;
  // Before createSoundTables there is no queue to serve.
  if (!sound.tablesReady) return 0;
  std::lock_guard lock(engine.threads.engineLock);
  const int result = passUnderLock(engine);
  if (result >= 0) return 0;
  sound.failure.serviceError = result;
  // Set only after failure is stored, so the frame thread's acquire exchange finds it filled.
  sound.failureLeft.store(true, std::memory_order_release);
  return -1;
}

void soundThreadLoop(Engine& engine) {
  for (;;) {
    bool waiting = false;
    {
      std::lock_guard lock(engine.threads.engineLock);
      waiting = engine.sound.readIndex != engine.sound.writeIndex;
    }
    // The sleep happens with the lock free: 3 ms while requests wait, else 20 ms.
    engine.platform.sleep(waiting ? 3 : 20);
    // The thread leaves a failure for the frame thread rather than reporting it.
    if (runSoundPass(engine) != 0) return;
    if (engine.loop.quitFlag) return;
  }
}

void publishSoundHold(Engine& engine) {
  const FrameLoop& loop = engine.loop;
  // Window 0 being inactive only holds sound when the game does not run while inactive.
  const bool inactive = loop.runWhileInactive == 0 && engine.display.windows[0].active == 0;
  engine.sound.holdAll.store(loop.timeFrozen != 0 || inactive, std::memory_order_relaxed);
}

bool reportSoundFailure(Engine& engine) {
  SoundState& sound = engine.sound;
  // The exchange clears the flag, so each failure is reported once.
  if (!sound.failureLeft.exchange(false, std::memory_order_acquire)) return false;
  SoundFailure failure;
  {
    std::lock_guard lock(engine.threads.engineLock);
    failure = std::exchange(sound.failure, SoundFailure{});
  }
  // The file failure is reported first, even when the service error is 0.
  reportFileFailure(engine, failure.fileFailure);
  if (failure.serviceError != 0) {
    noteErrorNumber(engine, -failure.serviceError);
    // The UTF-8 text is converted to Shift-JIS before it is shown.
    showMessage(engine, "DEBUG Message", sjisFromUtf8(soundErrorMessage(failure.serviceError)));
    // An error ended the run: the program says so in its exit code.
    engine.loop.quitFlag = 1;
    engine.errors.quitByError = 1;
  }
  return true;
}

void tendSoundService(Engine& engine) {
  publishSoundHold(engine);
  // The pass's result is not checked here; the report below picks up any failure it left.
  if (engine.sound.lockStep) runSoundPass(engine);
  reportSoundFailure(engine);
}

}  // namespace quillo

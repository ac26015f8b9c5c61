#include "sound/sound_service.h"

#include <mutex>

#include "common/sjis.h"
#include "core/engine.h"
#include "objects/object_tree.h"
#include "sound/channel_ops.h"
#include "sound/sound_errors.h"

namespace quillo {

namespace {

bool mainWindowActive(const Engine& engine) { return engine.display.windows[0].active != 0; }

// Pauses or resumes every channel of the tree; the first error ends it.
int pauseEverything(Engine& engine, bool pause) {
  return visitChildren(*engine.objects.sounds.root, [&](ObjectNode& node) {
    if (!node.soundChannel) return 0;
    return pause ? pauseChannel(engine, *node.soundChannel) : resumeChannel(engine, node);
  });
}

// Everything pauses while time is frozen, and, unless the game runs while
// inactive, while the main window does not have the focus.
int applyInactivityRule(Engine& engine) {
  SoundState& sound = engine.sound;
  const bool frozen = engine.loop.timeFrozen != 0;
  const bool active = engine.loop.runWhileInactive != 0 || mainWindowActive(engine);
  if ((frozen || !active) && sound.allPaused == 0) {
    sound.allPaused = 1;
    return pauseEverything(engine, true);
  }
  if (!frozen && active && sound.allPaused == 1) {
    sound.allPaused = 0;
    return pauseEverything(engine, false);
  }
  return 0;
}

int serveQueue(Engine& engine) {
  SoundState& sound = engine.sound;
  while (sound.readIndex != sound.writeIndex) {
    SoundRequest& slot = sound.queue[sound.readIndex];
    if (slot.node && slot.node->soundChannel) {
      const int result = serveRequest(engine, slot);
      if (result < 0) return result;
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

void endWithError(Engine& engine, int error) {
  showMessage(engine, "DEBUG Message", sjisFromUtf8(soundErrorMessage(error)));
  engine.loop.quitFlag = 1;
}

}  // namespace

int runSoundPass(Engine& engine) {
  if (!engine.sound.tablesReady) return 0;
  int result = 0;
  {
    std::lock_guard lock(engine.threads.engineLock);
    result = passUnderLock(engine);
  }
  if (result < 0) {
    endWithError(engine, result);
    return -1;
  }
  return 0;
}

void soundThreadLoop(Engine& engine) {
  for (;;) {
    bool waiting = false;
    {
      std::lock_guard lock(engine.threads.engineLock);
      waiting = engine.sound.readIndex != engine.sound.writeIndex;
    }
    engine.platform.sleep(waiting ? 3 : 20);
    if (runSoundPass(engine) != 0) return;
    std::lock_guard lock(engine.threads.engineLock);
    if (engine.loop.quitFlag) return;
  }
}

void serviceSoundInLockStep(Engine& engine) {
  if (engine.sound.lockStep) runSoundPass(engine);
}

}  // namespace quillo

/*
 * Opens and closes the audio output and starts the sound service. startSound builds the mixer and
 * the source the platform pulls from, and records whether the backend runs in lock-step.
 * startSoundThread reads that flag, so startSound must run first; it also creates the request
 * tables and queues the keep-alive channel's volume, load and play. stopSound releases every
 * channel's buffer under the lock before the output closes.
 */
#include "sound/sound_device.h"

#include <mutex>

#include "core/engine.h"
#include "objects/object_tree.h"
#include "sound/channel_ops.h"
#include "sound/sound_requests.h"
#include "sound/sound_service.h"

namespace quillo {

namespace {

// "ROOT", right under the root, plays silence at the near-silent level 2 for
// the whole run.
int createKeepAliveChannel(Engine& engine) {
  ObjectTree& tree = engine.objects.sounds;
  ObjectNode& node = newNode(tree, "ROOT", false, keepAliveKey);
  insertChild(*tree.root, node, keepAliveKey);
  SoundChannel* channel = newSoundChannel(node);
  // A single space makes the name non-empty, so the channel counts as holding a file; the load
  // request below carries the same name.
  channel->fileName.assign(1, ' ');
  channel->format = SoundFormat::wave;
  FrameThreadLock lock(engine);
  // The queue is served in order, so the level 2 is set before the load and the play run.
  postSoundRequestLocked(engine, &node, SoundRequestCode::setVolume, 2);
  postSoundRequestLocked(engine, &node, SoundRequestCode::load, 0, " ");
  postSoundRequestLocked(engine, &node, SoundRequestCode::play, 0);
  return 0;
}

}  // namespace

int startSound(Engine& engine) {
  SoundState& sound = engine.sound;
  sound.mixer = std::make_unique<audio::Mixer>(soundOutputRate);
  sound.source = std::make_unique<MixerSource>(*sound.mixer);
  // On failure the source goes before the mixer it refers to, and 1 is returned.
  if (!engine.platform.openAudio(soundOutputRate, *sound.source)) {
    sound.source.reset();
    sound.mixer.reset();
    return 1;
  }
  sound.outputOpen = true;
  sound.lockStep = engine.platform.soundInLockStep();
  return 0;
}

int startSoundThread(Engine& engine) {
  createSoundTables(engine);
  // The tables are made even with sound off, so a later pass finds them ready.
  if (!engine.config.soundEnabled) return 0;
  if (createKeepAliveChannel(engine) != 0) return 1;
  if (!engine.sound.lockStep) {
    Threads& threads = engine.threads;
    startBackgroundThread(threads.soundThread, threads.soundThreadIdle,
                          [&engine] { soundThreadLoop(engine); });
  }
  return 0;
}

void stopSound(Engine& engine) {
  SoundState& sound = engine.sound;
  // An output that never opened has no buffers to release.
  if (!sound.outputOpen) return;
  {
    FrameThreadLock lock(engine);
    visitChildren(*engine.objects.sounds.root, [](ObjectNode& node) {
      // Done under the lock because the service touches these buffers too.
      if (node.soundChannel) releaseChannelBuffer(*node.soundChannel, true);
      return 0;
    });
  }
  engine.platform.closeAudio();
  sound.outputOpen = false;
}

}  // namespace quillo

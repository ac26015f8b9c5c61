// The requests the commands post, served one by one by the sound service, and
// the fades it runs on every pass.
#include <algorithm>

#include "core/engine.h"
#include "objects/object_tree.h"
#include "sound/channel_ops.h"

namespace quillo {

namespace {

// Request handler answers: done drops the request, tryAgain keeps it for the next service pass.
constexpr int done = 1;
constexpr int tryAgain = 0;

// The fade's change per millisecond × 1024; a fade of 0 ms takes one.
int32_t stepOf(int32_t change, int32_t fadeMs) { return change * 1024 / std::max(fadeMs, 1); }

// Silences the channel and frees everything but its name: it is empty again.
void emptyChannel(SoundChannel& channel) {
  // Silenced before release so the mixer does not go on playing what it holds.
  if (channel.soundBuffer) channel.soundBuffer->setVolume(audio::silentVolume);
  releaseChannelBuffer(channel, true);
  channel.state = ChannelState::empty;
}

int load(Engine& engine, ObjectNode& node, const SoundRequest& request) {
  SoundChannel& channel = *node.soundChannel;
  // A held channel is emptied first and the request waits a pass, so loadChannel only ever runs on
  // an empty channel.
  if (!channel.empty()) {
    emptyChannel(channel);
    return tryAgain;
  }
  const int loaded = loadChannel(engine, node, request.name);
  return loaded < 0 ? loaded : done;
}

int play(Engine& engine, ObjectNode& node, int32_t fadeMs) {
  SoundChannel& channel = *node.soundChannel;
  switch (channel.state) {
    case ChannelState::empty: {
      // An empty channel that was never named, or was unloaded, has nothing to reload.
      if (channel.fileName.empty()) return done;
      // Copied because loadChannel reassigns channel.fileName from the view it is given.
      const std::string name = channel.fileName;
      if (const int loaded = loadChannel(engine, node, name); loaded < 0) return loaded;
      const int started = startChannel(engine, node, fadeMs, true);
      return started < 0 ? started : done;
    }
    case ChannelState::loaded: {
      const int started = startChannel(engine, node, fadeMs, false);
      return started < 0 ? started : done;
    }
    case ChannelState::fadingIn:
      channel.fadeStart = engine.platform.millis();
      channel.fadeFrom = channel.volume;
      // A fade already under way restarts from the current volume at the pace of the change from
      // the previous target to the new one.
      channel.fadeStep = stepOf(channel.fadeTarget - channel.previousTarget, fadeMs);
      channel.state = ChannelState::fadingIn;
      return done;
    case ChannelState::playing:
      channel.fadeStart = engine.platform.millis();
      channel.fadeFrom = channel.volume;
      channel.fadeStep = stepOf(channel.fadeTarget - channel.volume, fadeMs);
      channel.state = ChannelState::fadingIn;
      return done;
    case ChannelState::fadingOut:
      // Stop at once and come back to play from the start.
      std::swap(channel.fadeFrom, channel.fadeTarget);
      emptyChannel(channel);
      return tryAgain;
  }
  return done;
}

int stop(Engine& engine, SoundChannel& channel, int32_t fadeMs) {
  // States ordered before fadingIn (empty and loaded) are not sounding, so there is nothing to
  // fade.
  if (channel.state < ChannelState::fadingIn) return done;
  const int32_t from =
      channel.state == ChannelState::fadingIn ? channel.previousTarget : channel.volume;
  channel.fadeDuration = fadeMs;
  channel.fadeStart = engine.platform.millis();
  channel.fadeFrom = channel.volume;
  channel.fadeTarget = 0;
  channel.fadeStep = stepOf(-from, fadeMs);
  channel.state = ChannelState::fadingOut;
  return done;
}

// The pause request: the node and everything below it.
int pauseOrResume(Engine& engine, ObjectNode& node, int32_t pause) {
  // Stored before the walk so that resumeChannel's ancestor check sees this node's new setting.
  node.soundChannel->commandPaused = static_cast<uint8_t>(pause);
  auto apply = [&](ObjectNode& at) {
    if (!at.soundChannel) return 0;
    return pause ? pauseChannel(engine, *at.soundChannel) : resumeChannel(engine, at);
  };
  // pauseChannel and resumeChannel return 0 or a negative error, so only an error stops the walk.
  if (const int result = apply(node); result < 0) return result;
  if (node.group) {
    if (const int result = visitChildren(node, apply); result < 0) return result;
  }
  return done;
}

}  // namespace

int serveRequest(Engine& engine, SoundRequest& request) {
  ObjectNode& node = *request.node;
  SoundChannel& channel = *node.soundChannel;
  const int32_t value = request.parameter;
  // Taken before the switch: the setters below only change a channel that holds a file.
  const bool loaded = !channel.empty();
  switch (request.code) {
    case SoundRequestCode::load:
      return load(engine, node, request);
    case SoundRequestCode::play:
      return play(engine, node, value);
    case SoundRequestCode::pause:
      return pauseOrResume(engine, node, value);
    case SoundRequestCode::stop:
      return stop(engine, channel, value);
    case SoundRequestCode::setVolume:
      // All three are set so that a later fade starts and ends at the new level.
      channel.volume = channel.fadeTarget = channel.previousTarget = value;
      applyVolume(node);
      return done;
    case SoundRequestCode::setFadeTarget:
      // play uses the old target to pace a fade that is already in progress.
      channel.previousTarget = channel.fadeTarget;
      channel.fadeTarget = value;
      return done;
    case SoundRequestCode::setLoops:
      if (loaded) channel.loopsLeft = value;
      return done;
    case SoundRequestCode::setLoopEnd:
      if (loaded)
        channel.loopEndMs = static_cast<int32_t>(std::min<int64_t>(value, channel.lengthMs));
      return done;
    case SoundRequestCode::setStart:
      // A start at or beyond the length falls back to the beginning; setLoopStart does the same.
      if (loaded) channel.startMs = value < channel.lengthMs ? value : 0;
      return done;
    case SoundRequestCode::setLoopStart:
      if (loaded) channel.loopStartMs = value < channel.lengthMs ? value : 0;
      return done;
    case SoundRequestCode::setPan:
      if (loaded) {
        channel.pan = value;
        applyPan(channel);
      }
      return done;
    case SoundRequestCode::setFrequency:
      if (loaded) {
        channel.frequency = value;
        applyFrequency(channel);
      }
      return done;
    case SoundRequestCode::nothing:
      return done;
    case SoundRequestCode::unload:
      if (loaded) {
        // Cleared before emptying so that a later play finds no name and does nothing.
        channel.fileName.clear();
        emptyChannel(channel);
      }
      return done;
  }
  return done;
}

void runFades(Engine& engine) {
  // One clock reading per pass, so every channel's fade steps from the same moment.
  const uint32_t now = engine.platform.millis();
  const uint8_t allPaused = engine.sound.allPaused;
  visitChildren(*engine.objects.sounds.root, [&](ObjectNode& node) {
    SoundChannel* channel = node.soundChannel.get();
    if (!channel) return 0;
    if (channel->state != ChannelState::fadingIn && channel->state != ChannelState::fadingOut) {
      return 0;
    }
    if (channel->paused(allPaused)) {
      // The fade stands still while paused.
      if (channel->releasedByPause) {
        // Moving the start by the time paused keeps `elapsed` from counting the pause; resetting
        // pausedAt makes the next pass add only the new span.
        channel->fadeStart += now - channel->pausedAt;
        channel->pausedAt = now;
      }
      return 0;
    }
    // Taken as a signed 32-bit difference, so the millisecond counter wrapping still gives the
    // right small value.
    const auto elapsed = static_cast<int32_t>(now - channel->fadeStart);
    if (elapsed < 0 && channel->state == ChannelState::fadingIn) {
      applyLevel(node, 2);
    } else {
      // For example, fadeFrom 0, step 262 and 500 ms elapsed give 0 + 500 × 262 ÷ 1024 = 127.
      int64_t level = channel->fadeFrom + int64_t{elapsed} * channel->fadeStep / 1024;
      // The step's sign gives the direction, so an overshoot either way settles on the target.
      const bool reached =
          channel->fadeStep >= 0 ? level >= channel->fadeTarget : level <= channel->fadeTarget;
      if (reached) {
        level = channel->fadeTarget;
        channel->fadeReachedAt = now;
        channel->fadeReached = true;
      }
      channel->volume = static_cast<int32_t>(level);
      applyVolume(node);
    }
    if (channel->fadeReached) {
      channel->fadeReached = false;
      channel->fadeReachedAt = 0;
      if (channel->state == ChannelState::fadingIn) {
        channel->state = ChannelState::playing;
      } else {
        // A finished fade-out leaves the channel empty at full volume with its targets reset, so
        // the next load starts from 256.
        channel->volume = 256;
        channel->fadeFrom = 0;
        channel->fadeTarget = 256;
        channel->previousTarget = 256;
        releaseChannelBuffer(*channel, true);
        channel->state = ChannelState::empty;
      }
    }
    return 0;
  });
}

}  // namespace quillo

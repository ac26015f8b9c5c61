// What the sound service does to one channel: loading, the buffer, seeking,
// the half-buffer refills, pass tracking, pause and resume, and the gains.
// Every function runs under engineLock on the service's thread. Results: a
// negative number is an error that ends the sound service (sound_errors.h);
// request handlers answer 0 for "try again next pass" and 1 for done.
#pragma once

#include <cstdint>
#include <string_view>

#include "sound/sound_channel.h"
#include "sound/sound_state.h"

namespace quillo {

struct Engine;
struct ObjectNode;

// Loading and the buffer.
int loadChannel(Engine& engine, ObjectNode& node, std::string_view name);
int buildChannelBuffer(Engine& engine, SoundChannel& channel);
// Stops and frees the buffer and the work blocks; with `fileToo` the file data as well.
void releaseChannelBuffer(SoundChannel& channel, bool fileToo);

// Playback.
int startChannel(Engine& engine, ObjectNode& node, int32_t fadeMs, bool fromEmpty);
// Positions the decoder at `ms` (from the length − 10 ms at most; before 0 as
// leading silence); the errors are the caller's for a stream that does not
// open or seek.
int seekChannel(SoundChannel& channel, int64_t ms, int openError, int seekError);
int refillChannel(SoundChannel& channel);  // the half that is due, if any
int fillHalf(SoundChannel& channel);
int trackPasses(Engine& engine, SoundChannel& channel);
int pauseChannel(Engine& engine, SoundChannel& channel);
int resumeChannel(Engine& engine, ObjectNode& node);

// Gains: the channel's value times the enabled volumes of the groups above it.
int32_t effectiveGain(const ObjectNode& node, int32_t ownValue);
// Sets the node's buffer (a group: every channel below it) to its volume.
void applyVolume(ObjectNode& node);
void applyLevel(ObjectNode& node, int32_t ownValue);  // a plain node's buffer at a given level
void applyPan(SoundChannel& channel);
void applyFrequency(SoundChannel& channel);
int32_t attenuationOf(int32_t gain);  // hundredths of a decibel
int32_t panOf(int32_t pan);
uint32_t frequencyOf(int32_t frequency, uint32_t rate);

// The request handlers, by code.
int serveRequest(Engine& engine, SoundRequest& request);
// One pass of fades over the tree.
void runFades(Engine& engine);

}  // namespace quillo

// Volume, pan and frequency: the script's 0…256…512 scales turned into what
// the buffers take.
#include <algorithm>
#include <cmath>

#include "objects/object_tree.h"
#include "sound/channel_ops.h"

namespace quillo {

namespace {

// 4000 × log10(value ÷ 256) hundredths of a decibel, truncated, within the
// buffer's range; 0 is silence.
int32_t decibelsOf(int32_t value) {
  if (value <= 0) return audio::silentVolume;
  // For example, 128 gives 4000 × log10(0.5) ≈ −1204.1, truncated to −1204; 256 gives 0; values
  // above 256 turn positive until clamped at fullVolume.
  const double hundredths = 4000.0 * std::log10(static_cast<double>(value) / 256.0);
  return std::clamp(static_cast<int32_t>(hundredths), audio::silentVolume, audio::fullVolume);
}

}  // namespace

int32_t effectiveGain(const ObjectNode& node, int32_t ownValue) {
  // A disabled channel is silent whatever its volume.
  if (node.soundChannel && node.soundChannel->enabled != 1) return 0;
  int32_t gain = ownValue;
  // Starts at the parent, so the node's own volume never multiplies in; a group with volume 128
  // halves 256 to 128, and a disabled group zeroes the result.
  for (const ObjectNode* above = node.parent; above; above = above->parent) {
    const SoundChannel* group = above->soundChannel.get();
    if (!group) continue;
    gain = gain * (group->enabled == 1 ? group->volume : 0) / 256;
  }
  return gain;
}

int32_t attenuationOf(int32_t gain) { return decibelsOf(gain); }

int32_t panOf(int32_t pan) {
  // Only the 0…512 range pans; anything else is centred.
  if (pan < 0 || pan > 512) return 0;
  // Distance from the far edge on the nearer side: 128 and 384 both give 128, that is −1204,
  // returned as −1204 and +1204.
  const int32_t side = pan <= 256 ? pan : 512 - pan;
  const int32_t attenuation = decibelsOf(side);
  return pan <= 256 ? attenuation : -attenuation;
}

uint32_t frequencyOf(int32_t frequency, uint32_t rate) {
  // Out-of-range values play at the file's own rate.
  if (frequency < 0 || frequency > 512) frequency = 256;
  // Spans half to one and a half times the rate: at 44100 Hz, 0 gives 22050 and 512 gives 66150.
  const int64_t shifted = int64_t{rate} + int64_t{frequency - 256} * (int64_t{rate} / 2) / 256;
  return static_cast<uint32_t>(std::max<int64_t>(shifted, 1));
}

void applyLevel(ObjectNode& node, int32_t ownValue) {
  SoundChannel* channel = node.soundChannel.get();
  // Nothing to set before the buffer exists; startChannel and resumeChannel apply the levels once
  // they build it.
  if (!channel || !channel->soundBuffer) return;
  channel->soundBuffer->setVolume(attenuationOf(effectiveGain(node, ownValue)));
}

void applyVolume(ObjectNode& node) {
  if (!node.group) {
    if (node.soundChannel) applyLevel(node, node.soundChannel->volume);
    return;
  }
  // A group has no buffer of its own, so each plain channel reached below it is reset, each with
  // its own volume times the groups above.
  visitChildren(node, [](ObjectNode& below) {
    if (!below.group && below.soundChannel) applyLevel(below, below.soundChannel->volume);
    return 0;
  });
}

void applyPan(SoundChannel& channel) {
  if (channel.soundBuffer) channel.soundBuffer->setPan(panOf(channel.pan));
}

void applyFrequency(SoundChannel& channel) {
  if (channel.soundBuffer) {
    channel.soundBuffer->setFrequency(
        frequencyOf(channel.frequency, channel.waveFormat.sampleRate));
  }
}

}  // namespace quillo

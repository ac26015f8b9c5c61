/*
 * Carries out the sound, deleteSound and soundInformation commands over the sound object tree,
 * where each node may carry a SoundChannel record that is made on first need. Changes to a channel
 * go to the sound service as posted requests. Load, play and pause requests are waited on. Channel
 * fields that the frame thread also reads are changed only while a FrameThreadLock is held.
 * soundCommand keeps a fixed order: look up or create the node, load the file, apply the enable
 * flag and the settings, then play or stop, then pause.
 */
#include "commands/sound/sound_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "sound/sound_channel.h"
#include "sound/sound_path.h"
#include "sound/sound_requests.h"
#include "storage/file_lookup.h"
#include "vm/arguments.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace {

// New channels go in with this order key.
constexpr int64_t newChannelKey = 1;

// The result of resolving a channel path: its kind, the resolved path, and the node, or null when
// no node has that path.
struct ChannelLookup {
  int kind = -1;  // 0 plain, 1 group, -1 malformed (reported)
  std::string path;
  ObjectNode* node = nullptr;
};

// Sound paths resolve against the current sound set, without spaces.
ChannelLookup lookUpChannel(Engine& engine, std::string_view name) {
  ChannelLookup lookup;
  lookup.kind = resolvePath(engine, lookup.path, name, currentSoundPath(engine), false);
  if (lookup.kind < 0) return lookup;
  // A group path only matches a group node and a plain path only a plain one, so a group and a
  // channel with the same name never stand in for each other.
  lookup.node = findNode(engine, engine.objects.sounds, lookup.path,
                         lookup.kind == 1 ? findGroup : findPlain);
  return lookup;
}

// Nodes that start-up made carry no record until a command needs one.
SoundChannel& channelOf(ObjectNode& node) {
  if (!node.soundChannel) newSoundChannel(node);
  return *node.soundChannel;
}

// Request parameters are 32-bit; for example 5000000000 becomes 2147483647 instead of wrapping.
int32_t clampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void postAndWait(Engine& engine, ObjectNode& node, SoundRequestCode code, int32_t parameter,
                 std::string_view name = {}) {
  // Blocks until the service has handled this request, so the script sees its effect before it
  // goes on.
  waitForSoundRequest(engine, postSoundRequest(engine, &node, code, parameter, name));
}

// Empties the channel, finds the file and loads it. 0 when the command goes
// on; 1 when the file does not exist (the command ends quietly); -1 on error.
int loadFile(Engine& engine, ObjectNode& node, std::string_view file) {
  // The emptiness check and the unload request happen under one lock, and the wait for the channel
  // to empty runs after that lock is released.
  bool loaded = false;
  {
    FrameThreadLock lock(engine);
    loaded = !channelOf(node).empty();
    if (loaded) postSoundRequestLocked(engine, &node, SoundRequestCode::unload, 0);
  }
  if (loaded) waitForEmptyChannel(engine, node);

  FileLocation location;
  std::string foundName;
  const FindStatus found = findMediaFile(engine, location, foundName, file, MediaKind::sound);
  // A lookup failure is an error; a file that is simply absent returns 1, which soundCommand turns
  // into a quiet success that skips every other argument.
  if (found == FindStatus::failed) return -1;
  if (found == FindStatus::notFound) return 1;
  SoundFormat format = SoundFormat::none;
  // Only WAV and Ogg files can be played; any other found type is reported.
  if (location.type == FileType::wav) {
    format = SoundFormat::wave;
  } else if (location.type == FileType::ogg) {
    format = SoundFormat::ogg;
  } else {
    reportError(engine, error::unsupportedFile, 1,
                {commandName(engine, slot::sound), std::string(file)});
    return -1;
  }
  {
    // The format is stored before the load request is posted, so it is already in the record when
    // the load runs.
    FrameThreadLock lock(engine);
    channelOf(node).format = format;
  }
  postAndWait(engine, node, SoundRequestCode::load, 0, foundName);
  return 0;
}

// Depth first: a group's descendants, deepest first, then the group.
void deleteChannel(Engine& engine, ObjectNode& node) {
  while (!node.children.empty()) deleteChannel(engine, *node.children.front());
  // Only a node that has a record is unloaded; unlinking it and releasing the record happen under
  // the lock.
  if (node.soundChannel) {
    postSoundRequest(engine, &node, SoundRequestCode::unload, 0);
    waitForEmptyChannel(engine, node);
  }
  FrameThreadLock lock(engine);
  unlinkNode(node);
  node.soundChannel.reset();
}

}  // namespace

// sound channel, [enable], [file], [play], [pause], [fadeTime], [start],
// [loopStart], [loopEnd], [playCount], [volume], [pan], [frequency], [reserved13]
int soundCommand(Engine& engine) {
  if (fetchArguments(engine, slot::sound) != 0) return -1;
  // Arguments are still fetched, so bad ones are reported, but with sound off the command changes
  // nothing.
  if (!engine.config.soundEnabled) return 0;
  namespace a = arg::sound;
  const Arguments& args = engine.vm.args;
  const ChannelLookup lookup = lookUpChannel(engine, args.text(a::channel));
  if (lookup.kind < 0 || engine.loop.quitFlag) return -1;
  const bool hasFile = args.given(a::file);
  ObjectNode* node = lookup.node;
  if (!node) {
    const bool group = lookup.kind == 1;
    // A group never takes a file. A plain channel that does not exist is only created when a file
    // comes with it, but a missing group is created by any call.
    if (group && hasFile) {
      reportError(engine, error::soundFileIntoGroup, 1, {commandName(engine, slot::sound)});
      return -1;
    }
    if (!group && !hasFile) return 0;  // nothing to do for a channel that does not exist
    FrameThreadLock lock(engine);
    // Creating the node and its record under the lock keeps the frame thread from seeing a node
    // without a record.
    node = createNode(engine, engine.objects.sounds, lookup.path, group, newChannelKey);
    if (!node) return -1;
    newSoundChannel(*node);
  }

  if (hasFile) {
    const int loaded = loadFile(engine, *node, args.text(a::file));
    if (loaded != 0) return loaded < 0 ? -1 : 0;
  }
  if (const FetchedArgument* enable = args.find(a::enable)) {
    FrameThreadLock lock(engine);
    SoundChannel& channel = channelOf(*node);
    channel.enabled = static_cast<uint8_t>(enable->value);
    postSoundRequestLocked(engine, node, SoundRequestCode::setVolume, channel.volume);
  }
  auto postIfGiven = [&](int number, SoundRequestCode code) {
    if (const FetchedArgument* given = args.find(number)) {
      postSoundRequest(engine, node, code, clampToInt32(given->value));
    }
  };
  postIfGiven(a::start, SoundRequestCode::setStart);
  postIfGiven(a::loopStart, SoundRequestCode::setLoopStart);
  postIfGiven(a::loopEnd, SoundRequestCode::setLoopEnd);
  if (const FetchedArgument* count = args.find(a::playCount)) {
    {
      FrameThreadLock lock(engine);
      // The pass count is also kept in the record, where soundInformation's playCount reads it
      // back.
      channelOf(*node).stopAfterPasses = clampToInt32(count->value);
    }
    postSoundRequest(engine, node, SoundRequestCode::setLoops, clampToInt32(count->value));
  }
  postIfGiven(a::pan, SoundRequestCode::setPan);
  postIfGiven(a::frequency, SoundRequestCode::setFrequency);
  postIfGiven(a::reserved13, SoundRequestCode::nothing);
  const FetchedArgument* play = args.find(a::play);
  // When play is also given, the volume becomes a fade target instead of being set at once. It is
  // posted before the play or stop request, so that request finds it in place.
  postIfGiven(a::volume, play ? SoundRequestCode::setFadeTarget : SoundRequestCode::setVolume);

  const auto fadeMs = clampToInt32(args.value(a::fadeTime, 0));
  // A play value of 1 starts playback and waits for it. Any other value posts a stop without
  // waiting. Both use fadeTime, which defaults to 0.
  if (play) {
    if (play->value == 1) {
      postAndWait(engine, *node, SoundRequestCode::play, fadeMs);
    } else {
      postSoundRequest(engine, node, SoundRequestCode::stop, fadeMs);
    }
  }
  if (const FetchedArgument* pause = args.find(a::pause)) {
    // Only a value of 1 pauses; any other value unpauses.
    postAndWait(engine, *node, SoundRequestCode::pause, pause->value == 1 ? 1 : 0);
  }
  return engine.loop.quitFlag ? -1 : 0;
}

// deleteSound channel: the channel, or a group with everything below it.
int deleteSoundCommand(Engine& engine) {
  if (fetchArguments(engine, slot::deleteSound) != 0) return -1;
  const ChannelLookup lookup =
      lookUpChannel(engine, engine.vm.args.text(arg::deleteSound::channel));
  if (lookup.kind < 0) return -1;
  // The tree's root is never deleted, even when the path resolves to it.
  if (lookup.node && lookup.node != engine.objects.sounds.root) deleteChannel(engine, *lookup.node);
  return engine.loop.quitFlag ? -1 : 0;
}

// soundInformation channel, selector, result: one property of the channel.
int soundInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::soundInformation) != 0) return -1;
  namespace a = arg::soundInformation;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(a::result);
  const ChannelLookup lookup = lookUpChannel(engine, args.text(a::channel));
  if (lookup.kind < 0) return -1;
  // Path errors are reported even when no result variable was given.
  if (!result) return 0;
  if (!lookup.node) {
    writeEmptyAnswer(engine, *result);
    return engine.loop.quitFlag ? -1 : 0;
  }

  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  // The lock stays held to the end of the function, including while results are written.
  FrameThreadLock lock(engine);
  const SoundChannel& channel = channelOf(*lookup.node);
  auto number = [&](int64_t value) { writeNumber(engine, variable, element, value); };
  // The level of one sample of the frame at the play cursor; -1 when it cannot be read.
  auto level = [&](bool second) -> int64_t {
    const audio::SoundBuffer* buffer = channel.soundBuffer.get();
    if (!buffer) return -1;
    const audio::PcmFormat& format = buffer->format();
    if ((format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
      return -1;
    }
    uint8_t frame[4] = {};
    const std::span<uint8_t> bytes(frame, format.blockAlign());
    if (!buffer->readFrame(buffer->playCursor(), bytes)) return -1;
    const int sample = second && format.channels == 2 ? 1 : 0;
    if (format.bitsPerSample == 8) return std::abs(int{frame[sample]} - 128);
    const auto value = static_cast<int16_t>(frame[2 * sample] | frame[2 * sample + 1] << 8);
    return std::abs(int{value});
  };

  const std::pair<int, int64_t> firstKind[] = {
      {a::loaded, channel.format != SoundFormat::none ? 1 : 0},
      {a::enabled, channel.enabled},
      {a::playing, channel.sounding() ? 1 : 0},
      {a::paused, channel.commandPaused},
      {a::volume, channel.volume},
      {a::pan, channel.pan},
      {a::frequency, channel.frequency},
  };
  // Among these selectors only the first one given is answered, and the command returns at once.
  for (const auto& [selector, value] : firstKind) {
    if (args.given(selector)) {
      number(value);
      return engine.loop.quitFlag ? -1 : 0;
    }
  }
  if (args.given(a::fileName)) writeString(engine, variable, element, channel.fileName);
  const audio::PcmFormat& format = channel.waveFormat;
  // From here on every selector that is given writes in turn, so with several given the variable
  // ends up holding the last one. Position is playedBytes times 1000 divided by bytesPerSecond, so
  // 88200 bytes at 176400 bytes per second gives 500 ms; it is 0 while the rate is unknown.
  const std::pair<int, int64_t> laterKind[] = {
      {a::format, static_cast<int64_t>(channel.format)},
      {a::start, channel.startMs},
      {a::loopStart, channel.loopStartMs},
      {a::loopEnd, channel.loopEndMs},
      {a::playCount, channel.stopAfterPasses},
      {a::passesDone, channel.passesDone},
      {a::position,
       channel.bytesPerSecond != 0 ? channel.playedBytes * 1000 / channel.bytesPerSecond : 0},
      {a::length, channel.lengthMs},
      {a::channels, format.channels},
      {a::bitsPerSample, format.bitsPerSample},
      {a::sampleRate, format.sampleRate},
  };
  for (const auto& [selector, value] : laterKind) {
    if (args.given(selector)) number(value);
  }
  if (args.given(a::firstLevel)) number(level(false));
  if (args.given(a::secondLevel)) number(level(true));
  if (args.given(a::decodeKind)) number(static_cast<int64_t>(channel.decodeKind));
  return engine.loop.quitFlag ? -1 : 0;
}

}  // namespace quillo

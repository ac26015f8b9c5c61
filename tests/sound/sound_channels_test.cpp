// Sound channels as a player hears them: scripts drive the sound commands and
// the mixed output is captured headless, in lock-step with the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/wave_file.h"
#include "common/byte_reader.h"
#include "objects/object_tree.h"
#include "sound/channel_ops.h"
#include "sound/sound_errors.h"
#include "sound/sound_requests.h"
#include "support/script_run.h"
#include "tone_encoding/tone_encoding.h"

namespace quillo::test {
namespace {

constexpr int rate = 44100;  // the output's rate: the mixer takes these files sample for sample

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A stereo WAVE at the output rate whose frame i holds the value i in both
// channels, so the output tells which frame of the file played.
void writeRamp(ScriptRun& run, const char* name, int frames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) samples.insert(samples.end(), {int16_t(i), int16_t(i)});
  writeFile(run.game.path() / name, tones::pcmWaveFile(samples, 2, rate));
}

// The left channel of everything captured.
std::vector<int> heardLeft(const ScriptRun& run) {
  const std::span<const int16_t> audio = run.platform.capturedAudio();
  std::vector<int> left;
  for (size_t i = 0; i < audio.size(); i += 2) left.push_back(audio[i]);
  return left;
}

struct SoundRun : ScriptRun {
  SoundRun() { platform.captureAudio(); }
};

// Where each stretch of sound starts: the first sample after silence.
std::vector<size_t> soundStarts(const std::vector<int>& left) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < left.size(); ++i) {
    if (left[i] != 0 && (i == 0 || left[i - 1] == 0)) starts.push_back(i);
  }
  return starts;
}

TEST(SoundChannels, OnePassThenSilenceAndTheChannelEmpties) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate / 5);  // 200 ms
  ASSERT_RUNS(run, R"(
var int playing[2]
*SYSTEM_START
sound channel="a", file="ramp.wav", playCount=1, play=1
soundInformation channel="a", playing=1, result=playing[0]
wait frames=60
soundInformation channel="a", playing=1, result=playing[1]
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("playing", 0), 1);
  EXPECT_EQ(run.integer("playing", 1), 0);
  const std::vector<int> left = heardLeft(run);
  ASSERT_FALSE(left.empty());
  // The ramp rises to its last frame once and everything after it is silent.
  const auto last = std::find(left.begin(), left.end(), rate / 5 - 1);
  ASSERT_NE(last, left.end());
  EXPECT_TRUE(std::all_of(last + 1, left.end(), [](int v) { return v == 0; }));
}

TEST(SoundChannels, EndlessLoopRepeatsTheWholeSound) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate / 5);
  ASSERT_RUNS(run, R"(
var int passes
*SYSTEM_START
sound channel="a", file="ramp.wav", play=1
wait frames=60
soundInformation channel="a", passesDone=1, result=passes
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_GE(run.integer("passes", 0), 3);
  const std::vector<int> left = heardLeft(run);
  // Every wrap goes from the last frame straight to the first.
  int wraps = 0;
  for (size_t i = 1; i < left.size(); ++i) {
    if (left[i - 1] == rate / 5 - 1) {
      EXPECT_EQ(left[i], 0) << "at " << i;
      ++wraps;
    }
  }
  EXPECT_GE(wraps, 3);
}

TEST(SoundChannels, LoopEndCutsEveryPassOnAWholeFrame) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate / 2);
  // 103 ms of 4-byte frames is 18169.2 bytes: the pass ends after frame 4541.
  ASSERT_RUNS(run, R"(
*SYSTEM_START
sound channel="a", file="ramp.wav", loopEnd=103, play=1
wait frames=40
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const std::vector<int> left = heardLeft(run);
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 4541);
  int wraps = 0;
  for (size_t i = 1; i < left.size(); ++i) {
    if (left[i - 1] == 4541) {
      EXPECT_EQ(left[i], 0);
      ++wraps;
    }
  }
  EXPECT_GE(wraps, 3);
}

TEST(SoundChannels, NegativeStartPlaysSilenceFirst) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate);
  ASSERT_RUNS(run, R"(
*SYSTEM_START
sound channel="a", file="ramp.wav", start=-300, play=1
wait frames=40
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const std::vector<int> left = heardLeft(run);
  // Frame 1 of the file sounds 300 ms after frame 0 of the lead-in.
  const auto first = std::find(left.begin(), left.end(), 1);
  ASSERT_NE(first, left.end());
  const auto played = static_cast<size_t>(first - left.begin());
  // The play request ran in the first frame, at most one frame after the output opened.
  EXPECT_GE(played, size_t{rate * 300 / 1000});
  EXPECT_LE(played, size_t{rate * 340 / 1000});
  EXPECT_TRUE(std::all_of(left.begin(), first - 1, [](int v) { return v == 0; }));
}

TEST(SoundChannels, StartBeyondTheLengthSeeksToTenMillisecondsBeforeTheEnd) {
  SoundChannel channel;  // half a second of 16-bit stereo at 44100 Hz
  channel.waveFormat = {2, rate, 16};
  channel.bytesPerSecond = 176400;
  channel.pcmSize = 88200;
  channel.lengthMs = 500;
  const std::pair<int64_t, int64_t> cases[] = {{500, 490}, {9000, 490}, {120, 120}, {0, 0}};
  for (const auto& [asked, expectedMs] : cases) {
    ASSERT_EQ(seekChannel(channel, asked, -1, -1), 0);
    EXPECT_EQ(channel.decoderPosition, expectedMs * 176400 / 1000) << asked;
    EXPECT_EQ(channel.decodedBytes, expectedMs * 176400 / 1000) << asked;
    EXPECT_EQ(channel.pendingSilence, 0);
  }
  // Before the start: silence of whole frames, the data from its first byte.
  ASSERT_EQ(seekChannel(channel, -3, -1, -1), 0);
  EXPECT_EQ(channel.pendingSilence, 528);  // 529.2 bytes down to whole frames
  EXPECT_EQ(channel.decodedBytes, -529);
  EXPECT_EQ(channel.decoderPosition, 0);
}

TEST(SoundChannels, InactiveWindowPausesAndResumesWhereItStopped) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate);
  run.platform.onFrame = [&](uint64_t frame) {
    Event focus;
    focus.window = run.engine.display.windows[0].handle;
    focus.kind = frame == 20 ? EventKind::deactivate : EventKind::activate;
    if (frame == 20 || frame == 50) run.platform.pushEvent(focus);
  };
  ASSERT_RUNS(run, R"(
*SYSTEM_START
wait frames=1
systemSettings runWhileInactive=0
sound channel="a", file="ramp.wav", play=1
wait frames=55
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const std::vector<int> left = heardLeft(run);
  const std::vector<size_t> starts = soundStarts(left);
  ASSERT_EQ(starts.size(), 2u);
  // After the gap the ramp goes on from the frame it stopped at (to the
  // millisecond the position is kept in).
  size_t end = starts[1];
  while (left[end - 1] == 0) --end;
  const int paused = left[end - 1];
  EXPECT_LE(left[starts[1]], paused + 1);
  EXPECT_GE(left[starts[1]], paused + 1 - rate / 1000);
  // The pause lasted about as long as the window was inactive.
  EXPECT_GE(starts[1] - end, size_t{rate * 25 / 60});
}

TEST(SoundChannels, StopThenPlayRestartsAtOnce) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate);
  ASSERT_RUNS(run, R"(
var int state[2]
*SYSTEM_START
sound channel="a", file="ramp.wav", play=1
wait frames=20
sound channel="a", play=0, fadeTime=2000
sound channel="a", play=1
soundInformation channel="a", playing=1, result=state[0]
soundInformation channel="a", volume=1, result=state[1]
wait frames=10
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("state", 0), 1);
  const std::vector<int> left = heardLeft(run);
  // The ramp climbs for 20 frames, then starts again from its first frames.
  const auto peak = std::max_element(left.begin(), left.end());
  EXPECT_GT(*peak, rate / 4);
  EXPECT_LT(*peak, rate / 2);
  const auto restart = std::find_if(peak + 1, left.end(), [](int v) { return v != 0; });
  ASSERT_NE(restart, left.end());
  EXPECT_LT(*restart, rate / 30);
}

TEST(SoundChannels, GroupVolumeSilencesChildrenButKeepsTheirVolumes) {
  SoundRun run;
  writeRamp(run, "ramp.wav", rate);
  ASSERT_RUNS(run, R"(
var int volume[2]
*SYSTEM_START
sound channel="g/"
sound channel="g/a", file="ramp.wav", play=1
wait frames=10
sound channel="g/", volume=0
wait frames=10
soundInformation channel="g/a", volume=1, result=volume[0]
soundInformation channel="g/", volume=1, result=volume[1]
quit
)",
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("volume", 0), 256);
  EXPECT_EQ(run.integer("volume", 1), 0);
  const std::vector<int> left = heardLeft(run);
  const std::vector<size_t> starts = soundStarts(left);
  ASSERT_EQ(starts.size(), 1u);
  // Silent from the frame after the group's change to the end.
  size_t last = left.size();
  while (last > 0 && left[last - 1] == 0) --last;
  EXPECT_LT(last, size_t{rate * 22 / 60});
  EXPECT_GT(last, size_t{rate * 9 / 60});
}

TEST(SoundChannels, DisablingAChannelOrItsGroupSilencesIt) {
  for (const char* disabled : {"g/a", "g/"}) {
    SoundRun run;
    writeRamp(run, "ramp.wav", rate);
    ASSERT_RUNS(run,
                std::string(R"(
*SYSTEM_START
sound channel="g/"
sound channel="g/a", file="ramp.wav", play=1
wait frames=10
sound channel=")") + disabled +
                    R"(", enable=0
wait frames=10
sound channel=")" + disabled +
                    R"(", enable=1
wait frames=10
quit
)",
                "", 100);
    EXPECT_EQ(run.errors(), std::vector<int>{});
    // Heard for 10 frames, silent for the next 10, heard again.
    const std::vector<size_t> starts = soundStarts(heardLeft(run));
    ASSERT_EQ(starts.size(), 2u) << disabled;
    EXPECT_NEAR(static_cast<double>(starts[1] - starts[0]), rate / 3.0, rate / 60.0) << disabled;
  }
}

TEST(SoundChannels, ChainedOggEndsTheRunWithItsMessage) {
  ScriptRun run;
  const std::vector<int16_t> tone = tones::sineTone(1, 22050, 440, 0.2);
  std::vector<uint8_t> chained = tones::oggVorbisFile(tone, 1, 22050, 0.3f, 1);
  const std::vector<uint8_t> second = tones::oggVorbisFile(tone, 1, 22050, 0.3f, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  writeFile(run.game.path() / "two.ogg", chained);
  ASSERT_RUNS(run, R"(
var int after = 0
*SYSTEM_START
sound channel="a", file="two.ogg", play=1
wait frames=5
after = 1
quit
)",
              "", 20);
  EXPECT_EQ(run.integer("after"), 0);
  ASSERT_FALSE(run.platform.messageBoxes.empty());
  EXPECT_EQ(run.platform.messageBoxes.back().caption, "DEBUG Message");
  EXPECT_EQ(run.platform.messageBoxes.back().text, "複数曲連結OGGには対応していません。");
}

TEST(SoundChannels, OggPlaysAndReportsItsFormat) {
  SoundRun run;
  writeFile(run.game.path() / "tone.ogg",
            tones::oggVorbisFile(tones::sineTone(2, rate, 440, 1.0), 2, rate));
  ASSERT_RUNS(run, R"(
var int got[6]
*SYSTEM_START
sound channel="a", file="tone", play=1
wait frames=30
soundInformation channel="a", format=1, result=got[0]
soundInformation channel="a", length=1, result=got[1]
soundInformation channel="a", channels=1, sampleRate=1, result=got[2]
soundInformation channel="a", decodeKind=1, result=got[3]
soundInformation channel="a", position=1, result=got[4]
wait frames=60
soundInformation channel="a", passesDone=1, result=got[5]
quit
)",
              "", 120);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("got", 0), 1);
  EXPECT_EQ(run.integer("got", 1), 1000);
  EXPECT_EQ(run.integer("got", 2), rate);  // the later selector wins
  EXPECT_EQ(run.integer("got", 3), 1);
  EXPECT_NEAR(static_cast<double>(run.integer("got", 4)), 500.0, 40.0);
  EXPECT_EQ(run.integer("got", 5), 1);
  // The tone goes on through the loop: loud in every tenth of a second.
  const std::vector<int> left = heardLeft(run);
  for (size_t tenth = 1; tenth + 1 < left.size() / (rate / 10); ++tenth) {
    const auto from = left.begin() + static_cast<std::ptrdiff_t>(tenth * rate / 10);
    EXPECT_GT(*std::max_element(from, from + rate / 10), 8000) << "tenth " << tenth;
  }
}

TEST(SoundCommands, QueriesDeletesAndMissingThings) {
  ScriptRun run;
  std::vector<int16_t> stereo;
  for (int i = 0; i < rate / 10; ++i) stereo.insert(stereo.end(), {1000, -2000});
  writeFile(run.game.path() / "pair.wav", tones::pcmWaveFile(stereo, 2, rate));
  ASSERT_RUNS(run, R"(
var int got[8]
var string name = "x"
*SYSTEM_START
sound channel="ghost"
soundInformation channel="ghost", loaded=1, result=got[0]
soundInformation channel="ghost", fileName=1, result=name
sound channel="b", file="missing.wav", play=1
soundInformation channel="b", loaded=1, result=got[1]
sound channel="g/"
sound channel="g/c", file="pair.wav", play=1
wait frames=3
soundInformation channel="g/c", firstLevel=1, result=got[2]
soundInformation channel="g/c", secondLevel=1, result=got[3]
soundInformation channel="b", position=1, result=got[4]
deleteSound channel="g/"
soundInformation channel="g/", loaded=1, result=got[5]
quit
)",
              "", 30);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("got", 0), 0);
  EXPECT_EQ(run.text("name"), "");
  EXPECT_EQ(findNode(run.engine, run.engine.objects.sounds, "S0/ghost", findPlain), nullptr);
  EXPECT_EQ(run.integer("got", 1), 0);  // created, but nothing loaded
  EXPECT_EQ(run.integer("got", 2), 1000);
  EXPECT_EQ(run.integer("got", 3), 2000);
  EXPECT_EQ(run.integer("got", 4), 0);
  EXPECT_EQ(run.integer("got", 5), 0);
  EXPECT_EQ(findNodeQuietly(run.engine.objects.sounds, "S0/g/c", findPlain), nullptr);
}

TEST(SoundCommands, FileIntoAMissingGroupIsAnError) {
  ScriptRun run;
  writeRamp(run, "ramp.wav", 100);
  ASSERT_RUNS(run, "*SYSTEM_START\nsound channel=\"g/\", file=\"ramp.wav\"\nquit\n", "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{101292});
}

TEST(SoundQueue, AFullQueueIsReported) {
  ScriptRun run;
  ASSERT_RUNS(run, "*SYSTEM_START\nquit\n", "", 3);
  Engine& engine = run.engine;
  // Nothing serves the queue here: the 1024th request meets the read index.
  engine.sound.readIndex = engine.sound.writeIndex = 0;
  ObjectNode* node = engine.objects.sounds.root;
  for (int i = 0; i < 1023; ++i) postSoundRequest(engine, node, SoundRequestCode::nothing, 0);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  postSoundRequest(engine, node, SoundRequestCode::nothing, 0);
  EXPECT_EQ(run.errors(), std::vector<int>{110200});
}

TEST(SoundGain, DecibelsPanAndFrequency) {
  EXPECT_EQ(attenuationOf(256), 0);
  EXPECT_EQ(attenuationOf(128), -1204);
  EXPECT_EQ(attenuationOf(0), -10000);
  EXPECT_EQ(attenuationOf(1), -9632);
  EXPECT_EQ(panOf(256), 0);
  EXPECT_EQ(panOf(128), -1204);
  EXPECT_EQ(panOf(384), 1204);
  EXPECT_EQ(panOf(0), -10000);
  EXPECT_EQ(panOf(600), 0);
  EXPECT_EQ(frequencyOf(256, 44100), 44100u);
  EXPECT_EQ(frequencyOf(0, 44100), 22050u);
  EXPECT_EQ(frequencyOf(512, 44100), 66150u);
  EXPECT_EQ(frequencyOf(-5, 44100), 44100u);
}

// ------------------------------------------------------------ memory

// A WAVE header that claims whatever it is given, then `dataBytes` of zeros
// (or a data size of `claimedData` with only those bytes present).
std::vector<uint8_t> claimingWave(uint16_t tag, uint16_t channels, uint32_t rate,
                                  uint16_t blockAlign, uint16_t bits, uint32_t dataBytes,
                                  uint32_t claimedData = 0) {
  ByteWriter file;
  file.raw("RIFF");
  file.u32(36 + dataBytes);
  file.raw("WAVEfmt ");
  file.u32(16);
  file.u16(tag);
  file.u16(channels);
  file.u32(rate);
  file.u32(rate * blockAlign);
  file.u16(blockAlign);
  file.u16(bits);
  file.raw("data");
  file.u32(claimedData != 0 ? claimedData : dataBytes);
  file.bytes().resize(file.size() + dataBytes, 0);
  return std::move(file.bytes());
}

// What the blocks of one channel take: carry, work (half + carry), the mixer's second.
constexpr uint64_t channelBytes(uint64_t bytesPerSecond) {
  return 4096 + (bytesPerSecond / 2 + 4096) + bytesPerSecond;
}
constexpr uint64_t keepAliveBytes = channelBytes(8000);  // 8-bit mono at 8000 Hz
constexpr uint64_t rampBytes = channelBytes(4 * rate);   // 16-bit stereo at the output rate

// What the sound channels hold of the media budget.
uint64_t soundShares(Engine& engine) {
  uint64_t held = 0;
  visitChildren(*engine.objects.sounds.root, [&](ObjectNode& node) {
    if (node.soundChannel) {
      held += node.soundChannel->bufferShare.bytes() + node.soundChannel->pcmShare.bytes();
    }
    return 0;
  });
  return held;
}

// Pictures draw on the same budget: at every frame start it is set to leave
// the sound channels `room` bytes in all beside what the rest holds.
void limitSoundMemory(ScriptRun& run, uint64_t room) {
  run.platform.onFrame = [&run, room](uint64_t) {
    Engine& engine = run.engine;
    engine.mediaMemory.setLimit(engine.mediaMemory.used() - soundShares(engine) + room);
  };
}

std::string lastMessage(const ScriptRun& run) {
  return run.platform.messageBoxes.empty() ? "" : run.platform.messageBoxes.back().text;
}

TEST(SoundChannelMemory, UnplayableFormatsAreRefusedWithNothingAllocated) {
  ScriptRun run;
  ASSERT_RUNS(run, "*SYSTEM_START\nquit\n", "", 3);
  Engine& engine = run.engine;
  const uint64_t before = engine.mediaMemory.used();
  const audio::PcmFormat refused[] = {
      {1, 4000000000u, 16},     {255, 44100, 16}, {2, 44100, 24},
      {0xFFFF, 0xFFFFFFFF, 16}, {1, 99, 8},       {2, 200001, 16},
  };
  for (const audio::PcmFormat& format : refused) {
    SCOPED_TRACE(testing::Message() << format.channels << " channels at " << format.sampleRate);
    SoundChannel channel;
    channel.waveFormat = format;
    EXPECT_EQ(buildChannelBuffer(engine, channel), sound_error::bufferNotCreated);
    EXPECT_TRUE(channel.carryBuffer.empty());
    EXPECT_TRUE(channel.workBuffer.empty());
    EXPECT_EQ(channel.soundBuffer, nullptr);
    EXPECT_EQ(engine.mediaMemory.used(), before);
  }
  // The largest playable format: a second of four-byte frames at 200000 Hz.
  SoundChannel channel;
  channel.waveFormat = {2, 200000, 16};
  ASSERT_EQ(buildChannelBuffer(engine, channel), 0);
  EXPECT_EQ(channel.bufferBytes, 800000);
  EXPECT_EQ(channel.workBuffer.size(), 404096u);
  EXPECT_EQ(channel.carryBuffer.size(), 4096u);
  EXPECT_EQ(engine.mediaMemory.used(), before + channelBytes(800000));
  releaseChannelBuffer(channel, true);
  EXPECT_EQ(engine.mediaMemory.used(), before);
}

TEST(SoundChannelMemory, HostileWaveFilesEndWithTheirErrorBeforeAnythingIsTaken) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int error;
  };
  const Case cases[] = {
      {"4 GHz", claimingWave(1, 1, 4000000000u, 2, 16, 4), sound_error::bufferNotCreated},
      {"255 channels", claimingWave(1, 255, 44100, 510, 16, 510), sound_error::bufferNotCreated},
      {"block align beyond the samples", claimingWave(1, 1, 44100, 0xFFFF, 16, 4),
       sound_error::bufferNotCreated},
      {"mu-law at 4 GHz", claimingWave(7, 2, 4000000000u, 2, 8, 64), sound_error::bufferNotCreated},
      {"data beyond the file", claimingWave(1, 1, 44100, 2, 16, 4, 0xFFFFFFF0u),
       audio::wave_error::noDataChunk},
      {"no rate", claimingWave(1, 1, 0, 2, 16, 4), audio::wave_error::badFormatChunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    // Room for the keep-alive channel and not one block more: a channel that
    // took anything before judging its format would fail for memory instead.
    limitSoundMemory(run, keepAliveBytes);
    writeFile(run.game.path() / "snd.wav", c.file);
    ASSERT_RUNS(run, "*SYSTEM_START\nsound channel=\"a\", file=\"snd.wav\", play=1\nquit\n", "",
                10);
    EXPECT_EQ(lastMessage(run), soundErrorMessage(c.error));
    EXPECT_EQ(soundShares(run.engine), 0u);
  }
}

TEST(SoundChannelMemory, EachBlockPastTheBudgetGivesItsOwnError) {
  // Two ramps where one fits: the second fails at the block the budget ends in.
  struct Case {
    uint64_t spare;  // bytes left for the second channel
    int error;       // 0: both play
  };
  const Case cases[] = {
      {0, sound_error::carryNoMemory},
      {4096, sound_error::workNoMemory},
      {4096 + 4 * rate / 2 + 4096, sound_error::bufferNotCreated},
      {rampBytes - 1, sound_error::bufferNotCreated},
      {rampBytes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spare);
    ScriptRun run;
    limitSoundMemory(run, keepAliveBytes + rampBytes + c.spare);
    writeRamp(run, "ramp.wav", rate / 10);
    ASSERT_RUNS(run, R"(
*SYSTEM_START
sound channel="a", file="ramp.wav", play=1
sound channel="b", file="ramp.wav", play=1
wait frames=3
quit
)",
                "", 20);
    EXPECT_EQ(lastMessage(run), c.error == 0 ? "" : soundErrorMessage(c.error));
    EXPECT_EQ(soundShares(run.engine), 0u);
  }
}

TEST(SoundChannelMemory, DecodedSamplesCountAgainstTheBudget) {
  // A second of mu-law mono decodes to 88200 bytes and streams as 16-bit mono.
  const uint64_t decoded = 2 * rate, streamed = channelBytes(2 * rate);
  const std::pair<uint64_t, int> cases[] = {
      {decoded - 1, sound_error::workNoMemory},
      {decoded + streamed - 1, sound_error::bufferNotCreated},
      {decoded + streamed, 0},
  };
  for (const auto& [room, error] : cases) {
    SCOPED_TRACE(room);
    ScriptRun run;
    limitSoundMemory(run, keepAliveBytes + room);
    writeFile(run.game.path() / "coded.wav", claimingWave(7, 1, rate, 1, 8, rate));
    ASSERT_RUNS(run, "*SYSTEM_START\nsound channel=\"a\", file=\"coded.wav\", play=1\nquit\n", "",
                10);
    EXPECT_EQ(lastMessage(run), error == 0 ? "" : soundErrorMessage(error));
    EXPECT_EQ(soundShares(run.engine), 0u);
  }
}

TEST(SoundChannelMemory, ReleasedChannelsGiveTheirShareBack) {
  ScriptRun run;
  // Room for one ramp at a time: each step below fails unless the last one
  // gave its blocks back.
  limitSoundMemory(run, keepAliveBytes + rampBytes);
  writeRamp(run, "ramp.wav", rate / 10);
  writeRamp(run, "other.wav", rate / 5);
  ASSERT_RUNS(run, R"(
*SYSTEM_START
sound channel="a", file="ramp.wav", play=1
wait frames=2
sound channel="a", file="other.wav", play=1
wait frames=2
sound channel="a", pause=1
sound channel="a", pause=0
wait frames=2
deleteSound channel="a"
sound channel="b", file="ramp.wav", playCount=1, play=1
wait frames=30
sound channel="c", file="ramp.wav", play=1
wait frames=2
quit
)",
              "", 60);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(lastMessage(run), "");
  EXPECT_EQ(soundShares(run.engine), 0u);
}

}  // namespace
}  // namespace quillo::test

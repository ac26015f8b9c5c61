// Sound channels as a player hears them: scripts drive the sound commands and
// the mixed output is captured headless, in lock-step with the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "objects/object_tree.h"
#include "sound/channel_ops.h"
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

}  // namespace
}  // namespace quillo::test

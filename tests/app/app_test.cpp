// The quillo program as users and tools run it: options, exit codes, the
// screenshot, both backends and the instance guard between processes.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_reader.h"
#include "scriptdata/command_args.h"
#include "storage/data_keys.h"
#include "support/file_io.h"
#include "support/golden.h"
#include "support/process_run.h"
#include "support/test_game.h"
#include "writers/data_writers.h"
#include "writers/minimal_game.h"
#include "writers/script_body_writer.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// A quillo run: the child and the file its standard error goes to.
struct Process : test::ChildProcess {
  fs::path errorFile;
  std::string errors() const { return test::readText(errorFile); }
};

// Starts quillo with the given arguments; stderr goes to a file of the run's folder,
// which is also the current folder of the process when `startInFolder` is set.
Process start(const test::TempFolder& folder, std::vector<std::string> args,
              std::vector<std::string> extraEnv = {}, bool startInFolder = false) {
  static int runs = 0;
  const fs::path errorFile = folder.path() / ("stderr-" + std::to_string(runs++) + ".txt");
  test::ProcessSetup setup{.errors = errorFile, .environment = std::move(extraEnv)};
  if (startInFolder) setup.folder = folder.path();
  return {test::startProcess(QUILLO_BINARY, args, setup), errorFile};
}

int run(const test::TempFolder& folder, std::vector<std::string> args,
        std::vector<std::string> extraEnv = {}) {
  return start(folder, std::move(args), std::move(extraEnv)).wait();
}

bool readPngSize(const fs::path& file, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

const std::string offscreen = "SDL_VIDEODRIVER=offscreen";

TEST(App, OptionsAndExitCodes) {
  test::GameFolder game;
  const std::string dir = game.path().string();
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"--version"}, 0},
      {{"--help"}, 0},
      {{dir, "--headless", "--frames", "60"}, 0},
      {{"--headless", "--frames", "3"}, 0},  // the bundled demo game
      {{dir, "--bogus"}, 2},
      {{dir, "--frames", "x"}, 2},
      {{dir, "--frames"}, 2},
      {{dir, "--headless", "--frames", "60", "--timeout", "60"}, 0},  // ends well in time
      {{dir, "--timeout", "5"}, 2},  // a wall-clock limit is for headless runs
      {{dir, "--headless", "--timeout", "0"}, 2},
      {{dir, "--headless", "--timeout"}, 2},
      {{dir, dir}, 2},
      {{dir, "--input", "t.txt"}, 2},               // input timelines are for headless runs
      {{dir, "--screenshot-at", "2", "x.png"}, 2},  // and so are frame screenshots
      {{dir, "--headless", "--screenshot-at", "0", "x.png"}, 2},  // frames count from 1
      {{dir, "--headless", "--screenshot-at", "2"}, 2},
      {{dir, "--audio-out", "x.wav"}, 2},  // sound capture is for headless runs too
      {{dir, "--headless", "--audio-out"}, 2},
      {{dir, "--headless", "--frames", "2", "--clock", "2024-02-29T13:45:30"}, 0},
      {{dir, "--clock", "2024-01-01T00:00:00"}, 2},  // a set calendar is for headless runs
      {{dir, "--headless", "--clock"}, 2},
      {{dir, "--headless", "--clock", "2024-13-01T00:00:00"}, 2},
      {{dir, "--headless", "--audio-out", (game.path() / "no-folder" / "x.wav").string()}, 1},
      {{dir, "--headless", "--input", (game.path() / "missing.txt").string()}, 2},
      {{(game.path() / "no-such-game").string(), "--headless"}, 1},
      {{dir, "--headless", "--frames", "5", "--", "/info"}, 1},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(run(game, c.args), c.code);
  }
}

TEST(App, HeadlessErrorsGoToStandardErrorInUtf8) {
  test::GameFolder game;
  Process process = start(game, {game.path().string(), "--headless", "--", "/info"});
  EXPECT_EQ(process.wait(), 1);
  EXPECT_EQ(process.errors().rfind("error 100000\nThis program uses", 0), 0u) << process.errors();
}

TEST(App, ATimeoutEndsAScriptThatNeverWaits) {
  // A folder of sources: the loop runs in the first frame and never yields.
  test::TempFolder game;
  std::ofstream(game.path() / "game.qlp") << "title = \"Endless\"\n";
  std::ofstream(game.path() / "main.qs") << "*SYSTEM_START\nloop\nend\n";
  Process process =
      start(game, {game.path().string(), "--headless", "--frames", "10", "--timeout", "1"});
  EXPECT_EQ(process.wait(), 1);
  EXPECT_NE(process.errors().find("quillo: timed out: the run passed --timeout 1 (seconds) at "
                                  "frame 1\n"),
            std::string::npos)
      << process.errors();
}

TEST(App, ACatalogueOfHugeArraysStopsAtTheGamesVariableBudget) {
  // 4 000 integer arrays of 4 M elements (128 GB) against a budget of 64 MiB.
  test::GameFolder game;
  std::vector<VariableSource> arrays;
  for (uint16_t k = 0; k < 4000; ++k) {
    arrays.push_back({.variable = static_cast<uint16_t>(1000 + k), .sizes = {4'000'000}});
  }
  const FormatDescriptor format{.version = dataFormatVersion, .highestVariable = 4999};
  ASSERT_TRUE(writeGameFiles(game.path(), {{"qlbin\\qlt.qbn", writeFormatDescriptor(format)},
                                           {"qlbin\\qlv.qbn", writeVariableCatalogue(arrays)}}));
  std::ofstream(game.path() / "quillo.ini") << "variableMemoryLimit = 64\n";

  Process process = start(game, {game.path().string(), "--headless", "--frames", "5"});
  EXPECT_EQ(process.wait(), 1);
  EXPECT_NE(process.errors().find("error 100010\n"), std::string::npos) << process.errors();
  EXPECT_LT(process.peakKiB, 512 * 1024);
}

TEST(App, ScreenshotHoldsTheLastPicture) {
  test::GameFolder game;
  const fs::path shot = game.path() / "shot.png";
  EXPECT_EQ(run(game, {game.path().string(), "--headless", "--frames", "5", "--screenshot", shot}),
            0);
  int width = 0, height = 0;
  ASSERT_TRUE(readPngSize(shot, width, height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST(App, ScreenshotAtWritesThePictureOfEachFrameAsked) {
  test::TempFolder folder;
  const fs::path second = folder.path() / "frame2.png";
  const fs::path fifth = folder.path() / "frame5.png";
  const fs::path final = folder.path() / "final.png";
  Process process = start(folder, {"--headless", "--frames", "5", "--screenshot-at", "2", second,
                                   "--screenshot-at", "5", fifth, "--screenshot", final});
  EXPECT_EQ(process.wait(), 0) << process.errors();
  for (const fs::path& shot : {second, fifth}) {
    int width = 0, height = 0;
    EXPECT_TRUE(readPngSize(shot, width, height)) << shot;
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
  }
  // The last frame's picture is the one the run ends with.
  EXPECT_EQ(test::readText(fifth), test::readText(final));
}

TEST(App, ScreenshotAtAFrameTheRunNeverReachedFails) {
  test::TempFolder folder;
  const fs::path late = folder.path() / "late.png";
  Process process = start(folder, {"--headless", "--frames", "3", "--screenshot-at", "4", late});
  EXPECT_EQ(process.wait(), 1);
  EXPECT_NE(process.errors().find("quillo: the run ended at frame 3 before frame 4"),
            std::string::npos)
      << process.errors();
  EXPECT_TRUE(fs::exists(late)) << "the final picture stands in for it";
}

TEST(App, RelativeOutputPathsAreTakenFromTheStartingFolder) {
  // The run itself moves into the game folder.
  test::TempFolder folder;
  Process process =
      start(folder,
            {"--headless", "--frames", "3", "--screenshot-at", "2", "frame2.png", "--screenshot",
             "final.png", "--dump-variables", "variables.json", "--audio-out", "sound.wav"},
            {}, true);
  EXPECT_EQ(process.wait(), 0) << process.errors();
  for (const char* name : {"frame2.png", "final.png", "variables.json", "sound.wav"}) {
    EXPECT_TRUE(fs::exists(folder.path() / name)) << name;
  }
}

TEST(App, AudioOutWritesTheSameWavOnEveryRun) {
  test::GameFolder game;
  const fs::path first = game.path() / "first.wav";
  const fs::path second = game.path() / "second.wav";
  for (const fs::path& file : {first, second}) {
    Process process =
        start(game, {game.path().string(), "--headless", "--frames", "30", "--audio-out", file});
    EXPECT_EQ(process.wait(), 0) << process.errors();
  }
  const std::string wave = test::readText(first);
  ASSERT_GE(wave.size(), 44u);
  ByteReader header(reinterpret_cast<const uint8_t*>(wave.data()), 44);
  EXPECT_EQ(header.text(4), "RIFF");
  EXPECT_EQ(header.u32(), wave.size() - 8);
  EXPECT_EQ(header.text(8), "WAVEfmt ");
  header.skip(20);  // the format chunk; platform tests check its fields
  EXPECT_EQ(header.text(4), "data");
  EXPECT_EQ(header.u32(), wave.size() - 44);
  EXPECT_EQ(wave, test::readText(second));
}

TEST(App, TheSdlBackendRunsOffscreen) {
  test::GameFolder game;
  const fs::path shot = game.path() / "shot.png";
  Process process =
      start(game, {game.path().string(), "--frames", "30", "--screenshot", shot}, {offscreen});
  const int code = process.wait();
  if (process.errors().find("no display") != std::string::npos) GTEST_SKIP() << process.errors();
  EXPECT_EQ(code, 0) << process.errors();
  int width = 0, height = 0;
  ASSERT_TRUE(readPngSize(shot, width, height));
  EXPECT_EQ(width, 640);
}

TEST(App, DumpsTheGamesVariablesAsJson) {
  test::GameFolder game;
  VariableSource declared;
  declared.variable = 1000;
  declared.initialInteger = 5;
  const VariableSource declarations[] = {declared};
  ASSERT_TRUE(
      writeGameFiles(game.path(), {{"qlbin\\qlv.qbn", writeVariableCatalogue(declarations)}}));
  const fs::path dump = game.path() / "variables.json";
  EXPECT_EQ(
      run(game, {game.path().string(), "--headless", "--frames", "2", "--dump-variables", dump}),
      0);
  EXPECT_EQ(test::readText(dump),
            "{\"variables\":[{\"number\":1000,\"type\":\"int\",\"dims\":[],\"values\":[5]}]}\n");
}

// Counts the lock files in this test process's runtime folder whose name
// holds `part`. A lock file lives only while its lock is held.
int lockFiles(const std::string& part = "") {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(getenv("XDG_RUNTIME_DIR"))) {
    count += entry.path().extension() == ".lock" &&
             entry.path().filename().string().find(part) != std::string::npos;
  }
  return count;
}

TEST(App, ASecondCopyOfARunningGameLeavesWithCodeZero) {
  test::GameFolder game;
  // A windowed run paces in real time, so the first copy is still running
  // when the second starts; it is given far more frames than the test needs
  // (and stopped at the end) so that a slow machine cannot let it finish first.
  Process first = start(game, {game.path().string(), "--frames", "60000"}, {offscreen});
  // Past the start-up lock, the first copy holds one lock named after its folder.
  const std::string folder = game.path().filename().string();
  auto started = [&] { return lockFiles() == 1 && lockFiles(folder) == 1; };
  for (int i = 0; i < 1000 && !started(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(started()) << "the first copy did not start";
  const fs::path shot = game.path() / "second.png";
  EXPECT_EQ(run(game, {game.path().string(), "--headless", "--frames", "5", "--screenshot", shot}),
            0);
  EXPECT_FALSE(fs::exists(shot)) << "the second copy ran frames";
  kill(first.pid, SIGTERM);
  first.wait();
}

// A frame of the demo to capture, and the golden file its crop must match.
struct DemoShot {
  const char* frame;
  const char* golden;
};

// Runs the bundled demo headless with `args`, capturing `shots`, and matches
// the crop of each (left, top, width × height of the 640 × 480 picture)
// against its golden.
void expectDemoShots(const test::TempFolder& out, std::vector<std::string> args,
                     const std::vector<DemoShot>& shots, int left, int top, int width, int height) {
  args.insert(args.begin(), "--headless");
  for (const DemoShot& shot : shots) {
    args.insert(args.end(),
                {"--screenshot-at", shot.frame, (out.path() / shot.golden).string() + ".png"});
  }
  Process process = start(out, args);
  ASSERT_EQ(process.wait(), 0) << process.errors();
  for (const DemoShot& shot : shots) {
    Picture picture;
    std::string error;
    ASSERT_TRUE(test::readPng(out.path() / (std::string(shot.golden) + ".png"), picture, error))
        << error;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_TRUE(test::matchesGolden(shot.golden, picture.pixels.data() + top * 640 + left, width,
                                    height, 640));
  }
}

// The bundled demo as a replay: its scene before, halfway through and after
// the night's wipe (the shadow in all three, the night's wave in the last),
// each held by a golden crop around the character.
TEST(App, TheDemoReplaysItsScene) {
  test::TempFolder out;
  expectDemoShots(out, {"--frames", "140"},
                  {{"30", "demo_day"}, {"94", "demo_wipe_halfway"}, {"140", "demo_night"}}, 200,
                  110, 240, 180);
}

// The demo's story page, replayed with a click: the first page halfway
// typed, complete and waiting, and the second page typing after the click,
// each held by a golden crop of the message window.
TEST(App, TheDemoSpeaks) {
  test::TempFolder out;
  const fs::path timeline = out.path() / "click.timeline";
  // The player gives a name in the text-input dialog, and she says it.
  std::ofstream(timeline) << "0 answer text ミオ\n300 mousedown left\n302 mouseup left\n";
  expectDemoShots(
      out, {"--frames", "330", "--input", timeline.string()},
      {{"170", "demo_story_typing"}, {"290", "demo_story_page"}, {"330", "demo_story_next"}}, 20,
      356, 600, 112);
}

// The demo's glow follows the mouse over the night and two wheel notches
// brighten it: before the mouse moves, and after, held by a golden crop
// around where the mouse went.
TEST(App, TheDemosGlowFollowsTheMouse) {
  test::TempFolder out;
  const fs::path timeline = out.path() / "mouse.timeline";
  std::ofstream(timeline) << "200 mousemove 200 220\n205 wheel 120\n207 wheel 120\n";
  expectDemoShots(out, {"--frames", "215", "--input", timeline.string()},
                  {{"150", "demo_glow_resting"}, {"215", "demo_glow_following"}}, 100, 120, 200,
                  200);
}

// The demo's star, stepped through its image container by the script: it
// lights up a second after the night has come (frame 186, the container's
// first picture) and is at its dimmest three pictures later (frame 202), held
// by a golden crop of the sky's top left corner.
TEST(App, TheDemosStarTwinklesFromItsImageContainer) {
  test::TempFolder out;
  expectDemoShots(out, {"--frames", "202"}, {{"186", "demo_star_lit"}, {"202", "demo_star_dim"}},
                  64, 32, 56, 56);
}

// The left sample of frame `frame` of a captured WAV (16-bit stereo after a
// 44-byte header).
int16_t leftSample(const std::string& wave, size_t frame) {
  const size_t at = 44 + 4 * frame;
  const auto low = static_cast<uint8_t>(wave[at]);
  const auto high = static_cast<uint8_t>(wave[at + 1]);
  return static_cast<int16_t>(low | high << 8);
}

// The demo's sound as a replay: the music fades in over its first two
// seconds, and the chime rings over it once the night has come (frame 125,
// about 2.08 s); two runs give the same samples.
TEST(App, TheDemoPlaysMusicAndAChime) {
  test::TempFolder out;
  std::vector<std::string> waves;
  for (const char* name : {"first.wav", "second.wav"}) {
    const fs::path file = out.path() / name;
    Process process = start(out, {"--headless", "--frames", "160", "--audio-out", file.string()});
    ASSERT_EQ(process.wait(), 0) << process.errors();
    waves.push_back(test::readText(file));
  }
  ASSERT_EQ(waves[0], waves[1]);
  const std::string& wave = waves[0];
  ASSERT_GT(wave.size(), 44u + 4u * 44100 * 5 / 2);
  // The loudest left sample between two times, in seconds.
  auto peak = [&](double from, double to) {
    int loudest = 0;
    for (auto frame = static_cast<size_t>(from * 44100); frame < static_cast<size_t>(to * 44100);
         ++frame) {
      loudest = std::max(loudest, std::abs(int{leftSample(wave, frame)}));
    }
    return loudest;
  };
  const int fadingIn = peak(0.0, 0.3);
  const int music = peak(1.6, 2.05);
  const int chime = peak(2.1, 2.4);
  EXPECT_GT(fadingIn, 0);
  EXPECT_GT(music, 2 * fadingIn);
  EXPECT_GT(chime, 2 * music);
}

// The demo's star lights up with a ping, a Microsoft ADPCM WAVE of A6 and E7:
// at frame 186 (about 3.1 s) both notes ring out where, just before, neither
// sounded.
TEST(App, TheDemosStarPingsInMicrosoftAdpcm) {
  test::TempFolder out;
  const fs::path file = out.path() / "ping.wav";
  Process process = start(out, {"--headless", "--frames", "210", "--audio-out", file.string()});
  ASSERT_EQ(process.wait(), 0) << process.errors();
  const std::string wave = test::readText(file);
  ASSERT_GT(wave.size(), 44u + 4u * 44100 * 34 / 10);
  // The amplitude of one frequency in the left channel between two times, in
  // seconds (Goertzel's filter).
  auto amplitude = [&](double hertz, double from, double to) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hertz / 44100);
    double last = 0, beforeLast = 0;
    const auto first = static_cast<size_t>(from * 44100), end = static_cast<size_t>(to * 44100);
    for (size_t frame = first; frame < end; ++frame) {
      const double next = leftSample(wave, frame) + coefficient * last - beforeLast;
      beforeLast = last;
      last = next;
    }
    const double power = last * last + beforeLast * beforeLast - coefficient * last * beforeLast;
    return std::sqrt(power) / static_cast<double>(end - first);
  };
  for (const double note : {1760.0, 2637.0}) {
    SCOPED_TRACE(note);
    EXPECT_GT(amplitude(note, 3.1, 3.4), 8 * amplitude(note, 2.75, 3.05));
  }
}

}  // namespace
}  // namespace quillo

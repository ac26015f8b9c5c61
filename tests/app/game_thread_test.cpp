// quillo with its real threads: the game thread of a game that asks for one,
// the sound thread of a real audio output, and the end the system asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_io.h"
#include "support/process_run.h"
#include "support/test_game.h"
#include "tone_encoding/tone_encoding.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// The demo's sources and the pictures and sounds the build made for it, in
// `folder` (made afresh), asking for the threaded game loop or not.
void copyDemo(const fs::path& folder, bool threaded) {
  fs::remove_all(folder);
  fs::copy(fs::path(QUILLO_SOURCE_DIR) / "examples/demo", folder, fs::copy_options::recursive);
  for (const char* assets : {"cg", "sound"}) {
    fs::copy(fs::path(QUILLO_DEMO_DIR) / assets, folder / assets, fs::copy_options::recursive);
  }
  std::ofstream(folder / "game.qlp", std::ios::app)
      << "\nthreaded = " << (threaded ? 1 : 0) << "\n";
}

// What one headless run of the demo gave: its variables, two pictures and its sound.
std::vector<std::string> demoRun(const test::TempFolder& out, bool threaded) {
  const fs::path game = out.path() / "demo";
  copyDemo(game, threaded);
  const fs::path timeline = out.path() / "click.timeline";
  std::ofstream(timeline) << "200 mousemove 200 220\n205 wheel 120\n300 mousedown left\n"
                             "302 mouseup left\n";
  const std::vector<fs::path> files = {out.path() / "variables.json", out.path() / "f240.png",
                                       out.path() / "f330.png", out.path() / "sound.wav"};
  const fs::path errors = out.path() / "errors.txt";
  const int code = test::runProcess(
      QUILLO_BINARY,
      {game.string(), "--headless", "--frames", "330", "--input", timeline.string(),
       "--dump-variables", files[0].string(), "--screenshot-at", "240", files[1].string(),
       "--screenshot-at", "330", files[2].string(), "--audio-out", files[3].string()},
      {.errors = errors});
  EXPECT_EQ(code, 0) << test::readText(errors);
  std::vector<std::string> contents;
  for (const fs::path& file : files) contents.push_back(test::readText(file));
  return contents;
}

// The frames run on a game thread that hands every window, input and dialog
// call to the main thread: the run is the same, picture for picture and
// sample for sample.
TEST(GameThread, TheDemoRunsTheSameWithAndWithoutIt) {
  test::TempFolder out;
  const std::vector<std::string> unthreaded = demoRun(out, false);
  const std::vector<std::string> threaded = demoRun(out, true);
  const char* const names[] = {"variables", "frame 240", "frame 330", "sound"};
  for (size_t k = 0; k < unthreaded.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_FALSE(unthreaded[k].empty());
    EXPECT_TRUE(unthreaded[k] == threaded[k]);
  }
}

// A game that loads, plays, fades and stops sounds, then loads a file that is
// not what its name says, which fails on the sound thread.
constexpr const char* soundScript = R"(*SYSTEM_START
sound channel="music", file="music.ogg", volume=0, play=1
sound channel="music", volume=256, fadeTime=200, play=1
sound channel="chime", file="chime.wav", playCount=2, play=1
wait frames=10
sound channel="chime", pause=1
sound channel="music", volume=64, fadeTime=100
wait frames=10
sound channel="chime", pause=0
sound channel="music", fadeTime=100, play=0
wait frames=10
sound channel="music", file="chime.wav", play=1
wait frames=5
sound channel="broken", file="broken.ogg", play=1
wait frames=600
)";

void writeSoundGame(const fs::path& folder, bool threaded) {
  fs::create_directories(folder);
  std::ofstream(folder / "game.qlp")
      << "title = \"SoundThreads\"\nsize = 160, 120\nthreaded = " << (threaded ? 1 : 0)
      << "\nscript \"main.qs\"\n";
  std::ofstream(folder / "main.qs") << soundScript;
  const std::vector<int16_t> tone = tones::sineTone(2, 22050, 440, 1.0);
  const std::vector<uint8_t> ogg = tones::oggVorbisFile(tone, 2, 22050);
  const std::vector<uint8_t> wave =
      tones::pcmWaveFile(tones::sineTone(1, 11025, 880, 0.2), 1, 11025);
  std::ofstream(folder / "music.ogg", std::ios::binary)
      .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
  std::ofstream(folder / "chime.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
  std::ofstream(folder / "broken.ogg") << "this is no Ogg stream";
}

// The SDL backend on its dummy video and audio drivers: a real audio thread
// pulls the mix and the sound thread serves the requests, with the frames on
// the main thread or on a game thread. Under ThreadSanitizer (scripts/tsan.sh)
// this is the engine's race check.
TEST(GameThread, TheSoundThreadServesAGameAndItsFailingLoad) {
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
    test::TempFolder folder;
    const fs::path game = folder.path() / "game";
    writeSoundGame(game, threaded);
    const fs::path errors = folder.path() / "errors.txt";
    // No display either: a message box then goes to standard error.
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=", "WAYLAND_DISPLAY="};
    const int code = test::runProcess(QUILLO_BINARY, {game.string()},
                                      {.errors = errors, .environment = environment});
    const std::string text = test::readText(errors);
    // The sound error ends the run as an error does, shown once.
    EXPECT_EQ(code, 1) << text;
    const std::string caption = "[message] DEBUG Message";
    const size_t first = text.find(caption);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(caption, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("1030"), std::string::npos) << text;
    EXPECT_EQ(text.find("ThreadSanitizer"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quillo

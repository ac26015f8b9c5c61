// The quillo executable: reads the command line, picks the platform backend and
// runs the game.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/png_encode.h"
#include "core/engine.h"
#include "files/settings_tool.h"
#include "platform/headless/calendar_start.h"
#include "platform/headless/headless_platform.h"
#include "platform/host/executable_image.h"
#include "platform/host/termination_signals.h"
#include "platform/sdl/sdl_platform.h"
#include "storage/pack_format.h"
#include "vm/variable_dump.h"

#ifndef QUILLO_VERSION
// Printed by --version; this value is used only when the build does not define its own.
#define QUILLO_VERSION "0.0.0"
#endif
#ifndef QUILLO_DEMO_DIR
// A relative path, so it is resolved from the directory quillo was started in; it is the last
// choice for the game folder, after one named on the command line and a game appended to the
// binary.
#define QUILLO_DEMO_DIR "examples/demo"
#endif

namespace {

// Returned for a bad command line and for a timeline that cannot be loaded; exitFailure is for a
// run that could not start or did not deliver what was asked.
constexpr int exitUsage = 2;
constexpr int exitFailure = 1;

// Printed to stdout for --help, and to stderr after the message of any usage error.
constexpr const char* usage =
    "usage: quillo [GAMEDIR] [--headless] [--frames N] [--timeout SECONDS] [--screenshot PATH]\n"
    "              [--input TIMELINE] [--screenshot-at N PATH]... [--audio-out PATH]\n"
    "              [--clock YYYY-MM-DDTHH:MM:SS] [--dump-variables PATH] [--compiler PATH]\n"
    "              [--version] [--help]\n"
    "              [-- GAME ARGUMENTS...]\n"
    "       quillo --settings GAMEDIR [NAME=VALUE...]\n"
    "\n"
    "Runs the game in GAMEDIR; without one, the game appended to this program (see\n"
    "qpack append), else the bundled demo game.\n"
    "  --headless         no display: virtual clock, scripted input, errors on stderr\n"
    "  --frames N         end the run after N frames\n"
    "  --timeout SECONDS  with --headless, end the run with exit code 1 once it has run\n"
    "                     this long by the wall clock, even inside a script that never\n"
    "                     waits\n"
    "  --screenshot PATH  write the main window's last picture as PNG when the run ends\n"
    "  --screenshot-at N PATH  with --headless, write the main window's picture at frame N\n"
    "                     (from 1) as PNG; may be given more than once\n"
    "  --input TIMELINE   scripted input for --headless (see docs/headless.md)\n"
    "  --audio-out PATH   with --headless, write the game's sound as a 16-bit stereo WAV\n"
    "  --clock YYYY-MM-DDTHH:MM:SS  with --headless, the local date and time the\n"
    "                     game's calendar starts at (else 2000-01-01T00:00:00); it\n"
    "                     moves with the virtual clock\n"
    "  --dump-variables PATH  write every user variable as JSON when the run ends\n"
    "  --compiler PATH    compile a folder of sources with this program instead of the\n"
    "                     qasm installed beside quillo (one inside a game folder runs\n"
    "                     only when named here)\n"
    "  --version          print the version and exit\n"
    "  -- ARGS            the game's own command line, e.g. -- /info\n"
    "  --settings GAMEDIR [NAME=VALUE...]  print the game's engine settings and save\n"
    "                     folder as NAME=VALUE lines, or change the ones named, e.g.\n"
    "                     drawing=cpu-sharp saveFolder=documents (see docs/settings.md)\n";

// A picture asked for with --screenshot-at: what the main window showed at the
// end of `frame`.
struct FrameShot {
  // Counted from 1: parsePositive rejects 0, so a shot never asks for a frame before the first.
  uint64_t frame = 0;
  std::string path;
};

struct Options {
  std::string gameFolder;
  bool headless = false;
  uint64_t frames = 0;
  uint64_t timeoutSeconds = 0;  // 0: none
  std::string screenshot;
  std::vector<FrameShot> frameShots;
  std::string input;
  std::string audioOut;
  std::optional<int64_t> calendarStart;  // --clock, in milliseconds since 1970 UTC
  std::string dumpVariables;
  std::string compiler;
  std::vector<std::string> gameArgs;
  // --settings: the game folder whose settings are shown or changed, and the changes.
  std::optional<std::string> settingsFolder;
  std::vector<std::string> settingsAssignments;
};

// Returns the exit code itself, so parseOptions can pass it straight back and main exits with it.
int usageError(const std::string& message) {
  std::fprintf(stderr, "quillo: %s\n%s", message.c_str(), usage);
  return exitUsage;
}

// Accepts only plain decimal digits for the whole text. "12" gives 12; "12x" fails the end check;
// "0" fails the non-zero check; "-1" and "+1" are not parsed for an unsigned type; a value past
// 2^64 - 1 fails as out of range.
bool parsePositive(const std::string& text, uint64_t& number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number != 0;
}

// Returns -1 when the run may go on, otherwise the exit code.
int parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this option's value and skips it, so it is never read as an
    // option or a game folder; false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // Everything after "--" goes to the game unchecked, even words that start with a dash, and
    // parsing stops there.
    if (arg == "--") {
      options.gameArgs.assign(argv + i + 1, argv + argc);
      break;
    } else if (arg == "--help") {
      // Exits at once with code 0; the cross-checks after the loop are not run.
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("quillo %s\n", QUILLO_VERSION);
      return 0;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--frames") {
      std::string text;
      if (!value(text)) return usageError("--frames needs a number");
      if (!parsePositive(text, options.frames)) {
        return usageError("--frames needs a positive number");
      }
    } else if (arg == "--timeout") {
      std::string text;
      if (!value(text)) return usageError("--timeout needs a number of seconds");
      if (!parsePositive(text, options.timeoutSeconds)) {
        return usageError("--timeout needs a positive number of seconds");
      }
    } else if (arg == "--screenshot") {
      if (!value(options.screenshot)) return usageError("--screenshot needs a path");
    } else if (arg == "--screenshot-at") {
      std::string text;
      FrameShot shot;
      if (!value(text) || !value(shot.path)) {
        return usageError("--screenshot-at needs a frame number and a path");
      }
      if (!parsePositive(text, shot.frame)) {
        return usageError("--screenshot-at needs a positive frame number");
      }
      options.frameShots.push_back(std::move(shot));
    } else if (arg == "--dump-variables") {
      if (!value(options.dumpVariables)) return usageError("--dump-variables needs a path");
    } else if (arg == "--input") {
      if (!value(options.input)) return usageError("--input needs a path");
    } else if (arg == "--audio-out") {
      if (!value(options.audioOut)) return usageError("--audio-out needs a path");
    } else if (arg == "--clock") {
      std::string text;
      if (!value(text)) return usageError("--clock needs a date and time");
      // An empty result marks text that is not a valid local date and time.
      options.calendarStart = quillo::parseCalendarStart(text);
      if (!options.calendarStart) {
        return usageError("--clock needs a local date and time as YYYY-MM-DDTHH:MM:SS, not " +
                          text);
      }
    } else if (arg == "--compiler") {
      if (!value(options.compiler)) return usageError("--compiler needs a path");
    } else if (arg == "--settings") {
      std::string folder;
      if (!value(folder)) return usageError("--settings needs a game folder");
      options.settingsFolder = folder;
      // --settings takes all remaining arguments as its assignments, so it must come last; a game
      // folder given before it is refused after the loop.
      options.settingsAssignments.assign(argv + i + 1, argv + argc);
      break;
    } else if (arg.starts_with("-")) {
      return usageError("unknown option " + std::string(arg));
    } else if (options.gameFolder.empty()) {
      options.gameFolder = arg;
    } else {
      return usageError("more than one game folder");
    }
  }
  if (options.settingsFolder && !options.gameFolder.empty()) {
    return usageError("--settings names the game folder itself");
  }
  // These options only have meaning for the headless backend, so giving any of them without
  // --headless is a usage error.
  if (!options.input.empty() && !options.headless) {
    return usageError("--input needs --headless");
  }
  if (!options.audioOut.empty() && !options.headless) {
    return usageError("--audio-out needs --headless");
  }
  if (!options.frameShots.empty() && !options.headless) {
    return usageError("--screenshot-at needs --headless");
  }
  if (options.timeoutSeconds != 0 && !options.headless) {
    return usageError("--timeout needs --headless");
  }
  if (options.calendarStart && !options.headless) {
    return usageError("--clock needs --headless");
  }
  // -1 cannot collide with an exit code, since every code returned above is 0 or more.
  return -1;
}

// Output paths name files from where quillo was started, but the run moves into
// the game folder: they are made absolute before it does.
void anchorOutputPaths(Options& options) {
  // Resolved against the current directory; an empty path means the output was not asked for and
  // stays empty.
  auto anchor = [](std::string& path) {
    if (!path.empty()) path = std::filesystem::absolute(path).string();
  };
  anchor(options.screenshot);
  anchor(options.dumpVariables);
  anchor(options.audioOut);
  for (FrameShot& shot : options.frameShots) anchor(shot.path);
}

// A binary with a game archive appended is that game: its own folder is the
// game folder, where the settings and saves live. Empty for a plain binary.
std::string appendedGameFolder() {
  std::error_code failure;
  // Works only where /proc/self/exe exists; anywhere else the link cannot be read and the game
  // folder falls back to the demo.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) return {};
  const quillo::ExecutableImage image = quillo::host::inspectExecutableFile(self);
  // A zero built size or a header without the appended-block magic means nothing was appended.
  if (image.builtSize == 0 || !quillo::parseAppendedBlock(image.appendedHeader).magic) return {};
  return self.parent_path().string();
}

bool writeScreenshot(const quillo::Picture& picture, const std::string& path) {
  const auto png =
      quillo::encodePng(picture.pixels.data(), picture.width, picture.height, picture.width, false);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // False when the encoder produced nothing or when opening or writing the file failed.
  return !png.empty() && static_cast<bool>(file);
}

// Writes one --screenshot-at picture; false when there is none or it cannot be written.
bool writeFrameShot(const FrameShot& shot, const std::optional<quillo::Picture>& picture) {
  // Empty when the main window did not exist as the frame ended.
  if (!picture) {
    std::fprintf(stderr, "quillo: no picture by frame %" PRIu64 " to write to %s\n", shot.frame,
                 shot.path.c_str());
    return false;
  }
  if (!writeScreenshot(*picture, shot.path)) {
    std::fprintf(stderr, "quillo: cannot write %s\n", shot.path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Any code of 0 or more ends the program before a platform is made.
  if (int code = parseOptions(argc, argv, options); code >= 0) return code;
  if (options.settingsFolder) {
    // The settings tool needs no platform or engine and runs before any output path is anchored.
    return quillo::runSettingsTool(*options.settingsFolder, options.settingsAssignments, stdout,
                                   stderr);
  }
  // Must run before winMain, which moves into the game folder and would otherwise resolve relative
  // output paths from there.
  anchorOutputPaths(options);
  if (options.gameFolder.empty()) options.gameFolder = appendedGameFolder();
  if (options.gameFolder.empty()) options.gameFolder = QUILLO_DEMO_DIR;
  std::error_code ignored;
  // Checked before a platform is created, so a missing folder never opens a window.
  if (!std::filesystem::is_directory(options.gameFolder, ignored)) {
    std::fprintf(stderr, "quillo: no game folder %s\n", options.gameFolder.c_str());
    return exitFailure;
  }

  // A desktop that logs out, a service manager or Ctrl-C ends the run as the
  // game's own quit would, through the normal shutdown, without asking the player.
  quillo::host::catchTerminationSignals();

  std::unique_ptr<quillo::Platform> platform;
  // Non-owning view of the headless backend, owned by platform; it stays null under SDL, so frame
  // shots are only taken when headless.
  quillo::HeadlessPlatform* headlessPlatform = nullptr;
  if (options.headless) {
    auto headless = std::make_unique<quillo::HeadlessPlatform>();
    headlessPlatform = headless.get();
    if (options.calendarStart) headless->setCalendarStart(*options.calendarStart);
    std::string error;
    if (!options.input.empty() && !headless->loadTimeline(options.input, error)) {
      std::fprintf(stderr, "quillo: %s\n", error.c_str());
      // A bad timeline counts as a usage error, so it gets exit code 2.
      return exitUsage;
    }
    if (!options.audioOut.empty() && !headless->captureAudio(options.audioOut)) {
      std::fprintf(stderr, "quillo: cannot write %s\n", options.audioOut.c_str());
      return exitFailure;
    }
    platform = std::move(headless);
  } else {
    std::string error;
    // Returns null and fills error when no display can be opened.
    platform = quillo::SdlPlatform::create(error);
    if (!platform) {
      std::fprintf(stderr, "quillo: no display (%s); try --headless\n", error.c_str());
      return exitFailure;
    }
  }

  quillo::Engine engine(*platform);
  // Dialogs only with a display; in a headless run errors go to stderr.
  engine.errors.dialogEnabled = options.headless ? 0 : 1;
  engine.loop.frameLimit = options.frames;
  if (options.timeoutSeconds != 0) {
    // A century stands for any longer limit, which the clock could not add.
    constexpr uint64_t century = 100ull * 365 * 24 * 3600;
    engine.loop.deadline = std::chrono::steady_clock::now() +
                           std::chrono::seconds(std::min(options.timeoutSeconds, century));
  }

  // Frame N's picture is the last one presented by the end of frame N, so it is
  // taken as frame N + 1 starts; the last frame's comes from the final picture.
  const std::vector<FrameShot>& frameShots = options.frameShots;
  // Starts true; each failed write clears it, and nothing sets it again.
  bool frameShotsWritten = true;
  if (headlessPlatform && !frameShots.empty()) {
    // Captures engine, frameShots and frameShotsWritten by reference; all of them outlive winMain,
    // which is the only place frames run. A shot for frame 3 is written as frame 4 starts.
    headlessPlatform->onFrameStarted = [&](uint64_t frameNumber) {
      const uint64_t ended = frameNumber - 1;
      std::optional<quillo::Picture> picture;
      bool pictureFetched = false;  // once per frame, and only when a shot wants it
      for (const FrameShot& shot : frameShots) {
        if (shot.frame != ended) continue;
        // Fetched at most once per frame, and only when the main window exists; otherwise picture
        // stays empty and writeFrameShot reports it.
        if (!pictureFetched && engine.display.windowExists[0] == 1) {
          picture = headlessPlatform->lastPresented(engine.display.windows[0].handle);
        }
        // Set even when no window existed, so a second shot for the same frame does not try again.
        pictureFetched = true;
        // The write comes first in the expression, so every shot is attempted even after an
        // earlier one failed.
        frameShotsWritten = writeFrameShot(shot, picture) && frameShotsWritten;
      }
    };
  }

  quillo::LaunchRequest launch;
  launch.gameFolder = options.gameFolder;
  launch.gameArgs = options.gameArgs;
  // Made absolute now: the run moves into the game folder.
  if (!options.compiler.empty()) launch.compiler = std::filesystem::absolute(options.compiler);
  // The command line as given, quillo's own options included.
  launch.originalArgs.assign(argv + 1, argv + argc);
  int code = quillo::winMain(engine, launch);
  // A timed-out run fails with code 1 whatever code the game itself returned.
  if (engine.loop.timedOut) {
    std::fprintf(stderr,
                 "quillo: timed out: the run passed --timeout %" PRIu64
                 " (seconds) at frame %" PRIu64 "\n",
                 options.timeoutSeconds, engine.loop.frameCounter);
    code = exitFailure;
  }

  // Shots of the last frame and later ones come from the final picture; a frame
  // the run never reached still gets it, but the run did not deliver what was asked.
  const uint64_t lastFrame = engine.loop.frameCounter;
  for (const FrameShot& shot : frameShots) {
    if (shot.frame < lastFrame) continue;
    // A frame the run never reached still gets the final picture, but the run counts as failed.
    if (shot.frame > lastFrame) {
      std::fprintf(stderr, "quillo: the run ended at frame %" PRIu64 " before frame %" PRIu64 "\n",
                   lastFrame, shot.frame);
      frameShotsWritten = false;
    }
    frameShotsWritten = writeFrameShot(shot, engine.display.finalPicture) && frameShotsWritten;
  }
  // Only turns success into failure; a non-zero code from the game is kept.
  if (!frameShotsWritten && code == 0) code = exitFailure;

  if (!options.screenshot.empty()) {
    // A run that showed no picture (a second copy that left at once) writes none.
    if (!engine.display.finalPicture) {
      std::fprintf(stderr, "quillo: no picture to write to %s\n", options.screenshot.c_str());
    } else if (!writeScreenshot(*engine.display.finalPicture, options.screenshot)) {
      std::fprintf(stderr, "quillo: cannot write %s\n", options.screenshot.c_str());
      if (code == 0) code = exitFailure;
    }
  }
  if (!options.dumpVariables.empty()) {
    // Written even when the run failed or timed out.
    std::ofstream file(options.dumpVariables, std::ios::binary);
    file << quillo::variablesJson(engine);
    if (!file) {
      std::fprintf(stderr, "quillo: cannot write %s\n", options.dumpVariables.c_str());
      if (code == 0) code = exitFailure;
    }
  }
  return code;
}

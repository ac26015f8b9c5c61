// Game folders a hostile author (or a prank) has filled: files that are no
// files, huge claims and allocations past the budgets. Each run must end at
// once with its usual outcome, small, under an address-space cap, as a player
// would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_memory.h"
#include "support/file_io.h"
#include "support/hostile_files.h"
#include "support/process_run.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// The address space a hostile run may take: far above what the engine needs
// (its threads' stacks included), far below what the faults it guards took.
constexpr const char* addressSpaceCap = "--as=2147483648";
// What a run may hold at its peak, in KiB.
constexpr long peakLimitKiB = 64 * 1024;

struct Outcome {
  int code = -1;
  long peakKiB = 0;
  std::string errors;
};

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the game of sources in `game` headless under the cap; `--timeout`
// guards the test against the hangs it looks for. A sanitised build runs
// without the cap and reports a peak of 0: its runtime's reservations and
// quarantine are not the engine's.
Outcome runGame(const fs::path& game, int frames = 5, const char* timeout = "20") {
  const fs::path errors = game.parent_path() / "stderr.txt";
  const std::vector<std::string> args = {game.string(),          "--headless", "--frames",
                                         std::to_string(frames), "--timeout",  timeout};
  Outcome outcome;
  if (test::sanitizedBuild) {
    outcome.code = test::runProcess(QUILLO_BINARY, args, {.errors = errors});
  } else {
    std::vector<std::string> capped = {addressSpaceCap, QUILLO_BINARY};
    capped.insert(capped.end(), args.begin(), args.end());
    outcome.code =
        test::runProcess("/usr/bin/prlimit", capped, {.errors = errors}, &outcome.peakKiB);
  }
  outcome.errors = test::readText(errors);
  return outcome;
}

enum class Plant { fifo, device, sparse };

// Puts a FIFO, a link to /dev/zero or a sparse 8 GiB file at `path`.
void plant(const fs::path& path, Plant kind) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
  switch (kind) {
    case Plant::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Plant::device:
      fs::create_symlink("/dev/zero", path);
      break;
    case Plant::sparse:
      std::ofstream{path};
      fs::resize_file(path, uint64_t{8} << 30);
      break;
  }
}

const char* plantName(Plant kind) {
  switch (kind) {
    case Plant::fifo:
      return "FIFO";
    case Plant::device:
      return "link to /dev/zero";
    case Plant::sparse:
      return "sparse 8 GiB file";
  }
  return "";
}

TEST(HostileData, FilesThatAreNoOrdinaryFilesEndTheRunAtOnceWithTheirUsualOutcome) {
  struct Case {
    const char* target;   // where the hostile file goes, in the game folder
    const char* script;   // the game's start
    int code;             // the run's exit code
    const char* message;  // what standard error holds
    // What it holds for the sparse file, a regular file, when that differs.
    const char* sparseMessage = nullptr;
  };
  const std::string base = "*SYSTEM_START\n";
  const Case cases[] = {
      // A save that is no file cannot be opened, for a load as for a save; a
      // huge file of zeros is no save file, seen from its first bytes.
      {"save/s1.sd", "loadData saveName=\"s1\", block=1, variable=&v\nquit\n", 1, "error 102",
       "error 108030"},
      {"save/s1.sd", "saveData saveName=\"s1\", block=1, variable=&v\nquit\n", 1, "error 102",
       "error 108030"},
      // The game's own settings: the start fails, naming the file.
      {"quillo.ini", "quit\n", 1, "quillo.ini: "},
      // The player's settings count as absent: the game runs.
      {"qlcfg.dat", "quit\n", 0, ""},
      {"qlsfs.dat", "quit\n", 0, ""},
      // A game file that is no file cannot be loaded.
      {"list.csv", "fieldFile file=\"list.csv\", count=1, result=n\nquit\n", 1, "error 1040"},
      // The compiler refuses the project file.
      {"game.qlp", "quit\n", 1, "cannot read the project file: "},
  };
  for (const Case& c : cases) {
    for (Plant kind : {Plant::fifo, Plant::device, Plant::sparse}) {
      SCOPED_TRACE(std::string(c.target) + " as a " + plantName(kind) + ": " + c.script);
      test::TempFolder temp;
      const fs::path game = temp.path() / "game";
      writeText(game / "game.qlp", "size = 640, 480\nglobal int v\nglobal int n\n");
      writeText(game / "main.qs", base + c.script);
      plant(game / c.target, kind);
      const Outcome outcome = runGame(game);
      EXPECT_EQ(outcome.code, c.code) << outcome.errors;
      const char* message = kind == Plant::sparse && c.sparseMessage ? c.sparseMessage : c.message;
      EXPECT_NE(outcome.errors.find(message), std::string::npos) << outcome.errors;
      EXPECT_LT(outcome.peakKiB, peakLimitKiB);
    }
  }
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A PCM WAVE file whose header claims `rate` samples a second of `channels`
// × `bits`, followed by `dataBytes` of silence.
std::vector<uint8_t> pcmWave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
  std::vector<uint8_t> wave;
  auto text = [&](std::string_view four) {
    for (char c : four) wave.push_back(static_cast<uint8_t>(c));
  };
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wave.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t blockAlign = channels * bits / 8u;
  text("RIFF");
  le(36 + dataBytes, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(1, 2);
  le(channels, 2);
  le(rate, 4);
  le(rate * blockAlign, 4);
  le(blockAlign, 2);
  le(bits, 2);
  text("data");
  le(dataBytes, 4);
  wave.insert(wave.end(), dataBytes, bits == 8 ? 0x80 : 0);
  return wave;
}

// A game of sources in `temp` that runs `script` from its start, then quits.
fs::path writeGame(const test::TempFolder& temp, const std::string& script) {
  const fs::path game = temp.path() / "game";
  writeText(game / "game.qlp", "size = 640, 480\n");
  writeText(game / "main.qs", "*SYSTEM_START\n" + script + "quit\n");
  return game;
}

// One command given a file that cost seconds and gigabytes: each ends at once
// and small with its usual error.
TEST(HostileData, FilesThatClaimTooMuchFailFastAndSmall) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<uint8_t> bytes;
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"a JPEG of 999 empty scans", "pic.jpg", test::emptyScanJpeg(8192, 999),
       "layer name=\"bg\", order=1, file=\"pic.jpg\"\n", "error 100210"},
      {"a WAVE of 4 GHz", "snd.wav", pcmWave(4'000'000'000u, 1, 16, 4),
       "sound channel=\"a\", file=\"snd.wav\", play=1\nwait frames=3\n", "error 001120"},
      {"a WAVE of 255 channels", "snd.wav", pcmWave(44100, 255, 16, 4),
       "sound channel=\"a\", file=\"snd.wav\", play=1\nwait frames=3\n", "error 001120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder temp;
    const fs::path game = writeGame(temp, c.script);
    writeBytes(game / c.file, c.bytes);
    const Outcome outcome = runGame(game, 10);
    EXPECT_EQ(outcome.code, 1) << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
    EXPECT_LT(outcome.peakKiB, peakLimitKiB);
  }
}

// A picture that is slow but allowed (the most scans a JPEG may have, at the
// largest size) is cut short inside its one command by --timeout.
TEST(HostileData, TheTimeoutEndsALongDecodeInsideItsCommand) {
  test::TempFolder temp;
  const fs::path game = writeGame(temp, "layer name=\"bg\", order=1, file=\"pic.jpg\"\n");
  writeBytes(game / "pic.jpg", test::emptyScanJpeg(8192, 255));
  const Outcome outcome = runGame(game, 10, "1");
  EXPECT_EQ(outcome.code, 1) << outcome.errors;
  EXPECT_NE(outcome.errors.find("quillo: timed out"), std::string::npos) << outcome.errors;
  EXPECT_EQ(outcome.errors.find("error 1"), std::string::npos) << outcome.errors;
}

// Pictures and sound buffers share one budget: a game that makes them without
// end stops with the numbered error of the allocation that passed it.
TEST(HostileData, LayersAndChannelsWithoutEndStopAtTheMediaBudget) {
  struct Case {
    const char* what;
    const char* script;
    const char* limitMiB;
    const char* message;
    long peakLimitKiB;
  };
  const Case cases[] = {
      {"8192 x 8192 layers",
       "loop\n"
       "  layer name=(\"big\" + str($loopIteration)), file=\"\", width=8192, height=8192, order=1\n"
       "end\n",
       "300", "error 104030", 400 * 1024},
      {"100 000 sound channels",
       "loop 100000\n"
       "  sound channel=(\"c\" + str($loopIteration)), file=\"tone.wav\", play=1\n"
       "  if ($loopIteration % 256) == 0\n"
       "    wait frames=1\n"
       "  end\n"
       "end\n",
       "16", "error 001", 128 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder temp;
    const fs::path game = writeGame(temp, c.script);
    writeText(game / "quillo.ini", std::string("mediaMemoryLimit = ") + c.limitMiB + "\n");
    writeBytes(game / "tone.wav", pcmWave(8000, 1, 8, 800));
    const Outcome outcome = runGame(game, 2000);
    EXPECT_EQ(outcome.code, 1) << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
    EXPECT_LT(outcome.peakKiB, c.peakLimitKiB);
  }
}

}  // namespace
}  // namespace quillo

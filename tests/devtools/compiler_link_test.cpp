// The development run: a game folder of sources is compiled through the link
// with a compiler process, and every way that exchange can go wrong ends start-up.
#include "devtools/compiler_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "qasm/compiler.h"
#include "qasm/link_server.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first; the owner-exec bit is added only for scripts that are run as a
// compiler.
void writeFile(const fs::path& path, std::string_view text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

// A folder of sources the compiler accepts.
void writeSources(const fs::path& game) {
  // The smallest sources the compiler accepts: a project with a title and one global, and a start
  // label that sets it.
  writeFile(game / "game.qlp", "title = \"Linked\"\nglobal int answer = 0\n");
  writeFile(game / "main.qs", "*SYSTEM_START\nanswer = 42\n");
}

// Shared-memory names this process made and did not remove.
std::vector<std::string> leftoverBlocks() {
  std::vector<std::string> left;
  // Only names holding ".<pid>-", for example ".4242-", count, so blocks made by other processes
  // such as parallel test runs are ignored. Because the error code is swallowed, a missing
  // /dev/shm gives an empty list.
  const std::string ours = "." + std::to_string(getpid()) + "-";
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/dev/shm", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("QUILLOCompilerFileMapObject") && name.find(ours) != std::string::npos)
      left.push_back(name);
  }
  return left;
}

struct LinkRun {
  test::RecordingPlatform platform;
  Engine engine{platform};
  // The destructor restores this folder, in case a run changed the working directory.
  fs::path startFolder = fs::current_path();

  LinkRun() { engine.errors.dialogEnabled = 0; }
  ~LinkRun() { fs::current_path(startFolder); }

  // Runs only path computation and the compiler link, with no main loop; an empty compiler path
  // means the user chose none.
  int link(const fs::path& game, const fs::path& compiler = {}) {
    engine.startup.launch.gameFolder = game;
    engine.startup.launch.compiler = compiler;
    computePaths(engine);
    return runCompilerLink(engine);
  }
  // Full start-up through `winMain` with a fresh launch request, which names no compiler.
  int run(const fs::path& game, uint64_t frames) {
    engine.loop.frameLimit = frames;
    LaunchRequest launch;
    launch.gameFolder = game;
    return winMain(engine, launch);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& box : platform.messageBoxes) texts.push_back(box.text);
    return texts;
  }
};

TEST(CompilerLink, AFolderOfCompiledFilesIsReadAsItStands) {
  test::GameFolder game;
  LinkRun run;
  // A folder that already holds compiled files needs no link: the data folder stays the exe folder
  // and nothing is received.
  EXPECT_EQ(run.link(game.path()), 0);
  EXPECT_EQ(run.engine.startup.dataFolder, run.engine.startup.exeFolder);
  EXPECT_TRUE(run.engine.files.compilerOutput.empty());
  EXPECT_TRUE(run.messages().empty());
}

TEST(CompilerLink, WithoutACompilerTheLicenceNoticeEndsTheRun) {
  test::TempFolder game, emptyInstallation;
  writeSources(game.path());
  LinkRun run;
  // Pointing the executable into an empty folder means no compiler is found beside it, so the
  // sources cannot be compiled and the licence notice ends the run with 1.
  run.platform.executable = emptyInstallation.path() / "quillo";
  EXPECT_EQ(run.link(game.path()), 1);
  EXPECT_EQ(run.engine.errors.caption, "License Information");
  ASSERT_EQ(run.platform.diagnostics.size(), 1u);
  EXPECT_EQ(run.platform.diagnostics[0].rfind("error 100000\n", 0), 0u);
}

TEST(CompilerLink, AFailedExchangeEndsStartUp) {
  const std::string cannotStart = "QUILLOコンパイラを起動できませんでした。";
  const std::string noExchange = "QUILLOコンパイラとデータ通信が出来ませんでした。";
  // Wraps the helper program in a shell script that passes it one mode word.
  auto fake = [](const char* mode) {
    return std::string("#!/bin/sh\nexec '") + QUILLO_FAKE_COMPILER + "' " + mode + "\n";
  };
  struct Case {
    const char* what;
    std::string script;
    bool executable;
    int result;
    std::string message;  // empty: none
  };
  // Failures of the process itself return 1. Malformed block contents return -1 with the exchange
  // message. In every case there are no diagnostics, nothing is received, and no shared-memory
  // block is left behind.
  const Case cases[] = {
      {"exits before the ready word", "#!/bin/sh\nexit 0\n", true, 1, ""},
      {"cannot be started", "#!/bin/sh\nexit 0\n", false, 1, cannotStart},
      {"reports a failed compilation", fake("compile-failed"), true, 1, ""},
      {"name past the block", fake("name-past-end"), true, -1, noExchange},
      {"data past the block", fake("data-past-end"), true, -1, noExchange},
      {"unterminated name", fake("name-unterminated"), true, -1, noExchange},
      {"empty name", fake("empty-name"), true, -1, noExchange},
      {"more files than records", fake("more-files-than-records"), true, -1, noExchange},
      {"unterminated data folder", fake("folder-unterminated"), true, -1, noExchange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder game;
    writeSources(game.path());
    const fs::path compiler = game.path() / "tools" / "compiler";
    writeFile(compiler, c.script, c.executable);
    LinkRun run;
    EXPECT_EQ(run.link(game.path(), compiler), c.result);
    EXPECT_EQ(run.messages(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_TRUE(run.platform.diagnostics.empty());
    EXPECT_TRUE(run.engine.files.compilerOutput.empty());
    EXPECT_EQ(leftoverBlocks(), std::vector<std::string>{});
  }
}

// A game folder is data: the compiler it holds runs only when the user names it.
TEST(CompilerLink, AGameFoldersOwnCompilerRunsOnlyWhenChosen) {
  test::TempFolder game;
  writeSources(game.path());
  // A compiler inside the game folder's own system path; touching `marker` shows whether it ran.
  const fs::path own = game.path() / "system" / "QLCom" / "QLCom";
  const fs::path marker = game.path() / "marker";
  writeFile(own, "#!/bin/sh\ntouch '" + marker.string() + "'\n", true);

  LinkRun plain;
  // The plain run ignores that compiler and uses the installed qasm. It leaves one diagnostic
  // naming "--compiler" with that path.
  ASSERT_EQ(plain.run(game.path(), 3), 0);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(plain.engine.files.compilerOutput.empty());  // the installed qasm compiled
  ASSERT_EQ(plain.platform.diagnostics.size(), 1u);
  EXPECT_NE(plain.platform.diagnostics[0].find("--compiler " + own.string()), std::string::npos)
      << plain.platform.diagnostics[0];

  LinkRun chosen;
  // Named explicitly, the script runs but exits without compiling, so the link returns 1, as in
  // the "exits before the ready word" case.
  EXPECT_EQ(chosen.link(game.path(), own), 1);  // it leaves without compiling
  EXPECT_TRUE(fs::exists(marker));
}

// A game folder at a long path (beyond the first block's usual 512 bytes) goes
// through the link as well as a short one.
TEST(CompilerLink, QasmBesideTheEngineCompilesTheSourcesAndTheGameRuns) {
  test::TempFolder temp;
  // Three 200-character segments make a path of over 600 bytes.
  const fs::path longPath =
      temp.path() / std::string(200, 'a') / std::string(200, 'b') / std::string(200, 'c');
  for (const fs::path& game : {temp.path() / "short", longPath}) {
    SCOPED_TRACE(game.string().size());
    writeSources(game);
    LinkRun run;
    ASSERT_EQ(run.run(game, 5), 0) << ::testing::PrintToString(run.platform.diagnostics);
    EXPECT_EQ(run.engine.loop.frameCounter, 5u);
    EXPECT_EQ(run.engine.startup.dataFolder, run.engine.startup.exeFolder);
    EXPECT_EQ(leftoverBlocks(), std::vector<std::string>{});

    // The bytes received must equal an in-process compile of the same folder, file by file and in
    // the same order.
    const qasm::CompileResult expected = qasm::compileGameFolder(game);
    ASSERT_TRUE(expected.ok());
    const auto& received = run.engine.files.compilerOutput;
    ASSERT_EQ(received.size(), expected.files.size());
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i].name, expected.files[i].name);
      EXPECT_EQ(received[i].data, expected.files[i].bytes) << received[i].name;
    }
  }
}

TEST(CompilerLink, TheOutputBlockReadsBackAsPacked) {
  const std::vector<GameFile> files = {
      {"qlbin\\qlc.qbn", {1, 2, 3}},
      {"", {}},
      {sjisFromUtf8("画像\\背景.png"), std::vector<uint8_t>(300, 7)},
  };
  // The set includes a file with an empty name and no data, and a Shift-JIS name with 300 bytes of
  // data.
  const std::vector<uint8_t> block = qasm::packCompilerOutput(files);
  std::vector<CompilerOutputRecord> records;
  // The reader is given the expected record count: asking for 4 records from a block that holds 3
  // fails.
  ASSERT_FALSE(readCompilerOutput(block, 4, records));
  ASSERT_TRUE(readCompilerOutput(block, 3, records));
  ASSERT_EQ(records.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(records[i].name, files[i].name);
    EXPECT_EQ(records[i].data, files[i].bytes);
  }
  // Every cut short of the last byte loses part of a record.
  for (size_t size = 0; size < block.size(); ++size) {
    // Every prefix from 0 to one byte short of the full block is rejected.
    EXPECT_FALSE(readCompilerOutput({block.data(), size}, 3, records)) << size;
  }
}

}  // namespace
}  // namespace quillo

// Script-level tests: a game written as source text, compiled in-process and
// run headless until it quits or the frame limit is reached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "qasm/compiler.h"
#include "support/test_game.h"

namespace quillo::test {

struct ScriptRun {
  TempFolder game;
  RecordingPlatform platform;
  Engine engine{platform};
  qasm::CompileResult compiled;

  // Compiles the project (title and extra lines given) and the scripts, each a
  // (path, source) pair, and runs the game for at most `frames` frames. False
  // when the sources do not compile (`compiled.errors` tells why).
  bool run(std::vector<std::pair<std::string, std::string>> scripts,
           std::string_view projectLines = "", uint64_t frames = 3);
  // The same with one script, main.qs.
  bool run(std::string_view mainScript, std::string_view projectLines = "", uint64_t frames = 3) {
    return run({{"main.qs", std::string(mainScript)}}, projectLines, frames);
  }

  // Compiles the game whose sources are in `sourceFolder` and runs it.
  bool runGame(const std::filesystem::path& sourceFolder, uint64_t frames = 3);

  // Values of a variable by name (a global or any script's own), after the run.
  int64_t integer(std::string_view name, int64_t element = 0);
  double floating(std::string_view name, int64_t element = 0);
  std::string text(std::string_view name, int64_t element = 0);  // Shift-JIS
  uint16_t numberOf(std::string_view name) const;

  // The numbers of every error reported, in order.
  std::vector<int> errors() const;

 private:
  bool runCompiled(uint64_t frames);
};

// Every compile error, one "file:line:column: error: message" per line.
std::string compileErrors(const qasm::CompileResult& result);

// Compiles sources without running them, for tests of the compiler's output.
qasm::CompileResult compileGame(std::vector<std::pair<std::string, std::string>> scripts,
                                std::string_view projectLines = "");

}  // namespace quillo::test

// Runs the game with ScriptRun::run and stops the test, showing the compile
// errors, when it does not compile.
#define ASSERT_RUNS(scriptRun, ...) \
  ASSERT_TRUE((scriptRun).run(__VA_ARGS__)) << ::quillo::test::compileErrors((scriptRun).compiled)

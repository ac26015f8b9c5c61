// Script speed beside Lua 5.4: the same four programs written in the script
// language and in Lua, one whole run of a program per benchmark iteration.
//
// The script side is a game compiled once by the script compiler and started
// headless; its start task runs the program once per machine pass and then
// waits for the next one, so an iteration is one pass and compiling, starting
// the engine and creating the variables stay outside the timing. The Lua side
// loads its chunk once; an iteration calls the chunk's global `run`. Both keep
// their state in globals (the Lua for-loop counter is a local by the
// language's design, as the loop pass is the engine's). After every iteration
// the result variables, read by the same names on both sides, must hold the
// values worked out here; a mismatch, a script error or a Lua error stops the
// benchmark.
//
// The summary at the end sets the milliseconds of one run side by side with
// their ratio, the script's over Lua's (below 1 the script is faster); with
// repetitions it takes each side's median. Times are CPU times of the running
// thread; on a busy machine interleave the repetitions so both sides see the
// same load:
//
//   script_speed_bench --benchmark_min_time=0.3 --benchmark_repetitions=5
//                      --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/frame_loop.h"
#include "core/startup.h"
#include "platform/headless/headless_platform.h"
#include "qasm/compiler.h"
#include "support/rate_reporter.h"
#include "vm/machine.h"
#include "vm/variables.h"
#include "writers/minimal_game.h"

namespace {

// A variable both sides leave their answer in, and the answer.
struct Result {
  std::string variable;
  std::string expected;  // an integer in decimal, or the text itself
  bool text = false;
};

struct Program {
  std::string name;
  std::string label;  // for the summary
  std::string script;
  std::string lua;
  std::vector<Result> results;
};

constexpr int64_t loopCount = 1'000'000;
constexpr int64_t stringRounds = 250;
constexpr int64_t piecesPerRound = 399;  // "250" + 399 pieces of 10 bytes: 3993 bytes
constexpr int64_t arraySize = 10'000;
constexpr int64_t callCount = 1'000'000;

std::string decimal(int64_t value) { return std::to_string(value); }

// The sum of 1..n.
int64_t triangle(int64_t n) { return n * (n + 1) / 2; }

std::string builtText() {
  std::string text = decimal(stringRounds);
  for (int64_t i = 0; i < piecesPerRound; ++i) text += "abcdefghij";
  return text;
}

std::vector<Program> programs() {
  return {
      {"loop",
       "counted loop, add and branch",
       R"(
var int sum
var int evens
*SYSTEM_START
sum = 0
evens = 0
loop 1000000
  sum += $loopIteration
  if $loopIteration % 2 == 0
    evens += $loopIteration
  end
end
wait frames=1
jump SYSTEM_START
)",
       R"(
function run()
  sum = 0
  evens = 0
  for i = 1, 1000000 do
    sum = sum + i
    if i % 2 == 0 then
      evens = evens + i
    end
  end
end
)",
       {{"sum", decimal(triangle(loopCount))}, {"evens", decimal(2 * triangle(loopCount / 2))}}},

      {"concat",
       "string building",
       R"(
var string text
var int round
*SYSTEM_START
round = 0
loop 250
  round += 1
  text = str(round)
  loop 399
    text += "abcdefghij"
  end
end
wait frames=1
jump SYSTEM_START
)",
       R"(
function run()
  round = 0
  for r = 1, 250 do
    round = round + 1
    text = tostring(round)
    for j = 1, 399 do
      text = text .. "abcdefghij"
    end
  end
end
)",
       {{"text", builtText(), true}}},

      {"array",
       "fill and sum an array",
       R"(
var int cells[10000]
var int total
*SYSTEM_START
loop 10000
  cells[$loopIteration - 1] = $loopIteration * 3
end
total = 0
loop 10000
  total += cells[$loopIteration - 1]
end
wait frames=1
jump SYSTEM_START
)",
       R"(
cells = {}
function run()
  for i = 1, 10000 do
    cells[i] = i * 3
  end
  total = 0
  for i = 1, 10000 do
    total = total + cells[i]
  end
end
)",
       {{"total", decimal(3 * triangle(arraySize))}}},

      {"call",
       "call with 3 parameters",
       R"(
var int total
*SYSTEM_START
total = 0
loop 1000000
  call weigh, $loopIteration, 2, 3
  total += $returnedInteger[1]
end
wait frames=1
jump SYSTEM_START

*weigh
return $callInteger[1] + $callInteger[2] * $callInteger[3]
)",
       R"(
function weigh(a, b, c)
  return a + b * c
end
function run()
  total = 0
  for i = 1, 1000000 do
    total = total + weigh(i, 2, 3)
  end
end
)",
       {{"total", decimal(triangle(callCount) + 6 * callCount)}}},
  };
}

// The first result whose value differs from the expected one, as a message;
// empty when every value is right.
template <typename ReadValue>
std::string mismatch(const Program& program, ReadValue&& read) {
  for (const Result& result : program.results) {
    const std::string value = read(result);
    if (value != result.expected) {
      return program.name + ": " + result.variable + " is \"" + value.substr(0, 40) +
             "\", expected \"" + result.expected.substr(0, 40) + "\"";
    }
  }
  return {};
}

// A game made of one program, compiled into a folder of its own and started
// on the headless backend. `error` tells why it is not ready.
class ScriptGame {
 public:
  explicit ScriptGame(const Program& program) : program_(program) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "no temporary folder";
      return;
    }
    folder_ = pattern;
    const std::vector<quillo::qasm::SourceFile> sources = {
        {quillo::qasm::projectFileName, "title = \"Script speed\"\n"},
        {"main.qs", program.script},
    };
    compiled_ = quillo::qasm::compileSources(sources);
    if (!compiled_.ok()) {
      error = quillo::qasm::formatDiagnostic(compiled_.errors.front());
      return;
    }
    if (!quillo::writeGameFiles(folder_, compiled_.files)) {
      error = "the compiled game could not be written";
      return;
    }
    engine_.errors.dialogEnabled = 0;
    engine_.startup.launch.gameFolder = folder_;
    quillo::computePaths(engine_);
    if (quillo::initialise(engine_) != 0) {
      error = "the engine did not start";
      return;
    }
    started_ = true;
    // The first pass enters the script and creates its variables.
    runOnce();
    error = problem();
  }

  ~ScriptGame() {
    if (started_) quillo::shutdown(engine_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  ScriptGame(const ScriptGame&) = delete;
  ScriptGame& operator=(const ScriptGame&) = delete;

  // One machine pass: one run of the program.
  void runOnce() { quillo::runMachinePasses(engine_, quillo::runTaskTree); }

  // Why the last run went wrong, or empty: an error report, a quit, a wrong result.
  std::string problem() {
    if (engine_.errors.lastNumber != 0) {
      return program_.name + ": script error " + decimal(engine_.errors.lastNumber);
    }
    if (engine_.loop.quitFlag) return program_.name + ": the game quit";
    return mismatch(program_, [this](const Result& result) { return value(result); });
  }

  std::string error;

 private:
  std::string value(const Result& result) {
    uint16_t number = 0;
    for (const quillo::qasm::VariableName& v : compiled_.variables) {
      if (v.name == result.variable) number = v.number;
    }
    if (!result.text) return decimal(quillo::readInteger(engine_, number, 0));
    const std::string* text = quillo::readString(engine_, number, 0);
    return text ? *text : std::string();
  }

  const Program& program_;
  std::filesystem::path folder_;
  quillo::qasm::CompileResult compiled_;
  std::ostringstream messages_;
  quillo::HeadlessPlatform platform_{messages_};
  quillo::Engine engine_{platform_};
  bool started_ = false;
};

class LuaProgram {
 public:
  explicit LuaProgram(const Program& program) : program_(program), state_(luaL_newstate()) {
    if (!state_) {
      error = "no Lua state";
      return;
    }
    luaL_openlibs(state_.get());
    if (luaL_dostring(state_.get(), program.lua.c_str()) != LUA_OK) {
      error = takeMessage();
      return;
    }
    runOnce();
    error = problem();
  }

  // One call of the global `run`; an error it raises shows in problem().
  void runOnce() {
    lua_getglobal(state_.get(), "run");
    if (lua_pcall(state_.get(), 0, 0, 0) != LUA_OK) failure_ = takeMessage();
  }

  std::string problem() {
    if (!failure_.empty()) return program_.name + ": " + failure_;
    return mismatch(program_, [this](const Result& result) { return value(result); });
  }

  std::string error;

 private:
  struct Close {
    void operator()(lua_State* state) const { lua_close(state); }
  };

  std::string value(const Result& result) {
    lua_State* lua = state_.get();
    lua_getglobal(lua, result.variable.c_str());
    std::string text;
    if (lua_isinteger(lua, -1)) {
      text = decimal(lua_tointeger(lua, -1));
    } else if (lua_type(lua, -1) == LUA_TSTRING) {
      size_t length = 0;
      const char* bytes = lua_tolstring(lua, -1, &length);
      text.assign(bytes, length);
    } else {
      text = std::string("(") + luaL_typename(lua, -1) + ")";
    }
    lua_pop(lua, 1);
    return text;
  }

  std::string takeMessage() {
    const char* message = lua_tostring(state_.get(), -1);
    std::string text = message ? message : "Lua error";
    lua_pop(state_.get(), 1);
    return text;
  }

  const Program& program_;
  std::unique_ptr<lua_State, Close> state_;
  std::string failure_;
};

// Runs a side's program once per iteration and checks the results after each.
template <typename Side>
void runProgram(benchmark::State& state, const Program& program) {
  Side side(program);
  if (!side.error.empty()) {
    state.SkipWithError(side.error.c_str());
    return;
  }
  for (auto _ : state) {
    side.runOnce();
    if (const std::string problem = side.problem(); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr const char* scriptSide = "/script";
constexpr const char* luaSide = "/lua";

void printSummary(const std::vector<Program>& all, const quillo::bench::RateReporter& reporter) {
  std::printf("\nOne run of each program, milliseconds (ratio below 1: the script is faster)\n");
  std::printf("%-30s %10s %10s %12s\n", "program", "script", "Lua 5.4", "script/Lua");
  for (const Program& program : all) {
    const double scriptRuns = reporter.rate(program.name + scriptSide);
    const double luaRuns = reporter.rate(program.name + luaSide);
    if (scriptRuns <= 0 || luaRuns <= 0) continue;
    const double scriptTime = 1e3 / scriptRuns;
    const double luaTime = 1e3 / luaRuns;
    std::printf("%-30s %10.3f %10.3f %12.2f\n", program.label.c_str(), scriptTime, luaTime,
                scriptTime / luaTime);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Program> all = programs();
  for (const Program& program : all) {
    benchmark::RegisterBenchmark((program.name + scriptSide).c_str(), runProgram<ScriptGame>,
                                 program)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((program.name + luaSide).c_str(), runProgram<LuaProgram>, program)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quillo::bench::RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(all, reporter);
  benchmark::Shutdown();
  return 0;
}

// Commands per second of a script loop run by the dispatcher, and the cost of
// one loop iteration. The loop body is an arithmetic branch with both
// alternatives, so each iteration runs four commands:
//
//   top: loop count
//          if loopIteration % 2 = 0 / skip / elseIf / endIf
//        endLoop
//        yield (ends the pass)
//        jump top
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "core/engine.h"
#include "core/object_roots.h"
#include "objects/object_tree.h"
#include "platform/headless/headless_platform.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "storage/data_keys.h"
#include "vm/machine.h"
#include "vm/task_commands.h"
#include "vm/variables.h"
#include "writers/script_body_writer.h"

namespace {

using quillo::ArgumentSource;
using quillo::CommandSource;
using Code = std::vector<uint8_t>;

// The script's command 6 carries this number, and its handler is replaced by yieldPass below.
constexpr uint8_t yieldSlot = 51;  // no command uses it
constexpr uint16_t loopIterationVariable = 48;
// Per pass that makes count × 4 + 3 commands. For example, count 1000 gives 4003.
constexpr int commandsPerIteration = 4;
constexpr int commandsAroundTheLoop = 3;  // loop, yield, jump

// The handler for command 6. Each timed runTaskTree call reaches it once per pass, after the whole
// loop has run.
int yieldPass(quillo::Engine&) { return 1; }

// Writes the opcode, the payload size in one byte, a zero byte, then the payload. A payload of 256
// bytes or more would have its size cut short.
void appendRecord(Code& code, char opcode, std::initializer_list<uint8_t> payload) {
  code.push_back(static_cast<uint8_t>(opcode));
  code.push_back(static_cast<uint8_t>(payload.size()));
  code.push_back(0);
  for (const uint8_t byte : payload) code.push_back(byte);
}

// An 'L' record with the value in eight bytes, lowest first. For example, 1000 = 0x3E8 gives E8 03
// and then six zeros.
Code constant(int64_t value) {
  Code code{'L', 8, 0};
  for (int i = 0; i < 8; ++i) code.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return code;
}

// The length field of a block record holds a position; the writer takes it from the code's size.
ArgumentSource position(uint8_t number, int32_t at) {
  // For example, position(loopEnd, 5) gives five zero bytes, so the written length is the command
  // index 5.
  return {number, 1, 0, Code(static_cast<size_t>(at), 0)};
}

// The loop ends at command 5. The if's next alternative is the elseIf at 3 and its branch end is
// the endIf at 4, so each iteration runs four of commands 1 to 5.
std::vector<CommandSource> loopScript(int64_t count) {
  namespace arg = quillo::arg;
  namespace slot = quillo::slot;
  // The condition in postfix order: read the variable, push 2, take the remainder, push 0,
  // compare.
  Code even;  // loopIteration % 2 = 0
  appendRecord(even, 'H', {0, loopIterationVariable, 0});
  appendRecord(even, 'B', {2});
  appendRecord(even, '%', {});
  appendRecord(even, 'B', {0});
  appendRecord(even, '=', {});
  return {
      /*0*/ {slot::loop,
             0,
             {{arg::loop::count, 1, 0, constant(count)}, position(arg::loop::loopEnd, 5)}},
      /*1*/
      {slot::if_,
       0,
       {{arg::if_::condition, 1, 0, even},
        position(arg::if_::nextAlternative, 3),
        position(arg::if_::branchEnd, 4)}},
      /*2*/ {slot::skipBranch, 0, {}},
      /*3*/ {slot::elseIf, 0, {}},
      /*4*/ {slot::endIf, 0, {}},
      /*5*/ {slot::endLoop, 0, {}},
      /*6*/ {yieldSlot, 0, {}},
      /*7*/ {slot::jump, 0, {{arg::jump::label, 1, 0, {}}}},
  };
}

// The body lives in the same object as the engine whose task points at it, so it outlives every
// run. ready stays false if any setup step fails.
struct LoopEngine {
  std::ostringstream sink;
  quillo::HeadlessPlatform platform{sink};
  quillo::Engine engine{platform};
  quillo::ScriptBody body;
  bool ready = false;

  explicit LoopEngine(int64_t count) {
    engine.errors.dialogEnabled = 0;
    // Set before the variable table is created.
    engine.data.format.highestVariable = 1009;
    quillo::createVariableTable(engine);
    quillo::initialiseMachineTables(engine);
    if (quillo::createRootObjects(engine) != 0) return;
    const auto key = quillo::buildScriptKey(quillo::defaultScriptKeyWord);
    if (!quillo::parseScriptBody(quillo::writeScriptBody(loopScript(count), key), key, body))
      return;
    // Handlers are looked up from the engine's command slots by each command's number. Table 0 is
    // then copied from table 1, so both hold the same routines, including yieldPass.
    body.handlers[1].resize(body.commandCount);
    for (uint32_t i = 0; i < body.commandCount; ++i)
      body.handlers[1][i] = engine.vm.commandSlots[body.commandNumbers[i]];
    body.handlers[1][6] = yieldPass;
    body.handlers[0] = body.handlers[1];
    // The jump's label, as the loader resolves a constant one.
    engine.data.labels.labels.push_back({"top", 0, 0, 0, 0, 0});
    // Rewrites the jump's label argument as resolved, so the jump can use the "top" entry just
    // added.
    quillo::ArgumentRecord label = body.argument(7, 0);
    label.length = quillo::resolvedLabelMarker;
    body.setArgument(7, 0, label);
    quillo::ObjectNode* node = quillo::createTaskNode(engine, "loop", false, 1);
    if (!node) return;
    node->task->body = &body;
    ready = true;
  }
};

void ScriptLoop(benchmark::State& state) {
  const int64_t count = state.range(0);
  LoopEngine bench(count);
  if (!bench.ready) {
    state.SkipWithError("the loop script could not be set up");
    return;
  }
  for (auto _ : state) {
    // Advances the pass counter before each pass, one pass per timed iteration.
    ++bench.engine.loop.passCounter;
    quillo::runTaskTree(bench.engine);
  }
  // quitFlag is checked once after the loop, so an error during any pass marks the whole run.
  if (bench.engine.loop.quitFlag) state.SkipWithError("the loop script reported an error");
  const auto passes = static_cast<double>(state.iterations());
  const double commands =
      passes * static_cast<double>(count * commandsPerIteration + commandsAroundTheLoop);
  state.counters["commands/s"] = benchmark::Counter(commands, benchmark::Counter::kIsRate);
  // The count of loop iterations, reported as an inverted rate, gives seconds per loop iteration.
  state.counters["time/iteration"] =
      benchmark::Counter(passes * static_cast<double>(count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScriptLoop)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

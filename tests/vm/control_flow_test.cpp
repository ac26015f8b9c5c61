#include "vm/control_flow.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "storage/data_keys.h"
#include "support/test_game.h"
#include "vm/task_commands.h"
#include "writers/data_writers.h"
#include "writers/minimal_game.h"
#include "writers/script_body_writer.h"

namespace quillo {
namespace {

using Code = std::vector<uint8_t>;

// The scripts observe themselves through a test-only command in a slot no
// command uses: it records the integer value of its first argument and, when a
// second gives an element, also stores it there in variable 1000.
constexpr uint8_t recordSlot = 51;
constexpr uint16_t storeVariable = 1000;
std::vector<int64_t> recorded;

int recordValue(Engine& engine) {
  const ScriptBody& body = *engine.vm.currentTask->body;
  const auto command = static_cast<uint32_t>(engine.vm.currentCommand);
  const ArgumentRecord value = body.argument(command, 0);
  const int64_t result = evaluateIntegerOfType(engine, value.valueType, body.expression(value));
  recorded.push_back(result);
  if (body.argumentCounts[command] > 1) {
    const ArgumentRecord element = body.argument(command, 1);
    writeNumber(engine, storeVariable,
                evaluateIntegerOfType(engine, element.valueType, body.expression(element)), result);
  }
  return 0;
}

// Expression code.
Code number(int64_t value) {
  Code code{'L', 8, 0};
  for (int i = 0; i < 8; ++i) code.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return code;
}
Code text(std::string_view value) {
  const size_t length = value.size() + 2;
  Code code{'M', static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), '"'};
  for (const char c : value) code.push_back(static_cast<uint8_t>(c));
  code.push_back('"');
  return code;
}
constexpr uint16_t callIntegerVariable = 50;
constexpr uint16_t callGivenVariable = 53;
constexpr uint16_t returnedIntegerVariable = 54;
constexpr uint16_t returnedGivenVariable = 57;

// Commands.
ArgumentSource argument(uint8_t number, Code code) { return {number, 1, 0, std::move(code)}; }
CommandSource command(uint8_t slot, std::vector<ArgumentSource> arguments = {},
                      uint8_t parameterSlots = 0) {
  return {slot, parameterSlots, std::move(arguments), 0};
}
CommandSource record(Code value) { return command(recordSlot, {argument(0, std::move(value))}); }
CommandSource jump(std::string_view label) {
  return command(slot::jump, {argument(arg::jump::label, text(label))});
}
// One engine run of a compiled game made of the given scripts.
struct ScriptRun {
  test::GameFolder game;
  test::RecordingPlatform platform;
  Engine engine{platform};
  // Called at the start of the first frame, after the start-up.
  std::function<void()> atFirstFrame;

  ScriptRun() { recorded.clear(); }

  // Runs scripts 0.. (the first starts at "SYSTEM_START") for at most `frames` frames.
  void run(const std::vector<std::vector<CommandSource>>& scripts,
           std::vector<LabelSource> labels = {}, uint64_t frames = 3) {
    const auto key = buildScriptKey(defaultScriptKeyWord);
    std::vector<GameFile> files;
    std::vector<ScriptListEntry> list;
    for (uint32_t i = 0; i < scripts.size(); ++i) {
      files.push_back({scriptBodyName(i), writeScriptBody(scripts[i], key)});
      list.push_back({i, "script" + std::to_string(i) + ".qs", 0});
    }
    labels.push_back({"SYSTEM_START", 0, 0, 0, 0, std::nullopt});
    // The call parameter system variables are arrays of parameters 0..16, as
    // the compiler declares them.
    std::vector<VariableSource> variables{
        {.scope = 1, .variable = storeVariable, .type = 1, .sizes = {8}}};
    for (const uint16_t n :
         {callIntegerVariable, callGivenVariable, returnedIntegerVariable, returnedGivenVariable})
      variables.push_back({.scope = 1, .variable = n, .type = 1, .sizes = {maxParameters + 1}});
    files.push_back({"qlbin\\qlt_list.qbn", writeScriptList(list)});
    files.push_back({"qlbin\\qll.qbn", writeLabelTable(labels)});
    files.push_back({"qlbin\\qlv.qbn", writeVariableCatalogue(variables)});
    ASSERT_TRUE(writeGameFiles(game.path(), files));

    engine.errors.dialogEnabled = 0;
    engine.loop.frameLimit = frames;
    platform.onFrame = [this](uint64_t frame) {
      // The start-up filled the slots and loaded the first body before this.
      engine.vm.commandSlots[recordSlot] = recordValue;
      for (auto& body : engine.data.scriptBodies) {
        if (!body) continue;
        for (uint32_t i = 0; i < body->commandCount; ++i) {
          if (body->commandNumbers[i] == recordSlot) body->handlers[1][i] = recordValue;
        }
      }
      if (frame == 1 && atFirstFrame) atFirstFrame();
    };
    LaunchRequest launch;
    launch.gameFolder = game.path();
    winMain(engine, launch);
  }

  // The numbers of every error reported, in order.
  std::vector<int> errors() const { return test::reportedErrors(platform); }
};

struct ControlFlow : testing::Test, ScriptRun {};

TEST_F(ControlFlow, AReturnAtDepthZeroEndsATaskThatDoesNotOwnTheMessageWindow) {
  atFirstFrame = [this] {
    ObjectNode* worker = createTaskNode(engine, "worker", false, 50);
    ASSERT_NE(worker, nullptr);
    worker->task->body = engine.data.scriptBodies[0].get();
    // "SYSTEM" runs past its end and only stops.
    findNode(engine, engine.objects.tasks, "SYSTEM", findPlain)->task->position = 100;
  };
  run({{
      record(number(1)),  // the worker
      command(slot::return_),
      record(number(2)),
  }});
  EXPECT_EQ(recorded, std::vector<int64_t>{1});
  EXPECT_EQ(findNode(engine, engine.objects.tasks, "worker", findPlain), nullptr);
}

struct FailureCase {
  const char* name;
  std::vector<CommandSource> script;
  std::vector<LabelSource> labels;
  int error;
  size_t records;  // commands recorded before the failure
};

TEST_F(ControlFlow, FaultsAreReportedAndStopTheRun) {
  // The faults that compiled scripts cannot contain: their blocks and labels
  // always match. The others are in control_flow_script_test.cpp.
  const std::vector<FailureCase> cases{
      {"a label 64 loops deep",
       {jump("inner"), record(number(1))},
       {{"inner", 1, 0, 0, 64, std::nullopt}},
       101600,
       0},
      {"a missing label", {record(number(1)), jump("nowhere")}, {}, 108180, 1},
      {"a loop end without a loop", {command(slot::endLoop)}, {}, 108120, 0},
      {"a branch end without a branch", {command(slot::endIf)}, {}, 101300, 0},
      {"an alternative without a branch", {command(slot::elseIf)}, {}, 101300, 0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun single;
    std::vector<CommandSource> script = c.script;
    script.push_back(record(number(99)));
    single.run({script}, c.labels);
    ASSERT_FALSE(single.errors().empty());
    EXPECT_EQ(single.errors().front(), c.error);
    EXPECT_EQ(recorded.size(), c.records);
  }
}

}  // namespace
}  // namespace quillo

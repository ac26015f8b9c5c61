#include "vm/control_flow.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/engine.h"
#include "graphics/object_tree.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "storage/data_keys.h"
#include "support/test_game.h"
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
void appendOperator(Code& code, char op) {
  code.push_back(static_cast<uint8_t>(op));
  code.push_back(0);  // no payload
  code.push_back(0);
}
Code number(int64_t value) {
  Code code{'L', 8, 0};
  for (int i = 0; i < 8; ++i) code.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return code;
}
Code variable(uint16_t n) {
  return {'H', 3, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
}
Code element(uint16_t n, int64_t index) {
  Code code{'V', 3, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
  const Code indexCode = number(index);
  code.insert(code.end(), indexCode.begin(), indexCode.end());
  appendOperator(code, ')');
  return code;
}
Code text(std::string_view value) {
  const size_t length = value.size() + 2;
  Code code{'M', static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), '"'};
  for (const char c : value) code.push_back(static_cast<uint8_t>(c));
  code.push_back('"');
  return code;
}
// Postfix: left, right, operator.
Code binary(Code left, const Code& right, char op) {
  left.insert(left.end(), right.begin(), right.end());
  appendOperator(left, op);
  return left;
}

constexpr uint16_t loopIterationVariable = 48;
constexpr uint16_t callIntegerVariable = 50;
constexpr uint16_t callGivenVariable = 53;
constexpr uint16_t returnedIntegerVariable = 54;
constexpr uint16_t returnedGivenVariable = 57;

// Commands.
ArgumentSource argument(uint8_t number, Code code) { return {number, 1, 0, std::move(code)}; }
// The compiler keeps block positions in a record's length field, which the
// writer takes from the code's size.
ArgumentSource position(uint8_t number, int32_t at) {
  return {number, 1, 0, Code(static_cast<size_t>(at), 0)};
}
CommandSource command(uint8_t slot, std::vector<ArgumentSource> arguments = {},
                      uint8_t parameterSlots = 0) {
  return {slot, parameterSlots, std::move(arguments), 0};
}
CommandSource record(Code value) { return command(recordSlot, {argument(0, std::move(value))}); }
CommandSource recordAndStore(Code value, int64_t at) {
  return command(recordSlot, {argument(0, std::move(value)), argument(1, number(at))});
}
CommandSource loop(Code count, int32_t loopEnd) {
  return command(slot::loop, {argument(arg::loop::count, std::move(count)),
                              position(arg::loop::loopEnd, loopEnd)});
}
CommandSource if_(Code condition, int32_t nextAlternative, int32_t branchEnd) {
  return command(slot::if_, {argument(arg::if_::condition, std::move(condition)),
                             position(arg::if_::nextAlternative, nextAlternative),
                             position(arg::if_::branchEnd, branchEnd)});
}
CommandSource elseIf(Code condition, int32_t nextAlternative) {
  return command(slot::elseIf, {argument(arg::elseIf::condition, std::move(condition)),
                                position(arg::elseIf::nextAlternative, nextAlternative)});
}
CommandSource levels(uint8_t slot, int64_t count) {
  return command(slot, {argument(0, number(count))});
}
CommandSource jump(std::string_view label) {
  return command(slot::jump, {argument(arg::jump::label, text(label))});
}
CommandSource end() { return command(slot::quit); }
Code equals(uint16_t n, int64_t value) { return binary(variable(n), number(value), '='); }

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
  std::vector<int> errors() const {
    std::vector<int> numbers;
    for (const std::string& line : platform.diagnostics) {
      int value = 0;
      if (std::sscanf(line.c_str(), "error %d", &value) == 1) numbers.push_back(value);
    }
    return numbers;
  }
};

struct ControlFlow : testing::Test, ScriptRun {};

TEST_F(ControlFlow, LoopsCountRepeatSkipAndLeaveOverTwoLevels) {
  run({{
      /* 0*/ loop(number(3), 4),  // next in a counted loop counts like the loop end
      /* 1*/ record(variable(loopIterationVariable)),
      /* 2*/ levels(slot::nextLoop, 1),
      /* 3*/ record(number(99)),
      /* 4*/ command(slot::endLoop),
      /* 5*/ loop(number(0), 7),
      /* 6*/ record(number(99)),
      /* 7*/ command(slot::endLoop),
      /* 8*/ loop(number(-1), 21),  // endless
      /* 9*/ recordAndStore(variable(loopIterationVariable), 0),
      /*10*/ loop(number(4), 19),
      /*11*/ record(binary(variable(loopIterationVariable), number(10), '*')),
      /*12*/ if_(equals(loopIterationVariable, 2), 0, 14),
      /*13*/ levels(slot::nextLoop, 2),
      /*14*/ command(slot::endIf),
      /*15*/ if_(equals(storeVariable, 3), 0, 17),
      /*16*/ levels(slot::exitLoop, 2),
      /*17*/ command(slot::endIf),
      /*18*/ record(number(7)),
      /*19*/ command(slot::endLoop),
      /*20*/ record(number(99)),
      /*21*/ command(slot::endLoop),
      /*22*/ record(binary(number(1000), variable(loopIterationVariable), '+')),
      /*23*/ end(),
  }});
  EXPECT_EQ(errors(), std::vector<int>{});
  EXPECT_EQ(recorded, (std::vector<int64_t>{1, 2, 3, 1, 10, 7, 20, 2, 10, 7, 20, 3, 10, 1000}));
}

TEST_F(ControlFlow, BranchesTakeTheFirstHoldingAlternativeExitAndRestart) {
  run({{
      /* 0*/ loop(number(4), 13),
      /* 1*/ if_(equals(loopIterationVariable, 1), 4, 12),
      /* 2*/ record(number(10)),
      /* 3*/ command(slot::skipBranch),
      /* 4*/ elseIf(equals(loopIterationVariable, 2), 7),
      /* 5*/ record(number(20)),
      /* 6*/ command(slot::skipBranch),
      /* 7*/ elseIf(equals(loopIterationVariable, 3), 10),
      /* 8*/ record(number(30)),
      /* 9*/ command(slot::skipBranch),
      /*10*/ command(slot::elseIf),  // unconditional
      /*11*/ record(number(40)),
      /*12*/ command(slot::endIf),
      /*13*/ command(slot::endLoop),
      // Two levels left at once: the outer end command closes the outer branch.
      /*14*/ if_(number(1), 0, 20),
      /*15*/ if_(number(1), 0, 18),
      /*16*/ levels(slot::exitBranch, 2),
      /*17*/ record(number(99)),
      /*18*/ command(slot::endIf),
      /*19*/ record(number(98)),
      /*20*/ command(slot::endIf),
      // The opening command runs again while its condition holds.
      /*21*/ if_(binary(element(storeVariable, 1), number(2), '<'), 0, 24),
      /*22*/ recordAndStore(binary(element(storeVariable, 1), number(1), '+'), 1),
      /*23*/ levels(slot::restartBranch, 1),
      /*24*/ command(slot::endIf),
      /*25*/ end(),
  }});
  EXPECT_EQ(errors(), std::vector<int>{});  // a wrong depth would trip an end command
  EXPECT_EQ(recorded, (std::vector<int64_t>{10, 20, 30, 40, 1, 2}));
}

TEST_F(ControlFlow, CallsPassParametersAndReturnValues) {
  run({{
           /*0*/ command(
               slot::call,
               {argument(arg::call::label, text("sub")), argument(arg::call::integer1, number(5)),
                argument(arg::call::integer3, number(7))},
               3),
           /*1*/ record(element(returnedIntegerVariable, 1)),
           /*2*/ record(element(returnedIntegerVariable, 2)),
           /*3*/ record(element(returnedGivenVariable, 0)),
           /*4*/ jump("far"),
           /*5*/ record(element(callIntegerVariable, 1)),  // "sub"
           /*6*/ record(element(callGivenVariable, 2)),
           /*7*/ record(element(callGivenVariable, 3)),
           /*8*/ record(element(callIntegerVariable, 3)),
           /*9*/
           command(slot::return_,
                   {argument(arg::return_::integer1, number(11)),
                    argument(arg::return_::integer2, number(22))},
                   2),
       },
       {
           // A call into a third script returns across bodies.
           /*0*/ command(slot::call, {argument(arg::call::label, text("back"))}, 0),
           /*1*/ record(number(77)),
           /*2*/ end(),
       },
       {
           /*0*/ record(number(66)),  // "back"
           /*1*/ command(slot::return_),
       }},
      {{"sub", 5, 0, 0, 0, std::nullopt},
       {"far", 0, 1, 0, 0, std::nullopt},
       {"back", 0, 2, 0, 0, std::nullopt}});
  EXPECT_EQ(errors(), std::vector<int>{});
  EXPECT_EQ(recorded, (std::vector<int64_t>{5, 0, 1, 7, 11, 22, 2, 66, 77}));
  EXPECT_NE(engine.data.scriptBodies[1], nullptr);  // loaded by the jump
  EXPECT_NE(engine.data.scriptBodies[2], nullptr);
}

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

TEST_F(ControlFlow, LabelTestAndEnd) {
  run({{
          command(slot::labelExists, {argument(arg::labelExists::label, text("sub")),
                                      argument(arg::labelExists::result, element(storeVariable, 2)),
                                      argument(arg::labelExists::test, number(1))}),
          command(slot::labelExists, {argument(arg::labelExists::label, text("none")),
                                      argument(arg::labelExists::result, element(storeVariable, 3)),
                                      argument(arg::labelExists::test, number(1))}),
          recordAndStore(number(5), 4),
          // Without the test argument nothing is written.
          command(slot::labelExists,
                  {argument(arg::labelExists::label, text("sub")),
                   argument(arg::labelExists::result, element(storeVariable, 4))}),
          record(element(storeVariable, 2)),
          record(element(storeVariable, 3)),
          record(element(storeVariable, 4)),
          command(slot::quit, {argument(arg::quit::restart, number(0x1'0000'0001))}),
          record(number(99)),
      }},
      {{"sub", 0, 0, 0, 0, std::nullopt}}, 10);
  EXPECT_EQ(errors(), std::vector<int>{});
  EXPECT_EQ(recorded, (std::vector<int64_t>{5, 1, 0, 5}));
  EXPECT_EQ(engine.startup.restartOnExit, 1);  // the low byte
  EXPECT_LT(engine.loop.frameCounter, 10u);
}

struct FailureCase {
  const char* name;
  std::vector<CommandSource> script;
  std::vector<LabelSource> labels;
  int error;
  size_t records;  // commands recorded before the failure
};

TEST_F(ControlFlow, FaultsAreReportedAndStopTheRun) {
  const std::vector<FailureCase> cases{
      {"63 calls deep",
       {command(slot::call, {argument(arg::call::label, text("deep"))}),
        /*1*/ record(number(1)), command(slot::call, {argument(arg::call::label, text("deep"))})},
       {{"deep", 1, 0, 0, 0, std::nullopt}},
       101600,
       63},
      {"a label 64 loops deep",
       {jump("inner"), record(number(1))},
       {{"inner", 1, 0, 0, 64, std::nullopt}},
       101600,
       0},
      {"a missing label", {record(number(1)), jump("nowhere")}, {}, 108180, 1},
      {"a return in the message owner", {command(slot::return_)}, {}, 101300, 0},
      {"a loop end without a loop", {command(slot::endLoop)}, {}, 108120, 0},
      {"a branch end without a branch", {command(slot::endIf)}, {}, 101300, 0},
      {"an alternative without a branch", {command(slot::elseIf)}, {}, 101300, 0},
      {"leaving more loops than are open",
       {loop(number(2), 2), levels(slot::exitLoop, 2), command(slot::endLoop)},
       {},
       101300,
       0},
      {"restarting more branches than are open",
       {if_(number(1), 0, 2), levels(slot::restartBranch, 2), command(slot::endIf)},
       {},
       101300,
       0},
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

#include "vm/control_flow.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "vm/script_loading.h"
#include "vm/variables.h"

namespace quillo {

namespace {

constexpr uint32_t labelIndexMask = 0x0FFFFFFF;

std::string_view commandName(const Engine& engine, int command) {
  const auto& commands = engine.data.catalogue.commands;
  return static_cast<size_t>(command) < commands.size() ? commands[command].name
                                                        : std::string_view{};
}

// A branch, loop or call stack would pass its deepest entry.
int nestedTooDeep(Engine& engine, int command) {
  const std::string_view name = commandName(engine, command);
  reportError(engine, error::nestedTooDeep, 1, {name, name, maxStackDepth});
  return -1;
}

// A block command without the open block it needs.
int unmatchedBlock(Engine& engine, int command, int opener) {
  const std::string_view name = commandName(engine, command);
  reportError(engine, error::unmatchedBlock, 1, {name, name, commandName(engine, opener)});
  return -1;
}

int malformedCommand(Engine& engine, int command, int argument) {
  reportError(engine, error::malformedCode, 1, {command, argument});
  return -1;
}

// Record `index` of the running command; null when the command has fewer.
const DecodedArgument* recordOf(const ScriptBody& body, int32_t command, uint32_t index) {
  if (index >= body.argumentCounts[command]) return nullptr;
  return &body.arguments(static_cast<uint32_t>(command))[index];
}

// The compiler keeps a command position in the length field of a block's records.
int32_t positionIn(const DecodedArgument* argument) {
  return static_cast<int32_t>(argument->record.length);
}

// The record's expression evaluated as an integer of its value type; false when
// the expression lies outside the body (reported).
bool evaluateRecord(Engine& engine, int command, const DecodedArgument* argument, int64_t& value) {
  if (!argument->fits) {
    malformedCommand(engine, command, argument->record.number);
    return false;
  }
  value = evaluateIntegerOfType(engine, argument->record.valueType, argument->code);
  return true;
}

int switchScript(Engine& engine, ScriptTask& task, uint16_t script) {
  task.scriptNumber = script;
  if (!loadScriptBody(engine, script)) {
    // A damaged body has been reported; a missing one is reported here.
    if (!engine.loop.quitFlag) {
      reportError(engine, error::fileMissing, 1, {scriptBodyName(script)});
    }
    task.body = nullptr;
    return -1;
  }
  task.body = engine.data.scriptBodies[script].get();
  return 0;
}

int switchToLabel(Engine& engine, ScriptTask& task, const LabelRecord& label) {
  if (label.script != task.scriptNumber || !task.body) {
    if (switchScript(engine, task, label.script) != 0) return -1;
  }
  task.position = static_cast<int32_t>(label.position);
  return 0;
}

CallFrame& frameAt(ScriptTask& task, int depth) {
  auto& frame = task.callFrames[static_cast<size_t>(depth)];
  if (!frame) frame = std::make_unique<CallFrame>();
  return *frame;
}

// Parameters (or returned values) 1..count, each from the integer, float or
// string argument given for it; a parameter given none is cleared.
void fillParameterSet(Engine& engine, ParameterSet& set, int count, int firstInteger,
                      int firstFloat, int firstString) {
  const Arguments& args = engine.vm.args;
  for (int i = 0; i < std::min(count, maxParameters); ++i) {
    if (const FetchedArgument* integer = args.find(firstInteger + i)) {
      set.integers[i] = integer->value;
    } else if (const FetchedArgument* floating = args.find(firstFloat + i)) {
      set.floats[i] = evaluateFloat(engine, floating->code);
    } else if (const FetchedArgument* text = args.find(firstString + i)) {
      set.strings[i].assign(text->text);
    } else {
      set.integers[i] = 0;
      set.floats[i] = 0;
      set.strings[i].clear();
      set.given[i] = 0;
      continue;
    }
    set.given[i] = 1;
  }
}

// The block an exit, next or restart command acts on: the outermost of the
// open blocks its levels argument (1 by default) counts out from the innermost
// of `depth`. None when levels is 0 or less (the command does nothing, result
// 0) or when fewer blocks are open (reported as `command` without `opener`,
// result -1).
struct OutermostBlock {
  std::optional<size_t> index;
  int result = 0;  // the command's result when there is no block
};

OutermostBlock outermostBlock(Engine& engine, int levelsNumber, int depth, int command,
                              int opener) {
  const int64_t levels = engine.vm.args.value(levelsNumber, 1);
  if (levels <= 0) return {};
  const int64_t kept = depth - levels + 1;
  if (kept <= 0) return {std::nullopt, unmatchedBlock(engine, command, opener)};
  return {static_cast<size_t>(kept - 1)};
}

}  // namespace

// jump label: continues at the label, loading its script when it lies in another.
int jumpCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  const ScriptBody& body = *task.body;
  const int32_t command = engine.vm.currentCommand;
  const auto& labels = engine.data.labels.labels;
  const DecodedArgument* argument = recordOf(body, command, arg::jump::label);
  if (!argument) return malformedCommand(engine, slot::jump, arg::jump::label);
  const ArgumentRecord& record = argument->record;
  size_t label = 0;
  if (record.length >= resolvedLabelMarker) {
    label = (record.length - resolvedLabelMarker) & labelIndexMask;
  } else {
    // Only labels computed at run time get here, never a constant one.
    if (!argument->fits) return malformedCommand(engine, slot::jump, arg::jump::label);
    std::string name;
    evaluateString(engine, argument->code, name);
    if (engine.loop.quitFlag) return -1;
    const int found = findLabel(engine.data.labels, name);
    if (found < 0) {
      reportError(engine, error::labelMissing, 1, {name});
      return -1;
    }
    label = static_cast<size_t>(found);
  }
  if (label >= labels.size()) return malformedCommand(engine, slot::jump, arg::jump::label);
  const LabelRecord& target = labels[label];
  // Inside a subroutine a label's depths count from the call site's.
  int branchDepth = target.branchDepth;
  int loopDepth = target.loopDepth;
  if (task.callDepth > 0) {
    const CallFrame& caller = frameAt(task, task.callDepth - 1);
    branchDepth += caller.returnTo.savedBranchDepth;
    loopDepth += caller.returnTo.savedLoopDepth;
  }
  if (branchDepth >= maxStackDepth) return nestedTooDeep(engine, slot::if_);
  if (loopDepth >= maxStackDepth) return nestedTooDeep(engine, slot::loop);
  task.branchDepth = static_cast<uint8_t>(branchDepth);
  task.loopDepth = static_cast<uint8_t>(loopDepth);
  return switchToLabel(engine, task, target);
}

// call label, integers 1-16, floats 17-32, strings 33-48: runs the subroutine
// at the label with those parameters until its return.
int callCommand(Engine& engine) {
  if (fetchCallArguments(engine, slot::call) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  const ScriptBody& body = *task.body;
  const int32_t command = engine.vm.currentCommand;
  const Arguments& args = engine.vm.args;
  if (task.callDepth >= maxStackDepth - 1) return nestedTooDeep(engine, slot::call);

  ParameterSet& parameters = frameAt(task, task.callDepth + 1).first;
  parameters.count = body.commandBytes[command];
  const bool onlyLabel = body.argumentCounts[command] == 1 && args.given(arg::call::label);
  if (!onlyLabel) {
    fillParameterSet(engine, parameters, parameters.count, arg::call::integer1, arg::call::float1,
                     arg::call::string1);
  }

  const FetchedArgument* labelArgument = args.find(arg::call::label);
  if (!labelArgument) {
    reportError(engine, error::labelMissing, 1, {std::string_view{}});
    return -1;
  }
  // A constant label was found at load. Its index is also put where the value
  // type lies, for records read without the translated form; 0 there asks for
  // a look-up by name.
  int label = labelArgument->constantLabel;
  if (label < 0) {
    label = labelArgument->valueType | (labelArgument->extra << 8);
    if (label == 0) label = findLabel(engine.data.labels, labelArgument->text);
  }
  const auto& labels = engine.data.labels.labels;
  if (label < 0 || static_cast<size_t>(label) >= labels.size()) {
    reportError(engine, error::labelMissing, 1, {labelArgument->text});
    return -1;
  }

  CallFrame& caller = frameAt(task, task.callDepth);
  caller.returnTo = {.savedBranchDepth = task.branchDepth,
                     .savedLoopDepth = task.loopDepth,
                     .returnPosition = command + 1,
                     .returnScript = task.scriptNumber};
  caller.callLine = static_cast<int32_t>(body.line(static_cast<uint32_t>(command)));
  ++task.callDepth;
  return switchToLabel(engine, task, labels[static_cast<size_t>(label)]);
}

// return integers 0-15, floats 16-31, strings 32-47: goes back after the call,
// handing the values to the caller; at depth 0 it ends the task.
int returnCommand(Engine& engine) {
  if (fetchArguments(engine, slot::return_) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  const ScriptBody& body = *task.body;
  const int32_t command = engine.vm.currentCommand;
  if (task.callDepth == 0) {
    if (task.messageOwner) return unmatchedBlock(engine, slot::return_, slot::call);
    if (engine.vm.currentTaskNode) unlinkNode(*engine.vm.currentTaskNode);
    return -1;
  }
  CallFrame& caller = frameAt(task, task.callDepth - 1);
  ParameterSet& values = caller.second;
  values.count = body.commandBytes[command];
  if (body.argumentCounts[command] > 0) {
    fillParameterSet(engine, values, values.count, arg::return_::integer1, arg::return_::float1,
                     arg::return_::string1);
  }
  --task.callDepth;
  task.position = caller.returnTo.returnPosition;
  if (caller.returnTo.returnScript != task.scriptNumber)
    return switchScript(engine, task, caller.returnTo.returnScript);
  return 0;
}

// if condition: runs the block when the condition holds, else goes on at the
// next alternative or the branch's end.
int ifCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  const ScriptBody& body = *task.body;
  const int32_t command = engine.vm.currentCommand;
  const DecodedArgument* condition = recordOf(body, command, arg::if_::condition);
  const DecodedArgument* nextAlternative = recordOf(body, command, arg::if_::nextAlternative);
  const DecodedArgument* branchEnd = recordOf(body, command, arg::if_::branchEnd);
  if (!condition || !nextAlternative || !branchEnd)
    return malformedCommand(engine, slot::if_, body.argumentCounts[command]);
  if (task.branchDepth >= maxStackDepth) return nestedTooDeep(engine, slot::if_);
  BranchEntry& entry = task.branches[task.branchDepth];
  entry.openPosition = command;
  entry.savedLoopDepth = task.loopDepth;
  entry.endPosition = positionIn(branchEnd);
  if (task.branchDepth + 1 >= maxStackDepth) return nestedTooDeep(engine, slot::if_);
  ++task.branchDepth;
  int64_t holds = 0;
  if (!evaluateRecord(engine, slot::if_, condition, holds)) return -1;
  if (holds == 0) {
    const int32_t next = positionIn(nextAlternative);
    task.position = next != 0 ? next : entry.endPosition;
  }
  return 0;
}

// elseIf [condition]: the next alternative of the open branch; without a
// condition it always runs.
int elseIfCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  const ScriptBody& body = *task.body;
  const int32_t command = engine.vm.currentCommand;
  if (task.branchDepth == 0) return unmatchedBlock(engine, slot::elseIf, slot::if_);
  const DecodedArgument* condition = recordOf(body, command, arg::elseIf::condition);
  if (!condition) return 0;
  int64_t holds = 0;
  if (!evaluateRecord(engine, slot::elseIf, condition, holds)) return -1;
  if (holds == 0) {
    const DecodedArgument* nextAlternative = recordOf(body, command, arg::elseIf::nextAlternative);
    const int32_t next = nextAlternative ? positionIn(nextAlternative) : 0;
    task.position = next != 0 ? next : task.branches[task.branchDepth - 1].endPosition;
  }
  return 0;
}

// skipBranch: after an alternative has run, goes on at its branch's end.
int skipBranchCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  if (task.branchDepth == 0) return unmatchedBlock(engine, slot::elseIf, slot::if_);
  task.position = task.branches[task.branchDepth - 1].endPosition;
  return 0;
}

// endIf: closes the innermost branch.
int endIfCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  if (task.branchDepth == 0) return unmatchedBlock(engine, slot::endIf, slot::if_);
  --task.branchDepth;
  task.branches[task.branchDepth].endPosition = 0;
  return 0;
}

// exitBranch levels: leaves that many open branches at the outermost one's end.
int exitBranchCommand(Engine& engine) {
  if (fetchArguments(engine, slot::exitBranch) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  const OutermostBlock block = outermostBlock(engine, arg::exitBranch::levels, task.branchDepth,
                                              slot::exitBranch, slot::if_);
  if (!block.index) return block.result;
  // The end command at the outermost one's end then closes it.
  const BranchEntry& outermost = task.branches[*block.index];
  task.branchDepth = static_cast<uint8_t>(*block.index + 1);
  task.position = outermost.endPosition;
  task.loopDepth = outermost.savedLoopDepth;
  return 0;
}

// restartBranch levels: runs the opening command of the outermost of that many
// open branches again.
int restartBranchCommand(Engine& engine) {
  if (fetchArguments(engine, slot::restartBranch) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  // Too few open branches are reported under the name of slot 0 (reserved0).
  const OutermostBlock block = outermostBlock(engine, arg::restartBranch::levels, task.branchDepth,
                                              slot::reserved0, slot::if_);
  if (!block.index) return block.result;
  const BranchEntry& outermost = task.branches[*block.index];
  task.position = outermost.openPosition;
  task.loopDepth = outermost.savedLoopDepth;
  task.branchDepth = static_cast<uint8_t>(*block.index);
  return 0;
}

// loop count: runs the body count times (-1: until a loop exit; 0: never).
int loopCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  const ScriptBody& body = *task.body;
  const int32_t command = engine.vm.currentCommand;
  const DecodedArgument* count = recordOf(body, command, arg::loop::count);
  const DecodedArgument* loopEnd = recordOf(body, command, arg::loop::loopEnd);
  if (!count || !loopEnd) return malformedCommand(engine, slot::loop, body.argumentCounts[command]);
  if (task.loopDepth >= maxStackDepth) return nestedTooDeep(engine, slot::loop);
  LoopEntry& entry = task.loops[task.loopDepth];
  int64_t& iteration = task.loopIteration[task.loopDepth];
  entry.bodyPosition = command + 1;
  entry.savedBranchDepth = task.branchDepth;
  entry.exitPosition = positionIn(loopEnd);
  iteration = 1;
  if (!evaluateRecord(engine, slot::loop, count, entry.count)) return -1;
  if (task.loopDepth + 1 >= maxStackDepth) return nestedTooDeep(engine, slot::loop);
  ++task.loopDepth;
  if (entry.count == 0) {
    // The end command at the exit closes the loop without running the body.
    iteration = 0;
    task.position = entry.exitPosition;
  }
  return 0;
}

// endLoop: repeats the innermost loop's body, or closes the loop after its last pass.
int endLoopCommand(Engine& engine) {
  ScriptTask& task = *engine.vm.currentTask;
  if (task.loopDepth == 0) {
    reportError(engine, error::loopEndWithoutLoop, 1);
    return -1;
  }
  const size_t innermost = task.loopDepth - 1u;
  LoopEntry& entry = task.loops[innermost];
  int64_t& iteration = task.loopIteration[innermost];
  if (entry.count != endlessLoop && iteration >= entry.count) {
    --task.loopDepth;
    iteration = 0;
    entry.count = 0;
    entry.bodyPosition = 0;
    return 0;
  }
  ++iteration;
  task.position = entry.bodyPosition;
  task.branchDepth = entry.savedBranchDepth;
  return 0;
}

// exitLoop levels: leaves that many open loops, going on after the outermost.
int exitLoopCommand(Engine& engine) {
  if (fetchArguments(engine, slot::exitLoop) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  const OutermostBlock block =
      outermostBlock(engine, arg::exitLoop::levels, task.loopDepth, slot::exitLoop, slot::loop);
  if (!block.index) return block.result;
  // A finished count makes the end command at the exit close the loop.
  LoopEntry& entry = task.loops[*block.index];
  task.loopDepth = static_cast<uint8_t>(*block.index + 1);
  task.position = entry.exitPosition;
  task.branchDepth = entry.savedBranchDepth;
  task.loopIteration[*block.index] = 0;
  entry.count = 0;
  return 0;
}

// nextLoop levels: goes on with the next pass of the outermost of that many loops.
int nextLoopCommand(Engine& engine) {
  if (fetchArguments(engine, slot::nextLoop) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  const OutermostBlock block =
      outermostBlock(engine, arg::nextLoop::levels, task.loopDepth, slot::nextLoop, slot::loop);
  if (!block.index) return block.result;
  // The end command at the exit counts the pass and repeats or finishes.
  const LoopEntry& entry = task.loops[*block.index];
  task.loopDepth = static_cast<uint8_t>(*block.index + 1);
  task.position = entry.exitPosition;
  task.branchDepth = entry.savedBranchDepth;
  return 0;
}

// labelExists label, result, test: stores 1 in result when the label exists, else
// 0; does nothing unless test is given.
int labelExistsCommand(Engine& engine) {
  if (fetchArguments(engine, slot::labelExists) != 0) return -1;
  const Arguments& args = engine.vm.args;
  if (!args.given(arg::labelExists::test)) return 0;
  const FetchedArgument* result = args.find(arg::labelExists::result);
  if (!result) return 0;
  const bool found = findLabel(engine.data.labels, args.text(arg::labelExists::label)) >= 0;
  const auto& table = engine.vm.variables.table;
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const bool isFloat = variable < table.size() && table[variable].type == floatValue;
  const int written = isFloat ? writeFloat(engine, variable, result->refElement, found ? 1.0 : 0.0)
                              : writeNumber(engine, variable, result->refElement, found ? 1 : 0);
  // An element outside the variable is skipped silently; a wrong kind was reported.
  return written != 0 && engine.loop.quitFlag ? -1 : 0;
}

// end [restart]: ends the program, starting it again when restart is non-zero.
int endCommand(Engine& engine) {
  if (fetchArguments(engine, slot::quit) != 0) return -1;
  if (const FetchedArgument* restart = engine.vm.args.find(arg::quit::restart)) {
    engine.startup.restartOnExit = static_cast<uint8_t>(restart->value);
  }
  engine.loop.quitFlag = 1;
  return 0;
}

}  // namespace quillo

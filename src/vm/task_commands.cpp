#include "vm/task_commands.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "media/emote_state.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "vm/command_helpers.h"
#include "vm/execution_state.h"

namespace quillo {

namespace {

constexpr int taskParametersGiven = 10;  // the task command fills parameters 1..10


// Task paths resolve against the task tree's current path, which stays empty:
// a plain name is a child of the root, beside "SYSTEM". The node is of the kind
// the path says; a missing group on the way was reported and sets quitFlag.
PathLookup lookUpTask(Engine& engine, std::string_view name) {
  return lookUpPath(engine, engine.objects.tasks, name, false);
}

std::string_view scriptName(const Engine& engine, uint32_t script) {
  const auto& names = engine.data.scripts.scriptNames;
  return script < names.size() ? std::string_view(names[script]) : std::string_view{};
}

int32_t lineOf(const ScriptTask& task, int64_t command) {
  const ScriptBody* body = task.body;
  if (!body || command < 0 || command >= body->commandCount) return 0;
  return static_cast<int32_t>(body->line(static_cast<uint32_t>(command)));
}

int taskMissing(Engine& engine, int command, std::string_view name) {
  reportError(engine, error::taskMissing, 1, {commandName(engine, command), name});
  return -1;
}

// Points the task at a label with fresh task parameters from the command.
int startAtLabel(Engine& engine, ScriptTask& task, const LabelRecord& label) {
  if (!switchTaskScript(engine, task, label.script)) return -1;
  task.position = static_cast<int32_t>(label.position);
  task.integerParameters.fill(0);
  task.floatParameters.fill(0);
  for (std::string& text : task.stringParameters) text.clear();
  const Arguments& args = engine.vm.args;
  for (int i = 0; i < taskParametersGiven; ++i) {
    if (const FetchedArgument* value = args.find(arg::task::integer1 + i)) {
      task.integerParameters[static_cast<size_t>(i)] = value->value;
    }
    if (const FetchedArgument* value = args.find(arg::task::float1 + i)) {
      task.floatParameters[static_cast<size_t>(i)] = static_cast<double>(value->value);
    }
  }
  return 0;
}

}  // namespace

ObjectNode* createTaskNode(Engine& engine, std::string_view absolutePath, bool isGroup,
                           int64_t key) {
  ObjectNode* node = createNode(engine, engine.objects.tasks, absolutePath, isGroup, key);
  if (node) node->task = std::make_unique<ScriptTask>();
  return node;
}

// task [name], [enabledA], [enabledB], [order], [integer1-10], [float1-10],
// [label], [state], [runNow]: creates a task at a label or changes one.
int taskCommand(Engine& engine) {
  if (fetchArguments(engine, slot::task) != 0) return -1;
  Machine& vm = engine.vm;
  const Arguments& args = vm.args;

  // Without a name the command speaks of the running task.
  ObjectNode* node = vm.currentTaskNode;
  std::string path;
  const std::string_view name = args.text(arg::task::name);
  if (!name.empty()) {
    PathLookup lookup = lookUpTask(engine, name);
    if (lookup.kind < 0) return -1;
    if (lookup.kind == 1) {
      reportError(engine, error::taskPathNamesGroup, 1,
                  {commandName(engine, slot::task), lookup.path});
      return -1;
    }
    if (!lookup.node && engine.loop.quitFlag) return -1;
    node = lookup.node;
    path = std::move(lookup.path);
  }

  // A relative key operation counts once, also when runNow is given: the key
  // is computed here and nowhere else.
  int64_t key = 1;
  if (const FetchedArgument* order = args.find(arg::task::order)) {
    key = applyKeyOperator(node ? node->key : 1, order->value, order->extra);
    if (node) moveNode(*node, key);
  }

  const FetchedArgument* label = args.find(arg::task::label);
  if (!node && !label) return taskMissing(engine, slot::task, name);
  if (label) {
    const int found = findLabel(engine.data.labels, label->text);
    if (found < 0) {
      reportError(engine, error::labelMissing, 1, {label->text});
      return -1;
    }
    if (!node) {
      node = createTaskNode(engine, path, false, key);
      if (!node) return -1;
    }
    const LabelRecord& target = engine.data.labels.labels[static_cast<size_t>(found)];
    if (startAtLabel(engine, *node->task, target) != 0) return -1;
  }

  ScriptTask& task = *node->task;
  if (const FetchedArgument* enabled = args.find(arg::task::enabledA)) {
    task.enabledA = static_cast<uint8_t>(enabled->value);
  }
  if (const FetchedArgument* enabled = args.find(arg::task::enabledB)) {
    task.enabledB = static_cast<uint8_t>(enabled->value);
  }
  // A malformed state has been reported with quit and changed nothing, so the
  // command goes on whatever the restore gave.
  if (const FetchedArgument* state = args.find(arg::task::state)) {
    (void)restoreExecutionState(engine, task, state->text, slot::task);
  }
  // Another pass of this frame lets a task created above the running one start now.
  if (args.given(arg::task::runNow)) engine.loop.rerunFlag = 1;
  return 0;
}

// endTask [name]: ends the named task, or the running one, which then stops at once.
int endTaskCommand(Engine& engine) {
  if (fetchArguments(engine, slot::endTask) != 0) return -1;
  Machine& vm = engine.vm;
  ObjectNode* running = vm.currentTaskNode;
  ObjectNode* node = running;
  if (const FetchedArgument* name = vm.args.find(arg::endTask::name)) {
    PathLookup lookup = lookUpTask(engine, name->text);
    if (lookup.kind < 0) return -1;
    if (lookup.path == "SYSTEM") {
      reportError(engine, error::endingMessageOwner, 1, {commandName(engine, slot::endTask)});
      return -1;
    }
    if (!lookup.node) {
      return engine.loop.quitFlag ? -1 : taskMissing(engine, slot::endTask, name->text);
    }
    node = lookup.node;
  }
  if (!node) return 0;
  if (node->task && node->task->messageOwner) {
    reportError(engine, error::endingMessageOwner, 1, {commandName(engine, slot::endTask)});
    return -1;
  }
  // Only unlinked: a task may end itself, or its group, while its handler runs.
  // The node is freed once the pass over the tree is done.
  unlinkNode(*node);
  return node == running ? -1 : 0;
}

// taskInformation [name], result, one selector: a fact about a task.
int taskInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::taskInformation) != 0) return -1;
  Machine& vm = engine.vm;
  const Arguments& args = vm.args;
  const FetchedArgument* result = args.find(arg::taskInformation::result);
  if (!result) return 0;

  ObjectNode* node = vm.currentTaskNode;
  const std::string_view name = args.text(arg::taskInformation::name);
  if (!name.empty()) {
    const PathLookup lookup = lookUpTask(engine, name);
    if (lookup.kind < 0 || (!lookup.node && engine.loop.quitFlag)) return -1;
    node = lookup.node;
  }
  if (!node || !node->task) {
    writeEmptyAnswer(engine, *result);
    return engine.loop.quitFlag ? -1 : 0;
  }

  namespace selector = arg::taskInformation;
  static constexpr uint8_t order[] = {
      selector::exists,     selector::enabledA,     selector::enabledB,
      selector::order,      selector::scriptName,   selector::callerScriptName,
      selector::line,       selector::callerLine,   selector::blockWordA,
      selector::blockWordB, selector::branchDepth,  selector::callDepth,
      selector::loopDepth,  selector::scriptNumber, selector::callerScriptNumber,
      selector::state};
  int chosen = -1;
  for (const uint8_t candidate : order) {
    if (args.given(candidate)) {
      chosen = candidate;
      break;
    }
  }
  if (chosen < 0) return 0;

  const ScriptTask& task = *node->task;
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  const bool toString = referencedType(engine, *result) == stringValue;
  const bool running = node == vm.currentTaskNode;
  const int64_t line = lineOf(task, running ? vm.currentCommand : task.position - 1);
  // The outermost call's return point, or the task's own place without a call.
  const CallFrame* outermost = task.callDepth > 0 ? task.callFrames[0].get() : nullptr;
  const uint16_t callerScript = outermost ? outermost->returnTo.returnScript : task.scriptNumber;

  auto number = [&](int64_t value) { writeNumber(engine, variable, element, value); };
  auto text = [&](std::string_view value) {
    if (toString) writeString(engine, variable, element, value);
  };
  switch (chosen) {
    case selector::exists:
      number(1);
      break;
    case selector::enabledA:
      number(task.enabledA);
      break;
    case selector::enabledB:
      number(task.enabledB);
      break;
    case selector::order:
      number(node->key);
      break;
    case selector::scriptName:
      text(scriptName(engine, task.scriptNumber));
      break;
    case selector::callerScriptName:
      text(scriptName(engine, callerScript));
      break;
    case selector::line:
      number(line);
      break;
    case selector::callerLine:
      number(outermost ? outermost->callLine : line);
      break;
    case selector::blockWordA:
      number(task.blockWordA);
      break;
    case selector::blockWordB:
      number(task.blockWordB);
      break;
    case selector::branchDepth:
      number(task.branchDepth);
      break;
    case selector::callDepth:
      number(task.callDepth);
      break;
    case selector::loopDepth:
      number(task.loopDepth);
      break;
    case selector::scriptNumber:
      number(task.scriptNumber);
      break;
    case selector::callerScriptNumber:
      number(callerScript);
      break;
    default:
      break;
  }
  // The state string follows the caller's script number when both are asked for.
  const bool stateAsked = chosen == selector::state ||
                          (chosen == selector::callerScriptNumber && args.given(selector::state));
  if (stateAsked && toString && !engine.loop.quitFlag) {
    std::string state;
    writeExecutionState(task, scriptName(engine, task.scriptNumber), state);
    writeString(engine, variable, element, state);
  }
  return engine.loop.quitFlag ? -1 : 0;
}

// scriptInformation result, [index], one selector: the script count, a script's
// value or name, or whether the motion-model runtime is in use.
int scriptInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::scriptInformation) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(arg::scriptInformation::result);
  if (!result) return 0;
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  const ScriptList& scripts = engine.data.scripts;
  const auto count = static_cast<int64_t>(scripts.scriptNames.size());
  const int64_t index = args.value(arg::scriptInformation::index, 0);
  const bool listed = index >= 1 && index <= count;
  const auto at = static_cast<size_t>(index - 1);

  if (args.given(arg::scriptInformation::scriptCount)) {
    writeNumber(engine, variable, element, count);
  } else if (args.given(arg::scriptInformation::scriptValue)) {
    const bool valued = listed && at < scripts.scriptValues.size();
    writeNumber(engine, variable, element, valued ? scripts.scriptValues[at] : 0);
  } else if (args.given(arg::scriptInformation::scriptName)) {
    writeString(engine, variable, element,
                listed ? std::string_view(scripts.scriptNames[at]) : std::string_view{});
  } else if (args.given(arg::scriptInformation::emoteInUse)) {
    writeNumber(engine, variable, element, emoteInUse(engine) ? 1 : 0);
  } else {
    writeNumber(engine, variable, element, 0);
  }
  return engine.loop.quitFlag ? -1 : 0;
}

}  // namespace quillo

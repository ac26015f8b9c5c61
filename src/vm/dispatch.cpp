#include "vm/dispatch.h"

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "display/input_state.h"
#include "graphics/message_text.h"
#include "objects/object_tree.h"
#include "scriptdata/script_body.h"
#include "vm/script_loading.h"

namespace quillo {

namespace {

constexpr uint32_t cornerCheckInterval = 1024;  // commands between two looks at the mouse
constexpr int cornerMargin = 8;
// Commands between two looks at the deadline and the signals.
constexpr uint32_t deadlineCheckInterval = 4096;

// The debug way out of a script that never yields: the mouse visits the four
// screen corners, and the user confirms.
void watchForCornerExit(Engine& engine) {
  Machine& vm = engine.vm;
  if (++vm.debugCommandCount % cornerCheckInterval != 0) return;
  int x = 0, y = 0;
  engine.platform.screenMousePosition(x, y);
  const bool left = x <= cornerMargin;
  const bool top = y <= cornerMargin;
  const bool right = x >= engine.display.desktopWidth - 1 - cornerMargin;
  const bool bottom = y >= engine.display.desktopHeight - 1 - cornerMargin;
  if (left && top) vm.cornerMask |= 1;
  if (left && bottom) vm.cornerMask |= 2;
  if (right && top) vm.cornerMask |= 4;
  if (right && bottom) vm.cornerMask |= 8;
  if (vm.cornerMask != 0xF) return;
  vm.cornerMask = 0;
  const MessageAnswer answer = engine.platform.messageBox(
      "[デバッグ機能]",
      "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
      MessageButtons::yesNo);
  if (answer == MessageAnswer::yes) engine.loop.quitFlag = 1;
}

// A task that runs past its last command stops for good, as if it ended
// itself; the owner of the message window cannot end, so it only stops.
void endTaskPastItsEnd(ScriptTask& task, ObjectNode& node) {
  if (task.messageOwner) {
    task.suspended = 1;
  } else {
    unlinkNode(node);
  }
}

void runCommands(Engine& engine, ObjectNode& node, ScriptTask& task) {
  Machine& vm = engine.vm;
  FrameLoop& loop = engine.loop;
  const bool debug = engine.config.debugMode != 0;
  // A run that must end from outside (a deadline, a signal) ends even inside
  // a task that never yields.
  uint32_t commandsSinceClock = 0;
  vm.commandRunning = true;
  while (!loop.quitFlag && vm.lastHandlerResult == 0) {
    const ScriptBody* body = task.body;
    if (!body || task.position < 0 || static_cast<uint32_t>(task.position) >= body->commandCount) {
      endTaskPastItsEnd(task, node);
      break;
    }
    vm.currentCommand = task.position++;
    // The freeze wrapper stands in for every command while time is frozen.
    const int handlers = (loop.runWhileInactive || !loop.timeFrozen) ? 1 : 0;
    vm.lastHandlerResult =
        static_cast<uint8_t>(body->handlers[handlers][vm.currentCommand](engine));
    if (debug) watchForCornerExit(engine);
    if (++commandsSinceClock == deadlineCheckInterval) {
      commandsSinceClock = 0;
      runMustEnd(engine);
    }
  }
  vm.commandRunning = false;
}

}  // namespace

void runTaskGroup(Engine& engine, ObjectNode& group) {
  Machine& vm = engine.vm;
  // Highest key first; the child list may change under a running task, so
  // every step takes the k-th child afresh.
  for (int64_t k = static_cast<int64_t>(group.children.size()); k >= 1; --k) {
    if (k > static_cast<int64_t>(group.children.size())) continue;
    ObjectNode& node = *group.children[static_cast<size_t>(k - 1)];
    ScriptTask* task = node.task.get();
    if (!task || (task->enabledA & task->enabledB) == 0) continue;
    if (node.group) {
      runTaskGroup(engine, node);
      continue;
    }
    vm.currentTask = task;
    vm.currentTaskNode = &node;
    if (task->lastPass == engine.loop.passCounter) continue;
    task->lastPass = engine.loop.passCounter;
    if (task->messageOwner && task->suspended && runMessageText(engine, readMessageKeys(engine))) {
      task->suspended = 0;
    }
    if (task->suspended) continue;
    if (task->waitFrames != 0) --task->waitFrames;
    if (task->waitUntil != 0 && task->waitUntil <= engine.platform.millis()) task->waitUntil = 0;
    if (task->waitFrames != 0 || task->waitUntil != 0) continue;
    vm.lastHandlerResult = 0;
    runCommands(engine, node, *task);
  }
}

int startSystemTask(Engine& engine) {
  const int label = findLabel(engine.data.labels, "SYSTEM_START");
  if (label < 0) {
    reportErrorPlain(engine, error::labelMissing, 1, {"SYSTEM_START"});
    return 1;
  }
  ObjectNode* root = engine.objects.tasks.root;
  ObjectNode* system = nullptr;
  for (ObjectNode* child : root ? root->children : std::vector<ObjectNode*>{}) {
    if (!child->group && child->name == "SYSTEM") system = child;
  }
  if (!system || !system->task) return -1;
  const LabelRecord& record = engine.data.labels.labels[static_cast<size_t>(label)];
  if (!loadScriptBody(engine, record.script)) {
    // A damaged body has been reported; a missing one is reported here.
    if (!engine.loop.quitFlag) {
      reportErrorPlain(engine, error::fileMissing, 1, {scriptBodyName(record.script)});
    }
    return 1;
  }
  ScriptTask& task = *system->task;
  task.scriptNumber = record.script;
  task.position = static_cast<int32_t>(record.position);
  task.branchDepth = record.branchDepth;
  task.loopDepth = record.loopDepth;
  task.body = engine.data.scriptBodies[record.script].get();
  return 0;
}

}  // namespace quillo

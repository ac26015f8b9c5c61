// The script machine's process tables and its pass over the task tree.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "common/runtime_random.h"
#include "vm/arguments.h"
#include "vm/command_slots.h"
#include "vm/expressions.h"
#include "vm/script_task.h"
#include "vm/switch_state.h"
#include "vm/variables.h"

namespace quillo {

struct Engine;
struct ObjectNode;

struct Machine {
  CommandSlots commandSlots{};
  VariableStore variables;
  ExpressionState expressions;
  Arguments args;                     // of the command being run
  std::string assignedText;           // an assignment's text, kept to reuse its buffer
  std::string comment;                // Shift-JIS: the comment dialog's text (system call)
  ScriptTask* currentTask = nullptr;  // the task being run, if any
  ObjectNode* currentTaskNode = nullptr;
  int32_t currentCommand = 0;  // index of the command being run in its body
  uint8_t lastHandlerResult = 0;
  int64_t debugCommandCount = 0;
  uint8_t cornerMask = 0;       // screen corners the mouse visited (debug way out)
  std::mt19937 random;          // the random-integer function's generator
  RuntimeRandom runtimeRandom;  // the pixel shuffle's generator
  SwitchState switches;
  // The command being run, for the location of error reports.
  bool commandRunning = false;
  std::string runningScript;  // Shift-JIS name from the script list
  int32_t runningLine = 0;
};

// The random generators, seeded from the clock (the handler table is filled by
// the commands layer: commands/command_handlers.h).
void initialiseMachineTables(Engine& engine);
// Runs every enabled task of the task tree once, in key order, then frees the
// tasks that ended: their nodes are out of the tree and no handler runs them.
void runTaskTree(Engine& engine);
// Creates the variables the variable catalogue declares for the whole game; 0 on success.
int createStartupVariables(Engine& engine);
// Points the "SYSTEM" task at the label "SYSTEM_START"; 0 on success.
int startSystemTask(Engine& engine);
// The script name and line of the command being run; false when none runs.
bool runningCommandLocation(const Engine& engine, std::string_view& script, int32_t& line);

}  // namespace quillo

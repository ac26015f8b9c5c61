// Execution-state strings: a task's branch, call and loop stacks, its position
// and its script, written as text that a game keeps in its save data and later
// restores into a task.
//
// Layout: the marker bytes 01 02 03 04 05 06 07 08, then numbers written as
// letters 'a'..'p' (one letter per nibble, most significant first: two letters
// a byte, eight a 32-bit number), then the script's name as raw bytes:
//   branch depth (2), per branch entry: saved loop depth (2), open position (8),
//     end position (8);
//   call depth (2), per call frame: saved branch depth (2), saved loop depth (2),
//     return position (8), return script (8);
//   loop depth (2), per loop entry: saved branch depth (2), body position (8),
//     exit position (8), iteration (8, low half), count (8, low half);
//   block word A (8), position (8), name length k (8), k bytes of the name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/script_task.h"

namespace quillo {

struct Engine;

// A restored name is cut to this many bytes before it is looked up.
constexpr size_t maxStateScriptName = 262;

// What a state string holds, read back before anything of a task changes.
struct ExecutionState {
  uint8_t branchDepth = 0;
  uint8_t callDepth = 0;
  uint8_t loopDepth = 0;
  std::array<BranchEntry, maxStackDepth> branches{};
  std::array<SavedReturn, maxStackDepth> returns{};
  std::array<LoopEntry, maxStackDepth> loops{};
  std::array<int64_t, maxStackDepth> iterations{};
  uint32_t blockWordA = 0;
  int32_t position = 0;
  std::string_view scriptName;  // points into the parsed text
};

// The state string of `task`, whose current script is called `scriptName`.
void writeExecutionState(const ScriptTask& task, std::string_view scriptName, std::string& out);

// Reads a state string. False when it lacks the marker, is cut short, holds a
// letter outside 'a'..'p', a depth above 63, a return script above 65535 or a
// name longer than the rest of the text; `out` is then unspecified.
[[nodiscard]] bool parseExecutionState(std::string_view text, ExecutionState& out);

// Restores a state string into `task` and points it at the named script (found
// again by name, ignoring ASCII case). A malformed string reports 900000, a
// script not in the script list 102130 (naming `command`); either way the task
// is left as it was. 0 on success, -1 after a report.
[[nodiscard]] int restoreExecutionState(Engine& engine, ScriptTask& task, std::string_view text,
                                        int command);

// Makes `script` the task's current script, loading its body on first use;
// false after reporting a body that cannot be loaded (the task is unchanged).
[[nodiscard]] bool switchTaskScript(Engine& engine, ScriptTask& task, uint16_t script);

}  // namespace quillo

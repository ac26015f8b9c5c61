// Feeds arbitrary bytes to the execution-state reader: what it accepts must stay
// within the stacks, and writing it again must give the same state back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/execution_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quillo::ExecutionState state;
  if (!quillo::parseExecutionState(text, state)) return 0;
  // Each depth indexes arrays of maxStackDepth entries, so an accepted state must keep every depth
  // below that bound.
  if (state.branchDepth >= quillo::maxStackDepth || state.callDepth >= quillo::maxStackDepth ||
      state.loopDepth >= quillo::maxStackDepth ||
      state.scriptName.size() > quillo::maxStateScriptName)
    __builtin_trap();
  // The name must be a view into the input text. An empty name is exempt, since its data pointer
  // need not point into the text.
  const char* nameStart = state.scriptName.data();
  if (!state.scriptName.empty() &&
      (nameStart < text.data() || nameStart + state.scriptName.size() > text.data() + text.size()))
    __builtin_trap();

  // Rebuilds a task from the parsed state so the writer can serialise it. Call frames exist only
  // for the first callDepth entries.
  quillo::ScriptTask task;
  task.branchDepth = state.branchDepth;
  task.callDepth = state.callDepth;
  task.loopDepth = state.loopDepth;
  for (size_t i = 0; i < quillo::maxStackDepth; ++i) {
    task.branches[i] = state.branches[i];
    task.loops[i] = state.loops[i];
    task.loopIteration[i] = state.iterations[i];
    if (i < state.callDepth) {
      task.callFrames[i] = std::make_unique<quillo::CallFrame>();
      task.callFrames[i]->returnTo = state.returns[i];
    }
  }
  task.blockWordA = state.blockWordA;
  task.position = state.position;
  std::string written;
  quillo::writeExecutionState(task, state.scriptName, written);
  quillo::ExecutionState again;
  // Round trip: the written text must parse again and give back the same position, block word,
  // call depth and name.
  if (!quillo::parseExecutionState(written, again)) __builtin_trap();
  if (again.position != state.position || again.blockWordA != state.blockWordA ||
      again.callDepth != state.callDepth || again.scriptName != state.scriptName)
    __builtin_trap();
  return 0;
}

// A script execution context (a task) as far as the variable store and the
// expression evaluator see it: its position, its call frames with their
// parameter sets, its loops and the parameters the task command handed over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace quillo {

struct ScriptBody;

constexpr int maxParameters = 16;  // parameters are numbered 1..16
constexpr int maxStackDepth = 64;

struct ParameterSet {
  uint8_t count = 0;
  std::array<int64_t, maxParameters> integers{};
  std::array<double, maxParameters> floats{};
  std::array<std::string, maxParameters> strings;
  std::array<uint8_t, maxParameters> given{};
};

// Where a call returns to, and the branch and loop depths at the call: what a
// call frame keeps for its return and an execution-state string keeps of it.
struct SavedReturn {
  uint8_t savedBranchDepth = 0;
  uint8_t savedLoopDepth = 0;
  int32_t returnPosition = 0;
  uint16_t returnScript = 0;
};

struct CallFrame {
  ParameterSet first;    // the parameters this frame was called with
  ParameterSet second;   // the values returned into it by the last return
  SavedReturn returnTo;  // of a call made from this frame
  int32_t callLine = 0;  // the line of that call
};

// An open branch block: where it opened and where its end command lies.
struct BranchEntry {
  uint8_t savedLoopDepth = 0;
  int32_t openPosition = 0;
  int32_t endPosition = 0;
};

// An open loop; its iteration lives in ScriptTask::loopIteration.
struct LoopEntry {
  uint8_t savedBranchDepth = 0;
  int32_t bodyPosition = 0;  // first command of the body
  int32_t exitPosition = 0;  // the loop's end command
  int64_t count = 0;         // -1 = endless
};

constexpr int64_t endlessLoop = -1;

struct ScriptTask {
  uint64_t lastPass = 0;     // the pass in which the task last ran
  uint8_t messageOwner = 0;  // owns the message window; cannot be ended by the end-task command
  uint8_t suspended = 0;
  uint8_t enabledA = 1;  // the task (or group) runs only while both are set
  uint8_t enabledB = 1;
  // Copied by the end-of-block text command from its argument section; reported
  // by the task-information command and kept in the execution-state string.
  uint32_t blockWordA = 0;
  uint32_t blockWordB = 0;
  int32_t waitFrames = 0;
  uint32_t waitUntil = 0;            // millisecond time before which the task waits; 0 = none
  int32_t position = 0;              // the next command to run
  const ScriptBody* body = nullptr;  // the current script's body
  uint16_t scriptNumber = 0;
  uint8_t branchDepth = 0;
  uint8_t callDepth = 0;
  uint8_t loopDepth = 0;
  // Frame 0 exists from creation; deeper frames are made on first use.
  std::array<std::unique_ptr<CallFrame>, maxStackDepth> callFrames;
  std::array<int64_t, maxStackDepth>
      loopIteration{};                           // of each open loop, innermost at loopDepth - 1
  std::array<LoopEntry, maxStackDepth> loops{};  // innermost at loopDepth - 1
  std::array<BranchEntry, maxStackDepth> branches{};  // innermost at branchDepth - 1
  std::array<int64_t, maxParameters> integerParameters{};
  std::array<double, maxParameters> floatParameters{};
  std::array<std::string, maxParameters> stringParameters;

  ScriptTask() { callFrames[0] = std::make_unique<CallFrame>(); }
};

}  // namespace quillo

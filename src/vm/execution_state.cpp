/*
 * Turns a task's branch, call and loop stacks, its position and its script name into a string of
 * letters and raw name bytes, and reads such a string back into that task. writeExecutionState
 * emits the fields through putNumber in a fixed order. parseExecutionState reads the same fields,
 * in the same order, through StateReader into an ExecutionState without touching any task.
 * restoreExecutionState copies that state into the task only after the parse, the script lookup
 * and the body load have all succeeded. Nothing in the string names a field, so writer and reader
 * must keep the same order.
 */
#include "vm/execution_state.h"

#include <algorithm>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/script_body.h"
#include "vm/command_helpers.h"
#include "vm/script_loading.h"

namespace quillo {

namespace {

// Every state string starts with these bytes. A text without them is refused before any field is
// read, and the reader's cursor starts just past them.
constexpr std::string_view stateMarker = "\x01\x02\x03\x04\x05\x06\x07\x08";

// Letters per field.
constexpr size_t byteLetters = 2;
constexpr size_t wordLetters = 8;

// Emits the low `letters` nibbles of `value`, most significant first, each as 'a' plus the nibble.
// Higher bits are dropped. For example, 0x2F with two letters gives 'c' then 'p'.
void putNumber(std::string& out, uint32_t value, size_t letters) {
  for (size_t i = letters; i-- > 0;)
    out.push_back(static_cast<char>('a' + ((value >> (4 * i)) & 0xF)));
}

// Reads the state string front to back; every read fails, and keeps failing,
// once the text runs out or holds a letter outside 'a'..'p'.
class StateReader {
 public:
  explicit StateReader(std::string_view text) : text_(text) {}

  // Builds the number four bits at a time from `letters` letters. The size check is written as a
  // subtraction, which cannot wrap because at_ never passes the text's size once the marker is
  // known to be there. On failure the cursor stays put and 0 comes back.
  uint32_t number(size_t letters) {
    if (failed_ || text_.size() - at_ < letters) {
      failed_ = true;
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < letters; ++i) {
      const char letter = text_[at_ + i];
      if (letter < 'a' || letter > 'p') {
        failed_ = true;
        return 0;
      }
      value = value << 4 | static_cast<uint32_t>(letter - 'a');
    }
    at_ += letters;
    return value;
  }
  // A stack depth must be below maxStackDepth, or the read fails and 0 comes back. This means the
  // loops that follow never index past the fixed arrays.
  uint8_t depth() {
    const uint32_t value = number(byteLetters);
    if (value >= maxStackDepth) failed_ = true;
    return failed_ ? 0 : static_cast<uint8_t>(value);
  }
  uint8_t byte() { return static_cast<uint8_t>(number(byteLetters)); }
  // The 32-bit pattern is cast to signed, so a position written as -1 ("pppppppp") comes back as
  // -1.
  int32_t signedWord() { return static_cast<int32_t>(number(wordLetters)); }
  uint32_t word() { return number(wordLetters); }
  // Takes `count` bytes as they stand, with no letter check. The view points into the parsed text,
  // which must outlive it.
  std::string_view bytes(uint32_t count) {
    if (failed_ || text_.size() - at_ < count) {
      failed_ = true;
      return {};
    }
    const std::string_view taken = text_.substr(at_, count);
    at_ += count;
    return taken;
  }
  bool failed() const { return failed_; }

 private:
  std::string_view text_;
  size_t at_ = stateMarker.size();
  bool failed_ = false;
};

// A depth below callDepth may still have no frame, because frames are created only when needed;
// the writer then falls back to a default return record.
const CallFrame* frameOf(const ScriptTask& task, int depth) {
  return task.callFrames[static_cast<size_t>(depth)].get();
}

// Linear search that ignores ASCII case. The first match wins, and -1 means the name is not in the
// list.
int scriptByName(const Engine& engine, std::string_view name) {
  const auto& names = engine.data.scripts.scriptNames;
  for (size_t i = 0; i < names.size(); ++i) {
    if (equalsIgnoringAsciiCase(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Rebuilds `out` from scratch, field by field, in the layout order.
void writeExecutionState(const ScriptTask& task, std::string_view scriptName, std::string& out) {
  out.assign(stateMarker);
  putNumber(out, task.branchDepth, byteLetters);
  for (int i = 0; i < task.branchDepth; ++i) {
    const BranchEntry& entry = task.branches[static_cast<size_t>(i)];
    putNumber(out, entry.savedLoopDepth, byteLetters);
    putNumber(out, static_cast<uint32_t>(entry.openPosition), wordLetters);
    putNumber(out, static_cast<uint32_t>(entry.endPosition), wordLetters);
  }
  putNumber(out, task.callDepth, byteLetters);
  // Stands in for a frame that was never created, so the string still has one entry per call
  // level.
  const SavedReturn unused;
  for (int i = 0; i < task.callDepth; ++i) {
    // Only the return information goes in; parameters are not kept.
    const CallFrame* frame = frameOf(task, i);
    const SavedReturn& saved = frame ? frame->returnTo : unused;
    putNumber(out, saved.savedBranchDepth, byteLetters);
    putNumber(out, saved.savedLoopDepth, byteLetters);
    putNumber(out, static_cast<uint32_t>(saved.returnPosition), wordLetters);
    putNumber(out, saved.returnScript, wordLetters);
  }
  putNumber(out, task.loopDepth, byteLetters);
  for (int i = 0; i < task.loopDepth; ++i) {
    const LoopEntry& entry = task.loops[static_cast<size_t>(i)];
    putNumber(out, entry.savedBranchDepth, byteLetters);
    putNumber(out, static_cast<uint32_t>(entry.bodyPosition), wordLetters);
    putNumber(out, static_cast<uint32_t>(entry.exitPosition), wordLetters);
    // The iteration is kept in its own array beside the loop entries. The cast keeps only its low
    // 32 bits.
    putNumber(out, static_cast<uint32_t>(task.loopIteration[static_cast<size_t>(i)]), wordLetters);
    putNumber(out, static_cast<uint32_t>(entry.count), wordLetters);
  }
  putNumber(out, task.blockWordA, wordLetters);
  putNumber(out, static_cast<uint32_t>(task.position), wordLetters);
  putNumber(out, static_cast<uint32_t>(scriptName.size()), wordLetters);
  out.append(scriptName);
}

// After a failure the reader only returns zeros and depth reads give 0, so the loops simply do not
// run. The failed() check at the end decides the result.
bool parseExecutionState(std::string_view text, ExecutionState& out) {
  if (!text.starts_with(stateMarker)) return false;
  StateReader read(text);
  out.branchDepth = read.depth();
  for (int i = 0; i < out.branchDepth; ++i) {
    BranchEntry& entry = out.branches[static_cast<size_t>(i)];
    entry.savedLoopDepth = read.byte();
    entry.openPosition = read.signedWord();
    entry.endPosition = read.signedWord();
  }
  out.callDepth = read.depth();
  for (int i = 0; i < out.callDepth; ++i) {
    SavedReturn& saved = out.returns[static_cast<size_t>(i)];
    saved.savedBranchDepth = read.byte();
    saved.savedLoopDepth = read.byte();
    saved.returnPosition = read.signedWord();
    const uint32_t script = read.word();
    // The return script must fit the 16-bit script number; this check ends the parse at once.
    if (script > UINT16_MAX) return false;
    saved.returnScript = static_cast<uint16_t>(script);
  }
  out.loopDepth = read.depth();
  for (int i = 0; i < out.loopDepth; ++i) {
    LoopEntry& entry = out.loops[static_cast<size_t>(i)];
    entry.savedBranchDepth = read.byte();
    entry.bodyPosition = read.signedWord();
    entry.exitPosition = read.signedWord();
    // Only the low halves are kept; the high halves come back as 0.
    out.iterations[static_cast<size_t>(i)] = read.word();
    entry.count = read.word();
  }
  out.blockWordA = read.word();
  out.position = read.signedWord();
  const uint32_t nameLength = read.word();
  // The name is taken at its written length first, so a length past the end of the text fails the
  // read. Only then is it cut to maxStateScriptName.
  out.scriptName = read.bytes(nameLength);
  if (out.scriptName.size() > maxStateScriptName)
    out.scriptName.remove_suffix(out.scriptName.size() - maxStateScriptName);
  return !read.failed();
}

// Parses into a local state, finds the script and loads its body before writing any field of the
// task. Each failure path therefore returns with the task as it was.
int restoreExecutionState(Engine& engine, ScriptTask& task, std::string_view text, int command) {
  ExecutionState state;
  if (!parseExecutionState(text, state)) {
    reportError(engine, error::malformedExecutionState, 1);
    return -1;
  }
  const int script = scriptByName(engine, state.scriptName);
  if (script < 0) {
    reportErrorPlain(engine, error::stateScriptMissing, 1,
                     {commandName(engine, command), state.scriptName});
    return -1;
  }
  if (!switchTaskScript(engine, task, static_cast<uint16_t>(script))) return -1;

  task.branchDepth = state.branchDepth;
  std::copy_n(state.branches.begin(), state.branchDepth, task.branches.begin());
  task.callDepth = state.callDepth;
  // Frames that already exist keep their parameters; only their return record is replaced. Missing
  // frames are created empty.
  for (int i = 0; i < state.callDepth; ++i) {
    auto& frame = task.callFrames[static_cast<size_t>(i)];
    if (!frame) frame = std::make_unique<CallFrame>();
    frame->returnTo = state.returns[static_cast<size_t>(i)];
  }
  // The frame of the running subroutine holds its parameters; it must exist.
  if (!task.callFrames[task.callDepth])
    task.callFrames[task.callDepth] = std::make_unique<CallFrame>();
  task.loopDepth = state.loopDepth;
  std::copy_n(state.loops.begin(), state.loopDepth, task.loops.begin());
  // Iterations go back into loopIteration, the array that is separate from the loop entries,
  // zero-extended from the 32 bits that were kept.
  std::copy_n(state.iterations.begin(), state.loopDepth, task.loopIteration.begin());
  task.blockWordA = state.blockWordA;
  task.position = state.position;
  return 0;
}

bool switchTaskScript(Engine& engine, ScriptTask& task, uint16_t script) {
  if (!loadScriptBody(engine, script)) {
    // A damaged body has been reported; a missing one is reported here.
    if (!engine.loop.quitFlag) reportError(engine, error::fileMissing, 1, {scriptBodyName(script)});
    return false;
  }
  task.scriptNumber = script;
  task.body = engine.data.scriptBodies[script].get();
  return true;
}

}  // namespace quillo

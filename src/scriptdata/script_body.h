// Script bodies qlbin\qltNNNNN.qbn: a script's commands, their argument records,
// the expression code of the arguments and the source line of every command.
// Loaded on first use, descrambled in place and kept for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scriptdata/expression_code.h"

namespace quillo {

struct Engine;
using CommandHandler = int (*)(Engine&);

constexpr size_t scriptBodyHeaderSize = 32;
constexpr size_t argumentRecordSize = 12;
// A jump's argument length at or above this holds a label index found at load time.
constexpr uint32_t resolvedLabelMarker = 0x10000000;

// The value type of an argument record, as the compiler writes it. The engine
// picks the argument's evaluator by it: the arithmetic its expression code
// computes in, and whether the argument is a text.
enum class ArgumentValueType : uint8_t {
  integer = 1,       // a number, computed in integer arithmetic
  floating = 2,      // a number, computed in float arithmetic
  text = 3,          // a text; numbers inside it compute in integer arithmetic
  floatingText = 4,  // a text whose numbers compute in float arithmetic
};

// One 12-byte argument record, as it lies in the body.
struct ArgumentRecord {
  uint8_t number;
  uint8_t unused;
  uint8_t valueType;
  uint8_t extra;
  uint32_t length;
  uint32_t offset;  // from the start of the expression section
};
static_assert(sizeof(ArgumentRecord) == argumentRecordSize);

// An argument record as the commands read it: the record and its expression,
// translated once when the body is parsed.
struct DecodedArgument {
  ArgumentRecord record{};
  // The record's expression lies inside the expression section (block commands
  // keep command positions in the length field, so this is checked where an
  // expression is used, not at load).
  bool fits = false;
  ExpressionCode code;  // empty unless it fits
  // The index of the label a call names by a constant, found at load; -1 when
  // the name is computed or no label has it.
  int32_t constantLabel = -1;
};

struct ScriptBody {
  std::vector<uint8_t> file;  // descrambled; the sections below point into it
  uint32_t commandCount = 0;
  // [0]: the freeze wrapper for every command; [1]: each command's own handler.
  std::array<std::vector<CommandHandler>, 2> handlers;
  std::vector<uint8_t> commandNumbers;
  std::vector<uint8_t> commandBytes;  // parameter slots of call and return commands
  std::vector<uint8_t> argumentCounts;
  std::vector<uint32_t> firstArgument;   // byte offset in `file` of each command's first record
  std::vector<uint32_t> firstDecoded;    // index in `decoded` of each command's first record
  std::vector<DecodedArgument> decoded;  // every record, in body order
  TranslatedCode translated;             // the steps and texts `decoded` points into
  size_t expressionsOffset = 0;
  size_t expressionsSize = 0;
  size_t linesOffset = 0;

  ArgumentRecord argument(uint32_t command, uint32_t index) const {
    return decoded[firstDecoded[command] + index].record;
  }
  // The command's records, argumentCounts[command] of them.
  const DecodedArgument* arguments(uint32_t command) const {
    return decoded.data() + firstDecoded[command];
  }
  // Rewrites a record (load-time label folding). A length at or above
  // resolvedLabelMarker leaves the record without an expression.
  void setArgument(uint32_t command, uint32_t index, const ArgumentRecord& record);
  // The record's expression code; empty when the record does not hold one that
  // fits the expression section (block commands keep command positions in the
  // length field, so this is checked where an expression is used, not at load).
  std::span<const uint8_t> expression(const ArgumentRecord& record) const;
  bool expressionFits(const ArgumentRecord& record) const;
  uint32_t line(uint32_t command) const;
};

// Descrambles `file` with the script key (restarting at each section), fills
// the body's tables and translates every argument's expression; false when the sections or the
// argument records do not fit the file.
[[nodiscard]] bool parseScriptBody(std::vector<uint8_t> file,
                                   const std::array<uint8_t, 4>& scriptKey, ScriptBody& body);

// Loading a body into the run (handlers, label folding, variables) is the
// machine's: vm/script_loading.h.

// The body's file name, "qlbin\qlt00012.qbn".
std::string scriptBodyName(uint32_t script);

}  // namespace quillo

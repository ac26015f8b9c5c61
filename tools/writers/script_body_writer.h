// Writes script bodies qlbin\qltNNNNN.qbn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "scriptdata/script_body.h"

namespace quillo {

// The engine reads an argument length at or above resolvedLabelMarker as a
// jump's resolved label, so an argument's code stays below it.
inline constexpr size_t maxArgumentCode = resolvedLabelMarker - 1;

struct ArgumentSource {
  uint8_t number = 0;         // the argument's number in its command
  uint8_t valueType = 1;      // selects the evaluator
  uint8_t extra = 0;          // e.g. the operator of a compound change
  std::vector<uint8_t> code;  // expression code
  // A block command's jump target: the record's length field holds this
  // command position instead of the length of an expression.
  std::optional<uint32_t> position{};
};

struct CommandSource {
  uint8_t command = 0;
  uint8_t parameterSlots = 0;  // call and return commands
  std::vector<ArgumentSource> arguments;
  uint32_t line = 0;  // source line, for error reports
};

// The body scrambled with the script key, each section from key byte 0. A
// value that does not fit its field (more than 255 arguments to a command, an
// argument's code above maxArgumentCode, a section of 4 GiB or more) throws
// std::length_error.
std::vector<uint8_t> writeScriptBody(std::span<const CommandSource> commands,
                                     const std::array<uint8_t, 4>& scriptKey);

}  // namespace quillo

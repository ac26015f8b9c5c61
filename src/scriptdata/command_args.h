// Slot and argument-number constants of every command, generated from
// commands.def: slot::wait is the wait command's slot, arg::wait::frames the
// number of its frames argument. A name that is a C++ keyword keeps the
// trailing underscore it has in commands.def (slot::return_).
#pragma once

#include <cstdint>

namespace quillo::slot {

#define COMMAND(slotNumber, name, handler, summary) inline constexpr uint8_t name = slotNumber;
#define ARG(command, number, name, fetchKind, check)
#include "scriptdata/commands.def"
#undef COMMAND
#undef ARG

}  // namespace quillo::slot

namespace quillo::arg {

#define COMMAND(slotNumber, name, handler, summary)
#define ARG(command, number, name, fetchKind, check) \
  namespace command {                                \
  inline constexpr uint8_t name = number;            \
  }
#include "scriptdata/commands.def"
#undef COMMAND
#undef ARG

}  // namespace quillo::arg

#include "vm/command_slots.h"

#include "core/engine.h"
#include "core/error_numbers.h"

namespace quillo {

int undefinedCommand(Engine& engine) {
  reportError(engine, error::undefinedCommand, 1);
  return -1;
}

void fillCommandSlots(CommandSlots& slots) { slots.fill(undefinedCommand); }

}  // namespace quillo

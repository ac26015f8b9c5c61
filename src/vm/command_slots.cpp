#include "vm/command_slots.h"

#include "core/engine.h"

namespace quillo {

int undefinedCommand(Engine& engine) {
  reportError(engine, 900050, 1);
  return -1;
}

void fillCommandSlots(CommandSlots& slots) { slots.fill(undefinedCommand); }

}  // namespace quillo

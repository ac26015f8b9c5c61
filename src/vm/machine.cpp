#include "vm/machine.h"

namespace quillo {

// The dispatcher and the expression evaluator fill these in.
void initialiseMachineTables(Engine&) {}
void runTaskTree(Engine&) {}

}  // namespace quillo

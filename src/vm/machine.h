// The script machine's process tables and its pass over the task tree.
#pragma once

namespace quillo {

struct Engine;

// Expression opcode tables, argument evaluators and random generators.
void initialiseMachineTables(Engine& engine);
// Runs every enabled task of the task tree once, in key order.
void runTaskTree(Engine& engine);

}  // namespace quillo

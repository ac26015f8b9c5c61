// The compiler's side of the development run: `qasm ql`, started by the engine,
// compiles the game folder the engine names and hands the files back through
// the engine's shared-memory blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "writers/minimal_game.h"

namespace quillo::qasm {

// Serves one exchange with the engine that started us; 0 when the engine has the
// output (which tells it whether the compilation succeeded), 1 when the exchange
// failed. Diagnostics go to standard error.
int serveCompilerLink();

// The second block's contents: per file a u32 name length (terminator included),
// the name, a u32 data size and the data.
std::vector<uint8_t> packCompilerOutput(const std::vector<GameFile>& files);

}  // namespace quillo::qasm

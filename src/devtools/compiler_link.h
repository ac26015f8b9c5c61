// The development run: a game folder of sources is compiled at start-up and the
// compiled files arrive in memory through two shared-memory blocks.
//
// The engine creates the first block, starts the compiler with the argument "ql"
// and waits for it; the compiler compiles the folder named in the block, reports
// the output's size, and after the engine has made the second block of that size
// fills it with the compiled files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devtools/compiler_link_protocol.h"
#include "storage/file_lookup.h"

namespace quillo {

struct Engine;

// Compiles the game folder's sources when it has them and sets the data folder.
// 0 success, 1 failure that ends start-up quietly (or after the compiler's own
// messages), -1 failure after a message.
// `whileCompiling`, when given, runs once the compiler has started, so that
// start-up fills its process tables while the compiler works.
int runCompilerLink(Engine& engine, void (*whileCompiling)(Engine&) = nullptr);

// Reads `count` compiled files from the second block: each a u32 name length
// (terminator included), the name, a u32 data size and the data. False when a
// record does not fit in the block or its name is not terminated.
bool readCompilerOutput(std::span<const uint8_t> block, uint32_t count,
                        std::vector<CompilerOutputRecord>& records);

}  // namespace quillo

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

#include "storage/file_lookup.h"

namespace quillo {

struct Engine;

// Where the two sides meet. Both block names carry a per-run suffix that the
// engine hands to the compiler alone in the environment variable below.
namespace compiler_link {

inline constexpr const char* firstBlockName = "/QUILLOCompilerFileMapObject";
inline constexpr const char* secondBlockName = "/QUILLOCompilerFileMapObject2";
inline constexpr const char* suffixVariable = "QUILLO_COMPILER_LINK";
inline constexpr size_t maxSuffixLength = 64;

// The first block: 512 bytes of little-endian words and the folder string.
inline constexpr size_t firstBlockSize = 512;
inline constexpr size_t compiledWord = 0;     // compiler: 1 = done, output size known
inline constexpr size_t secondReadyWord = 4;  // engine: 1 = the second block awaits the output
inline constexpr size_t resultWord = 12;      // compiler: 1 = success
inline constexpr size_t countWord = 16;       // compiler: number of compiled files
inline constexpr size_t sizeWord = 20;        // compiler: bytes of output
inline constexpr size_t versionWord = 128;    // engine: its version
inline constexpr size_t folderOffset = 132;   // engine: game folder; compiler: data folder

inline constexpr uint32_t engineVersion = 480;
inline constexpr uint32_t emptyOutputSize = 16;  // the second block's size for no output
inline constexpr uint32_t pollMilliseconds = 10;

// A folder of sources holds this project file; a folder without it holds compiled files.
inline constexpr const char* projectFileName = "game.qlp";

// True for a suffix that keeps the block names one plain component.
bool isValidSuffix(std::string_view suffix);

}  // namespace compiler_link

// Compiles the game folder's sources when it has them and sets the data folder.
// 0 success, 1 failure that ends start-up quietly (or after the compiler's own
// messages), -1 failure after a message.
int runCompilerLink(Engine& engine);

// Reads `count` compiled files from the second block: each a u32 name length
// (terminator included), the name, a u32 data size and the data. False when a
// record does not fit in the block or its name is not terminated.
bool readCompilerOutput(std::span<const uint8_t> block, uint32_t count,
                        std::vector<CompilerOutputRecord>& records);

}  // namespace quillo

// What the engine and the script compiler agree on for a development run (see
// compiler_link.h): the shared-memory blocks' names and layout. Pure, so that
// the compiler shares it without linking the engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillo {

// Where the two sides meet. Both block names carry a per-run suffix that the
// engine hands to the compiler alone in the environment variable below.
namespace compiler_link {

inline constexpr const char* firstBlockName = "/QUILLOCompilerFileMapObject";
inline constexpr const char* secondBlockName = "/QUILLOCompilerFileMapObject2";
inline constexpr const char* suffixVariable = "QUILLO_COMPILER_LINK";
inline constexpr size_t maxSuffixLength = 64;

// The first block: 512 bytes of little-endian words and the folder string.
// A folder too long for them makes the block longer, so that a game may live
// at a path of any length; each side takes the block's size from the block.
inline constexpr size_t firstBlockSize = 512;
inline constexpr size_t compiledWord = 0;     // compiler: 1 = done, output size known
inline constexpr size_t secondReadyWord = 4;  // engine: 1 = the second block awaits the output
inline constexpr size_t resultWord = 12;      // compiler: 1 = success
inline constexpr size_t countWord = 16;       // compiler: number of compiled files
inline constexpr size_t sizeWord = 20;        // compiler: bytes of output
inline constexpr size_t versionWord = 128;    // engine: its version
inline constexpr size_t folderOffset = 132;   // engine: game folder; compiler: data folder

// The first block's size for a game folder: 512 bytes, or as many as the
// folder and its terminating zero need.
inline size_t firstBlockSizeFor(std::string_view folder) {
  return std::max(firstBlockSize, folderOffset + folder.size() + 1);
}

inline constexpr uint32_t engineVersion = 480;
inline constexpr uint32_t emptyOutputSize = 16;  // the second block's size for no output
inline constexpr uint32_t pollMilliseconds = 10;

// A folder of sources holds this project file; a folder without it holds compiled files.
inline constexpr const char* projectFileName = "game.qlp";

// True for a suffix that keeps the block names one plain component.
inline bool isValidSuffix(std::string_view suffix) {
  return !suffix.empty() && suffix.size() <= maxSuffixLength &&
         std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '-' || c == '_';
         });
}

}  // namespace compiler_link

}  // namespace quillo

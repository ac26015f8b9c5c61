// Constants that the engine shares with the tools that write its data: the byte
// pairs that pack archives exchange in entry names, the word whose CRC-32
// scrambles script bodies, and the bytes that scramble the streams of image
// containers. Archives and scripts written with other values can still be
// read: a game names its own in its quillo.ini (see docs/formats.md).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillo {

struct BytePair {
  uint8_t first;
  uint8_t second;
};

constexpr int permutationPairCount = 13;

constexpr std::array<BytePair, permutationPairCount> defaultPermutationPairs{{
    {0x01, 0x9E},
    {0x05, 0x3C},
    {0x0B, 0xE7},
    {0x12, 0x71},
    {0x1F, 0xA4},
    {0x26, 0xD0},
    {0x2D, 0x58},
    {0x33, 0xB9},
    {0x47, 0xF2},
    {0x4E, 0x83},
    {0x62, 0xCB},
    {0x6A, 0x95},
    {0x7C, 0xE1},
}};

constexpr int scriptKeyWordLength = 7;
constexpr std::string_view defaultScriptKeyWord = "Sazanka";

// Every byte of an image container's JPEG streams is XOR-ed with entry
// (position within its stream mod 16) of this cycle; `qpack container` writes
// with it and the engine reads with it (src/image/image_container.h). The
// values are arbitrary, with no zero, so that no byte of a stream is stored
// as it stands.
constexpr size_t containerStreamKeyLength = 16;
constexpr std::array<uint8_t, containerStreamKeyLength> containerStreamKey{
    0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x61, 0x9D, 0x36, 0xE8, 0x0F, 0xB2, 0x74, 0x4D, 0xA9, 0xD6};

}  // namespace quillo

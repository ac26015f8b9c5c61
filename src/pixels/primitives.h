// The primitive row routines the rest of the engine clears, fills, copies and
// cross-fades pixels with. Byte counts; 32-bit fills take multiples of 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillo {

void clearBytes(uint8_t* destination, size_t byteCount);
void fillBytes(uint8_t* destination, size_t byteCount, uint8_t value);
void fill32(uint8_t* destination, size_t byteCount, uint32_t value);
void copyBytes(uint8_t* destination, const uint8_t* source, size_t byteCount);
// destination = a + ((b - a) × weight >> 8) for every byte, weight 1..256.
void interpolateBytes(uint8_t* destination, const uint8_t* a, const uint8_t* b, int32_t weight,
                      size_t byteCount);

}  // namespace quillo

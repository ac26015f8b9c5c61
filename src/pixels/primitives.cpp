#include "pixels/primitives.h"

#include <cstring>

namespace quillo {

void clearBytes(uint8_t* destination, size_t byteCount) {
  if (byteCount != 0) std::memset(destination, 0, byteCount);
}

void fillBytes(uint8_t* destination, size_t byteCount, uint8_t value) {
  if (byteCount != 0) std::memset(destination, value, byteCount);
}

void fill32(uint8_t* destination, size_t byteCount, uint32_t value) {
  // The pixel's bytes in memory order, whatever the host's byte order.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  for (size_t i = 0; i + 4 <= byteCount; i += 4) std::memcpy(destination + i, &word, 4);
}

void copyBytes(uint8_t* destination, const uint8_t* source, size_t byteCount) {
  if (byteCount != 0) std::memcpy(destination, source, byteCount);
}

void interpolateBytes(uint8_t* destination, const uint8_t* a, const uint8_t* b, int32_t weight,
                      size_t byteCount) {
  // The shift floors: a falling byte moves at least one step once weight > 0.
  for (size_t i = 0; i < byteCount; ++i) {
    const int32_t from = a[i];
    destination[i] = static_cast<uint8_t>(from + (((b[i] - from) * weight) >> 8));
  }
}

}  // namespace quillo

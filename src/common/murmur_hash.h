// MurmurHash2, 32-bit: hashes label names, object names and pack entry names.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

// The standard algorithm (multiplier 0x5BD1E995, shift 24); the seed enters as
// seed XOR length.
constexpr uint32_t murmurHash2(std::string_view bytes, uint32_t seed = 0) {
  constexpr uint32_t m = 0x5BD1E995;
  uint32_t h = seed ^ static_cast<uint32_t>(bytes.size());
  size_t i = 0;
  auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])); };
  for (; bytes.size() - i >= 4; i += 4) {
    uint32_t k = byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
  }
  switch (bytes.size() - i) {
    case 3:
      h ^= byte(i + 2) << 16;
      [[fallthrough]];
    case 2:
      h ^= byte(i + 1) << 8;
      [[fallthrough]];
    case 1:
      h ^= byte(i);
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

}  // namespace quillo

// Distinct archive entry names that share one MurmurHash2, for archives that
// try the pack index against colliding names (the tests and pack_bench).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::test {

// Each name is 16 bytes: eight letters that count up, four bytes chosen to
// bring the hash state back to one fixed value, and ".txt". Only names whose
// chosen bytes are printable, not upper case and not a separator are kept, so
// that every name is already in the lookup's form.
inline std::vector<std::string> sameHashNames(size_t count) {
  constexpr uint32_t m = 0x5BD1E995;
  uint32_t inverse = m;  // of m modulo 2^32, by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse *= 2 - m * inverse;
  auto mix = [](uint32_t k) {
    k *= m;
    k ^= k >> 24;
    return k * m;
  };
  auto unmix = [&](uint32_t k) {
    k *= inverse;
    k ^= k >> 24;
    return k * inverse;
  };
  auto word = [](const char* four) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(four[i]);
    return value;
  };
  auto plain = [](char c) {
    return c >= ' ' && c <= '~' && !(c >= 'A' && c <= 'Z') && c != '\\' && c != '/';
  };
  // Every name reaches this state after its third block; ".txt" then ends all alike.
  constexpr uint32_t sharedState = 0x51A7E5u;

  std::vector<std::string> names;
  names.reserve(count);
  std::string name(16, 'a');
  name.replace(12, 4, ".txt");
  for (uint64_t n = 0; names.size() < count; ++n) {
    uint64_t rest = n;
    for (int i = 7; i >= 0; --i, rest /= 26) name[i] = static_cast<char>('a' + rest % 26);
    const uint32_t state = ((16u * m ^ mix(word(&name[0]))) * m ^ mix(word(&name[4]))) * m;
    const uint32_t third = unmix(sharedState ^ state);
    for (int i = 0; i < 4; ++i) name[8 + i] = static_cast<char>(third >> (8 * i));
    if (plain(name[8]) && plain(name[9]) && plain(name[10]) && plain(name[11])) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace quillo::test

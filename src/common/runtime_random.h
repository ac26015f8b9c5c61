// The run-time library's small pseudo-random generator, which some effects
// (the pixel shuffle) draw from: a linear congruential generator giving 15
// bits a call, state × 214013 + 2531011.
#pragma once

#include <cstdint>

namespace quillo {

struct RuntimeRandom {
  uint32_t state = 1;

  void seed(uint32_t value) { state = value; }
  // 0..32767.
  uint32_t next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
  }
};

}  // namespace quillo

// The narrow fields of the compiled files (a length, count or index held in
// 8, 16 or 32 bits). A writer refuses a value its field cannot hold rather than
// cutting it: a cut length would make the engine read the bytes after it as
// something else.
#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace quillo {

// `value` as the field type; throws std::length_error, naming `what`, when it
// is above `limit` (by default the largest value the field holds).
template <typename Field>
Field fitField(size_t value, const char* what, size_t limit = std::numeric_limits<Field>::max()) {
  if (value > limit) {
    throw std::length_error(std::string(what) + " is " + std::to_string(value) +
                            ", more than its field holds (" + std::to_string(limit) + ")");
  }
  return static_cast<Field>(value);
}

}  // namespace quillo

// The engine's error numbers and their named constants, generated from
// errors.def. They live below the engine so that the tools writing the
// error-text file share the one table with the code that reports.
#pragma once

#include <cstdint>

namespace quillo {

using ErrorNumber = int32_t;

}  // namespace quillo

namespace quillo::error {

#define ERROR_ENTRY(name, number, kinds, text) inline constexpr ErrorNumber name = number;
#define ERROR_ALIAS(name, number) inline constexpr ErrorNumber name = number;
#define ERROR_UNNAMED(number, kinds, text)
#include "common/errors.def"
#undef ERROR_ENTRY
#undef ERROR_ALIAS
#undef ERROR_UNNAMED

}  // namespace quillo::error

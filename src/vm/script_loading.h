// Loading a script body into the run: read and parse its file, bind each
// command to its handler, fold constant label names, declare its variables.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;

// 1 when script n's body is present afterwards (loaded before or now), 0 when
// its file is missing or damaged (a damaged file is reported with 104010; a
// missing one is the caller's to report).
[[nodiscard]] int loadScriptBody(Engine& engine, uint32_t script);

}  // namespace quillo

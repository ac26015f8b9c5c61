// The graphics API level the system report found, as scripts read it.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;

int64_t directXVersion(const Engine& engine);

}  // namespace quillo

// The sound tree's current path, against which relative sound names resolve.
#pragma once

#include <string_view>

namespace quillo {

struct Engine;

// Shift-JIS.
std::string_view currentSoundPath(const Engine& engine);

}  // namespace quillo

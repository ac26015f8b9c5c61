#include "sound/sound_path.h"

namespace quillo {

// The sound channels take this over once they exist; until then it is the root.
std::string_view currentSoundPath(const Engine&) { return "S0"; }

}  // namespace quillo

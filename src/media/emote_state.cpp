#include "media/emote_state.h"

namespace quillo {

// The runtime is never loaded on this platform yet (see loadEmoteDriver).
bool emoteInUse(const Engine&) { return false; }

}  // namespace quillo

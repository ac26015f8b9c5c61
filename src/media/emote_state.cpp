#include "media/emote_state.h"

namespace quillo {

// Nothing loads the runtime here (loadEmoteDriver reports it absent).
bool emoteInUse(const Engine&) { return false; }

}  // namespace quillo

#include "graphics/message_text.h"

namespace quillo {

// The message display keeps its buffers here once it exists; until then they are empty.
std::string_view messageWindowText(const Engine&, int) { return {}; }

// The message window has no wait state to advance yet.
void advanceMessageWindow(Engine&) {}

}  // namespace quillo

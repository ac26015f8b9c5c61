#include "display/window_events.h"

namespace quillo {

// The window procedure records drops, requests and menu commands here once it
// handles those messages; until then none has arrived.
int64_t droppedFileCount(const Engine&) { return 0; }
std::optional<std::string_view> droppedFileName(const Engine&, int64_t) { return std::nullopt; }
int64_t windowRequest(const Engine&, WindowRequest) { return 0; }
int64_t menuCommand(const Engine&) { return 0; }

}  // namespace quillo

#include "objects/object_tree_state.h"

namespace quillo {

// The object tree takes these over once it exists; until then the paths are the
// roots start-up names, and no task hangs under the task root.
std::string_view currentLayerPath(const Engine&) { return "W0"; }
std::string_view currentMenuPath(const Engine&) { return "M0"; }
int64_t taskRootEntryCount(const Engine&) { return 0; }

}  // namespace quillo

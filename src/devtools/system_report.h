// Developer aids that start-up touches: the optional extension library and the
// system report written when a GPU renderer is selected.
#pragma once

namespace quillo {

struct Engine;

// Loads the optional extension library; its absence is not an error.
void loadExtensionLibrary(Engine& engine);
void writeSystemReport(Engine& engine);

}  // namespace quillo

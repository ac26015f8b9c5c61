// The roots of the four object trees that start-up plants.
#pragma once

namespace quillo {

struct Engine;

// The four roots and their first nodes: the layer set "W0"; the task tree's
// unnamed group and the task "SYSTEM", which owns the message window; the
// sound group "S0"; the menu group "M0". 0 on success.
int createRootObjects(Engine& engine);

}  // namespace quillo

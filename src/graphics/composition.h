// The CPU compositor: redraws the dirty rectangle of a layer set from its
// children, starting at the topmost child that covers it opaquely, with the
// blend routines spread over the worker pool.
#pragma once

namespace quillo {

struct Engine;
struct ObjectNode;

// Composes the set's dirty rectangle (nested sets first, recursively). `nested`
// is 0 for a window's root set, 1 inside the recursion. 0, or -1 when a mask
// could not be used (reported).
int composeSet(Engine& engine, ObjectNode& setNode, int nested);

// The end of a frame: every layer of the tree forgets what changed.
void clearDirtyState(ObjectNode& root);

}  // namespace quillo

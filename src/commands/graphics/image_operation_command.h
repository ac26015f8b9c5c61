// The image operation command: one operation per call on the picture of a
// layer — a colour filter, blur, distortion, resize, rotation, fill, stamp,
// cross-fade, comparison, trim or canvas extension, a copy or a swap — chosen
// by which selector argument is given. docs/image-operations.md lists them.
#pragma once

namespace quillo {

struct Engine;

// 0 on success or when there is nothing to do, -1 after a report.
int imageOperationCommand(Engine& engine);
// The same on the arguments already in engine.vm.args (the fuzz target fills
// them directly).
int runImageOperation(Engine& engine);

}  // namespace quillo

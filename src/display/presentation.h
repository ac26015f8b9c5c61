// Composing the layer sets of each window and showing the result.
#pragma once

namespace quillo {

struct Engine;

// Allocates the main window's frame buffer for the game size; false when it cannot be had.
bool allocateFrameBuffer(Engine& engine, int width, int height);
// Composes the dirty parts of each window's layer set; false when one fails.
bool composeWindows(Engine& engine);
// Shows each window's picture; false when one fails.
bool presentWindows(Engine& engine);
// Shows the main window after the first frame when its record asks for it.
void showMainWindowAtStart(Engine& engine);

}  // namespace quillo

// Composing each window's layer tree and showing the result on its window.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;
struct Layer;
struct WindowRecord;

// Window 0's presentation buffer and client size for a picture of this size;
// false when the buffer cannot be had.
bool allocatePresentBuffer(Engine& engine, int32_t width, int32_t height);

// Composes the dirty part of a window's root set: the engine's quit flag, or -1
// when composition failed.
int composeWindow(Engine& engine, WindowRecord& window);
// Scales or copies a window's root set to its client area: the engine's quit
// flag (non-zero stops the frame).
int presentWindow(Engine& engine, WindowRecord& window);

// Every window in index order; false when one fails.
bool composeWindows(Engine& engine);
bool presentWindows(Engine& engine);

// The whole set is composed and presented again at the next frame.
void markForRecomposition(Layer& set);
// Presents the window's whole root set at once (the window was uncovered,
// activated or restored) and marks it changed.
void repaintWindow(Engine& engine, WindowRecord& window);

// Shows the main window after the first frame when its record asks for it.
void showMainWindowAtStart(Engine& engine);

}  // namespace quillo

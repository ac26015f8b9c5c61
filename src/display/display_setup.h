// The display probe, screen modes, input sampling and menus of the display back end.
#pragma once

namespace quillo {

struct Engine;

// Learns the desktop size and the system's version code.
void probeDisplay(Engine& engine);
// Applies the start-up screen mode; true when it switched to full screen.
bool applyStartupScreenMode(Engine& engine);
void leaveFullScreen(Engine& engine);
// True when a GPU renderer is selected in the settings.
bool gpuRendererSelected(const Engine& engine);
// Creates the GPU device: 0 done, 1 not possible (fall back to the CPU), -1 fatal.
int createGpuDevice(Engine& engine);
void releaseGpuDevice(Engine& engine);
// Shows the cursor, releases window resources and the menu-strip window.
void releaseDisplay(Engine& engine);
void createMenuStrip(Engine& engine);
void updateMenuStrip(Engine& engine);
void destroyMenus(Engine& engine);
// Shows a requested pop-up menu; returns the chosen command (0 when dismissed).
int trackPopupMenu(Engine& engine, int menu, int x, int y);

}  // namespace quillo

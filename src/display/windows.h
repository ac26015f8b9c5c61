// The engine's windows: their records, creation and the window procedure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillo {

struct Engine;
struct ObjectNode;

constexpr int windowCount = 4;

struct WindowRecord {
  int32_t index = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t alpha = 256;
  uint8_t visible = 1;
  uint8_t closeMode = 1;
  uint8_t closeState = 0;  // 2 while the engine is closing the window
  uint8_t allowMaximize = 0;
  uint8_t allowMinimize = 1;
  std::string title;  // Shift-JIS
  WindowId handle = noWindow;
  uint8_t active = 0;
  uint8_t minimised = 0;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  ObjectNode* rootLayerSet = nullptr;  // the layer set shown in the window
};

struct Display {
  std::array<WindowRecord, windowCount> windows;
  std::array<int8_t, windowCount> windowExists{-1, -1, -1, -1};
  // The CPU frame buffer of the main window, BGRA, one spare row.
  std::vector<uint32_t> frameBuffer;
  int32_t desktopWidth = 1920;
  int32_t desktopHeight = 1080;
  std::array<uint8_t, 256> keyboard{};
  std::optional<Picture> finalPicture;  // the main window's last picture, kept at shutdown  // the
                                        // frame's keyboard snapshot, virtual-key codes
};

// Fills the four records with their start values; false when one cannot be made.
bool createWindowRecords(Engine& engine);
// Creates the system window of record `index` with the given class name; false on failure.
bool createWindow(Engine& engine, int index, const std::string& className);
// The engine-side reactions to a platform event.
void windowProcedure(Engine& engine, const Event& event);
void destroyWindows(Engine& engine);

}  // namespace quillo

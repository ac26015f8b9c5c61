// The input state besides the key tables: what the window messages leave (the
// last key, the last click, movement and the wheel), the joysticks, the mouse
// cursor (auto-hide, shape, a cursor made from a layer) and the drag of a
// borderless window by its picture. Scripts read and write it through system
// variables (123-537).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/message_text.h"
#include "platform/platform.h"

namespace quillo {

struct Engine;

constexpr int maxJoysticks = 16;
// Key codes of joystick j: its stick at +0..+3 (up, down, left, right), its
// buttons 1..32 at +4..+35.
constexpr int firstJoystickCode = 384;
constexpr int joystickCodeStride = 36;

struct InputState {
  // Left by the window messages.
  int32_t lastKey = 0;  // virtual-key code of the last key-down
  int32_t mouseClick =
      0;  // 1, 2 or 4 for the last left, right or middle press; the script clears it
  uint8_t mouseMoved = 0;  // 0x80 after a mouse movement, cleared every frame
  int16_t wheelDelta = 0;  // the last wheel turn (+120 a notch forward), cleared every frame

  int32_t activeWindow = -1;  // the first window with input focus, -1 for none

  // Joysticks, counted at start.
  uint8_t joysticksPresent = 0;
  int32_t joystickCount = 0;
  std::array<uint8_t, maxJoysticks> joystickConnected{};
  std::array<JoystickReading, maxJoysticks> joystickReadings{};  // the last that answered

  // The mouse cursor.
  uint8_t autoHideCursor = 1;  // hide after keyboard use
  uint8_t cursorMode = 1;      // 0 hidden, 1 auto-hide, 2 shown, as the input command last set it
  int64_t idleDelay = 2500;    // milliseconds from a key press to the cursor hiding
  std::vector<uint8_t> layerCursorBuffer;  // width × height × 4 + 1024 bytes
  uint8_t layerCursorMade = 0;

  // The drag of a borderless window by its drag layer.
  int32_t dragRequest = 0;  // window number + 1 whose drag starts at the next frame
  int32_t dragPointX = 0;   // the press, in the window's client coordinates
  int32_t dragPointY = 0;
};

// Start-up: counts the joysticks the system reports (at most 16).
void findJoysticks(Engine& engine);
// Before every frame, on the main thread: the keyboard snapshot (all up while
// no window of the game is active) and each window's mouse position, in game
// pixels for window 0.
void sampleMouse(Engine& engine);
// A frame's input step: the key state machines, joysticks, cursor hiding and
// the pending cursor change, and a requested drag.
void sampleInput(Engine& engine);
// The story text's skip and advance keys as the keyboard holds them now.
MessageKeys readMessageKeys(const Engine& engine);
// Shows the cursor if the engine has hidden it.
void requestCursorVisible(Engine& engine);
// The window messages input keeps: keys, movement, the wheel and clicks (a
// left click on the drag layer asks for a drag). `index` is the window's record.
void inputWindowMessage(Engine& engine, int index, const Event& event);

// The value of input-state system variable `number` (134-537) at `element`;
// 0 for the numbers and elements that hold nothing.
int64_t inputStateVariable(const Engine& engine, uint32_t number, int64_t element);
// Writes one (134-404); counters keep the sign of their key's phase.
void storeInputStateVariable(Engine& engine, uint32_t number, int64_t element, int64_t value);

}  // namespace quillo

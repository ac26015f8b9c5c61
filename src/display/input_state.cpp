#include "display/input_state.h"

#include <algorithm>
#include <limits>

#include "core/engine.h"
#include "display/key_tables.h"
#include "graphics/layer.h"
#include "objects/object_tree.h"

namespace quillo {

namespace {

constexpr int32_t noKey = 1023;  // an unused entry of a message key list

bool anyJustPressed(const KeyTables& keys, const std::array<int32_t, 4>& codes) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](int32_t code) { return code != noKey && keyJustPressed(keys, code); });
}

bool anyHeld(const KeyTables& keys, const std::array<int32_t, 4>& codes) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](int32_t code) { return code != noKey && keyHeld(keys, code); });
}

constexpr uint8_t down = 0x80;
constexpr int32_t stickCentre = 32767;
// The mouse codes: left, right, code 3, middle, wheel forward, wheel back, movement.
constexpr int firstMouseCode = 1;
constexpr int lastMouseCode = 7;
constexpr int wheelForwardCode = 5;
constexpr int wheelBackCode = 6;
constexpr int mouseMovedCode = 7;

int32_t narrow(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The mouse position of one window, and whether it lies outside its picture
// and outside its client area.
void placeMouse(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  if (display.windowExists[record.index] != 1) {
    record.mouseX = record.mouseY = 0;
    record.outsidePicture = record.outsideWindow = 1;
    return;
  }
  int x = 0;
  int y = 0;
  engine.platform.mousePosition(record.handle, x, y);
  if (record.index != 0) {
    record.mouseX = x;
    record.mouseY = y;
  } else {
    // Window 0 counts in game pixels: the picture may be scaled and centred.
    int64_t gameX = int64_t{x} - display.presentOffsetX;
    int64_t gameY = int64_t{y} - display.presentOffsetY;
    if (display.clientWidth != 0) gameX = gameX * record.width / display.clientWidth;
    if (display.clientHeight != 0) gameY = gameY * record.height / display.clientHeight;
    record.mouseX = narrow(gameX);
    record.mouseY = narrow(gameY);
  }
  record.outsidePicture = record.outsideWindow = 0;
  if (record.mouseX >= 0 && record.mouseY >= 0 && record.mouseX < record.width &&
      record.mouseY < record.height) {
    return;
  }
  record.outsidePicture = 1;
  // The main window's centring margins, in game pixels, count for every window.
  const WindowRecord& main = display.windows[0];
  const int64_t marginX = display.clientWidth != 0
                              ? int64_t{display.presentOffsetX} * main.width / display.clientWidth
                              : 0;
  const int64_t marginY = display.clientHeight != 0
                              ? int64_t{display.presentOffsetY} * main.height / display.clientHeight
                              : 0;
  const bool insideClient = -marginX <= record.mouseX && record.mouseX < record.width + marginX &&
                            -marginY <= record.mouseY && record.mouseY < record.height + marginY;
  if (!insideClient) record.outsideWindow = 1;
}

// The mouse codes 1-7: the wheel and movement count only over the active
// window, and a button pressed outside it starts no press (one already held
// stays held).
void sampleMouseButtons(Engine& engine) {
  Display& display = engine.display;
  InputState& input = display.input;
  KeyTables& keys = display.keys;
  if (input.activeWindow >= 0) {
    if (!display.windows[input.activeWindow].outsideWindow) {
      if (input.wheelDelta > 0) keys.keyState[wheelForwardCode] = down;
      if (input.wheelDelta < 0) keys.keyState[wheelBackCode] = down;
      keys.keyState[mouseMovedCode] = input.mouseMoved;
    } else {
      for (const int code : {1, 2, 4, 5, 6, 7}) {
        if (keys.keyCounter[code] <= 0) keys.keyState[code] = 0;
      }
    }
  }
  for (int code = firstMouseCode; code <= lastMouseCode; ++code) runKey(keys, code);
}

// Each joystick's stick directions and 32 buttons as keys; a joystick that
// does not answer keeps its last values.
void sampleJoysticks(Engine& engine) {
  InputState& input = engine.display.input;
  KeyTables& keys = engine.display.keys;
  if (!input.joysticksPresent) return;
  input.joystickConnected.fill(0);
  for (int j = 0; j < input.joystickCount; ++j) {
    JoystickReading reading;
    if (engine.platform.readJoystick(j, reading)) {
      input.joystickConnected[j] = 1;
      input.joystickReadings[j] = reading;
    }
    const JoystickReading& last = input.joystickReadings[j];
    const int base = firstJoystickCode + joystickCodeStride * j;
    // Only the exact centre is neutral.
    const int64_t x = last.x;
    const int64_t y = last.y;
    keys.keyState[base + 0] = y < stickCentre ? down : 0;
    keys.keyState[base + 1] = y > stickCentre ? down : 0;
    keys.keyState[base + 2] = x < stickCentre ? down : 0;
    keys.keyState[base + 3] = x > stickCentre ? down : 0;
    for (int button = 0; button < 32; ++button) {
      keys.keyState[base + 4 + button] = (last.buttons >> button) & 1 ? down : 0;
    }
    for (int code = base; code < base + joystickCodeStride; ++code) runKey(keys, code);
  }
}

// The cursor hides a while after a keyboard key went down and shows again on
// the mouse activity the wake-up switches name.
void hideOrWakeCursor(Engine& engine) {
  Display& display = engine.display;
  InputState& input = display.input;
  const KeyTables& keys = display.keys;
  SwitchState& switches = engine.vm.switches;
  WindowRecord& main = display.windows[0];
  const uint32_t now = engine.loop.frameTime;
  if (input.autoHideCursor && !main.idleArmed && keys.keyCounter[0] > 0) {
    main.idleArmed = 1;
    main.idleStart = now;
  }
  if (main.idleArmed && int64_t{main.idleStart} + input.idleDelay < int64_t{now} &&
      switches.cursorShown == 1) {
    switches.cursorRequest = 2;
    switches.cursorShown = 0;
  }
  if (!input.autoHideCursor) return;
  const auto held = [&keys](int code) { return keys.keyCounter[code] > 0; };
  const bool wake = main.outsideWindow || (held(7) && main.wakeOnMove) ||
                    ((held(1) || held(2) || held(4)) && main.wakeOnButton) ||
                    ((held(5) || held(6)) && main.wakeOnWheel);
  if (wake) {
    main.idleArmed = 0;
    requestCursorVisible(engine);
  }
}

// A left click on a pixel of the drag layer that is not black.
bool onDragLayer(Engine& engine, const WindowRecord& record) {
  Display& display = engine.display;
  if (!display.dragEnabled || display.dragLayerPath.empty()) return false;
  // The layer or its group may have gone since the script named it; a click
  // then drags nothing (and is no error of the script's).
  const ObjectNode* node = findNodeQuietly(engine.objects.layers, display.dragLayerPath, findPlain);
  if (!node || !node->layer) return false;
  const Layer& layer = *node->layer;
  if (record.mouseX < 0 || record.mouseY < 0 || record.mouseX >= layer.width ||
      record.mouseY >= layer.height) {
    return false;
  }
  int64_t left = 0;
  int64_t top = 0;
  for (const ObjectNode* at = node; at && !at->name.empty(); at = at->parent) {
    if (!at->layer) continue;
    left += at->layer->x;
    top += at->layer->y;
  }
  const int64_t x = record.mouseX - left;
  const int64_t y = record.mouseY - top;
  if (x < 0 || y < 0 || x >= layer.width || y >= layer.height || layer.pixels.empty()) {
    return false;
  }
  const uint8_t* pixel = layer.pixels.row(static_cast<int32_t>(y)) + x * 4;
  return (pixel[0] | pixel[1] | pixel[2]) != 0;
}

}  // namespace

void findJoysticks(Engine& engine) {
  InputState& input = engine.display.input;
  input.joystickCount = std::clamp(engine.platform.joystickCount(), 0, maxJoysticks);
  input.joysticksPresent = input.joystickCount > 0 ? 1 : 0;
}

void sampleMouse(Engine& engine) {
  Display& display = engine.display;
  InputState& input = display.input;
  KeyTables& keys = display.keys;
  input.activeWindow = -1;
  for (int i = 0; i < windowCount; ++i) {
    if (display.windowExists[i] == 1 && display.windows[i].active) {
      input.activeWindow = i;
      break;
    }
  }
  if (input.activeWindow < 0) {
    // No window of the game has the keyboard: every key reads up, and a held
    // key is released at the next frame.
    keys.keyState.fill(0);
    return;
  }
  engine.platform.keyboardState(keys.keyState.data());
  for (WindowRecord& record : display.windows) placeMouse(engine, record);
}

MessageKeys readMessageKeys(const Engine& engine) {
  const KeyTables& keys = engine.display.keys;
  const TextState& text = engine.message;
  return {anyHeld(keys, text.skipKeys), anyJustPressed(keys, text.advanceKeys)};
}

void sampleInput(Engine& engine) {
  Display& display = engine.display;
  InputState& input = display.input;
  SwitchState& switches = engine.vm.switches;
  if (switches.mouseSampling) sampleMouseButtons(engine);
  input.mouseMoved = 0;
  input.wheelDelta = 0;
  if (switches.keyboardSampling) runKeyboardKeys(display.keys);
  if (switches.joystickSampling) sampleJoysticks(engine);
  hideOrWakeCursor(engine);
  if (switches.cursorRequest == 1 || switches.cursorRequest == 2) {
    engine.platform.setCursorVisible(switches.cursorRequest == 1);
  }
  switches.cursorRequest = 0;
  // A minimised window is not active.
  for (WindowRecord& record : display.windows) {
    if (display.windowExists[record.index] == 1 && engine.platform.isMinimised(record.handle)) {
      record.active = 0;
    }
  }
  if (input.dragRequest > 0 && input.dragRequest <= windowCount) {
    const int index = input.dragRequest - 1;
    if (display.windowExists[index] == 1) {
      engine.platform.beginWindowDrag(display.windows[index].handle, input.dragPointX,
                                      input.dragPointY);
    }
  }
  input.dragRequest = 0;
}

void requestCursorVisible(Engine& engine) {
  SwitchState& switches = engine.vm.switches;
  if (switches.cursorShown) return;
  engine.display.windows[0].idleArmed = 0;
  switches.cursorRequest = 1;
  switches.cursorShown = 1;
}

void inputWindowMessage(Engine& engine, int index, const Event& event) {
  InputState& input = engine.display.input;
  switch (event.kind) {
    case EventKind::keyDown:
      input.lastKey = event.key;
      break;
    case EventKind::mouseMove:
      input.mouseMoved = down;
      break;
    case EventKind::wheel:
      // The system reports the turn in 16 bits; a larger one keeps its direction.
      input.wheelDelta = static_cast<int16_t>(std::clamp(event.delta, -32768, 32767));
      break;
    case EventKind::mouseDown:
      if (event.button == 1) input.mouseClick = 2;
      if (event.button == 2) input.mouseClick = 4;
      if (event.button != 0) break;
      input.mouseClick = 1;
      if (onDragLayer(engine, engine.display.windows[index])) {
        input.dragRequest = index + 1;
        input.dragPointX = event.x;
        input.dragPointY = event.y;
      }
      break;
    default:
      break;
  }
}

}  // namespace quillo

// The input system variables: key counters, press counts and key codes by
// keyboard key (through the catalogue's key map), by joystick and by any code.
#include <optional>

#include "core/engine.h"
#include "display/input_state.h"

namespace quillo {

namespace {

enum : uint32_t {
  counterOfCode = 134,  // [e]: keyCounter[e]
  lastKeyNumber = 135,
  mouseClickNumber = 136,
  firstMappedCounter = 137,  // ... 265: keyCounter[keyMap[v - 137]]
  lastMappedCounter = 265,
  firstJoystickCounter = 266,   // ... 269 [e]: joystick e's up, down, left, right
  joystickButtonCounter = 270,  // [e]: joystick e / 32, button e mod 32 + 1
  firstMappedPresses = 271,     // ... 398: pressCount[keyMap[v - 271]]
  lastMappedPresses = 398,
  firstJoystickPresses = 400,   // ... 403 [e]
  joystickButtonPresses = 404,  // [e]
  firstMappedCode = 405,        // ... 532: keyMap[v - 405]
  lastMappedCode = 532,
  firstJoystickCodeNumber = 533,   // ... 536 [e]: the code of joystick e's direction
  joystickButtonCodeNumber = 537,  // [e]: the code of joystick e / 32's button e mod 32 + 1
};

// A joystick's direction (0 up, 1 down, 2 left, 3 right) and button codes.
int64_t joystickDirectionCode(int64_t joystick, uint32_t direction) {
  return firstJoystickCode + int64_t{joystickCodeStride} * joystick + direction;
}
int64_t joystickButtonCodeOf(int64_t element) {
  return firstJoystickCode + 4 + int64_t{joystickCodeStride} * (element / 32) + element % 32;
}

// The key code a counter or press-count variable names; none for a variable
// or element that names no key.
std::optional<int> namedCode(const Engine& engine, uint32_t number, int64_t element) {
  const auto& keyMap = engine.data.catalogue.keyMap;
  int64_t code = -1;
  if (number == counterOfCode) {
    code = element >= 1 ? element : -1;
  } else if (number >= firstMappedCounter && number <= lastMappedCounter) {
    code = keyMap[number - firstMappedCounter];
  } else if (number >= firstMappedPresses && number <= lastMappedPresses) {
    code = keyMap[number - firstMappedPresses];
  } else if (number >= firstJoystickCounter && number < joystickButtonCounter) {
    if (element >= 0 && element < maxJoysticks) {
      code = joystickDirectionCode(element, number - firstJoystickCounter);
    }
  } else if (number >= firstJoystickPresses && number < joystickButtonPresses) {
    if (element >= 0 && element < maxJoysticks) {
      code = joystickDirectionCode(element, number - firstJoystickPresses);
    }
  } else if (number == joystickButtonCounter || number == joystickButtonPresses) {
    if (element >= 0 && element < int64_t{maxJoysticks} * 32) code = joystickButtonCodeOf(element);
  }
  if (code < 0 || code >= keyCodeCount) return std::nullopt;
  return static_cast<int>(code);
}

bool isPressCount(uint32_t number) {
  return (number >= firstMappedPresses && number <= lastMappedPresses) ||
         (number >= firstJoystickPresses && number <= joystickButtonPresses);
}

}  // namespace

int64_t inputStateVariable(const Engine& engine, uint32_t number, int64_t element) {
  const InputState& input = engine.display.input;
  const KeyTables& keys = engine.display.keys;
  if (number == lastKeyNumber) return input.lastKey;
  if (number == mouseClickNumber) return input.mouseClick;
  if (number >= firstMappedCode && number <= lastMappedCode) {
    return engine.data.catalogue.keyMap[number - firstMappedCode];
  }
  if (number >= firstJoystickCodeNumber && number < joystickButtonCodeNumber) {
    return joystickDirectionCode(element, number - firstJoystickCodeNumber);
  }
  if (number == joystickButtonCodeNumber) return joystickButtonCodeOf(element);
  const std::optional<int> code = namedCode(engine, number, element);
  if (!code) return 0;
  if (isPressCount(number)) return static_cast<int64_t>(keys.pressCount[*code]);
  return keys.keyCounter[*code];
}

void storeInputStateVariable(Engine& engine, uint32_t number, int64_t element, int64_t value) {
  InputState& input = engine.display.input;
  KeyTables& keys = engine.display.keys;
  if (number == lastKeyNumber) {
    input.lastKey = static_cast<int32_t>(value);
    return;
  }
  if (number == mouseClickNumber) {
    input.mouseClick = static_cast<int32_t>(value);
    return;
  }
  const std::optional<int> code = namedCode(engine, number, element);
  if (!code) return;
  if (isPressCount(number)) {
    keys.pressCount[*code] = static_cast<uint64_t>(value);
    return;
  }
  // A counter keeps the sign of its key's phase: positive while down,
  // negative while up; a value of the other sign stores 0.
  const bool keyDown = keys.keyPhase[*code] == 2;
  keys.keyCounter[*code] = (keyDown ? value > 0 : value < 0) ? value : 0;
}

}  // namespace quillo

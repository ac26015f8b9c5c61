#include "platform/sdl/sdl_joysticks.h"

#include <SDL.h>

#include <algorithm>

namespace quillo {
namespace {

constexpr uint32_t subsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
constexpr uint32_t axisLow = 0;
constexpr uint32_t axisHigh = 65535;

// A game controller's buttons in the order a Windows game sees them through
// the joystick API: bit 0 is button 1.
constexpr SDL_GameControllerButton controllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
constexpr int joystickButtons = 32;

JoystickReading readController(SDL_GameController* controller) {
  JoystickReading reading;
  reading.x =
      joystickAxisPosition(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
  reading.y =
      joystickAxisPosition(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
  // The d-pad pushes the stick to its stops, as a pad's driver reports it.
  auto pressed = [controller](SDL_GameControllerButton button) {
    return SDL_GameControllerGetButton(controller, button) != 0;
  };
  if (pressed(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) reading.x = axisLow;
  if (pressed(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) reading.x = axisHigh;
  if (pressed(SDL_CONTROLLER_BUTTON_DPAD_UP)) reading.y = axisLow;
  if (pressed(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) reading.y = axisHigh;
  for (size_t bit = 0; bit < std::size(controllerButtons); ++bit) {
    if (pressed(controllerButtons[bit])) reading.buttons |= 1u << bit;
  }
  return reading;
}

JoystickReading readPlainJoystick(SDL_Joystick* joystick) {
  JoystickReading reading;
  // A device without an axis leaves it at the centre.
  const int axes = SDL_JoystickNumAxes(joystick);
  if (axes > 0) reading.x = joystickAxisPosition(SDL_JoystickGetAxis(joystick, 0));
  if (axes > 1) reading.y = joystickAxisPosition(SDL_JoystickGetAxis(joystick, 1));
  const int buttons = std::min(SDL_JoystickNumButtons(joystick), joystickButtons);
  for (int button = 0; button < buttons; ++button) {
    if (SDL_JoystickGetButton(joystick, button)) reading.buttons |= 1u << button;
  }
  return reading;
}

}  // namespace

struct SdlJoysticks::Device {
  SDL_GameController* controller = nullptr;  // set for a device SDL knows as a controller
  SDL_Joystick* joystick = nullptr;          // set for any other
};

uint32_t joystickAxisPosition(int sdlAxis) {
  return static_cast<uint32_t>(std::clamp(sdlAxis + 32767, 0, 65535));
}

SdlJoysticks::SdlJoysticks() {
  // Windows answers a joystick query whichever window has the focus; SDL by
  // default drops a device's input while none of the program's windows has it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(subsystems) != 0) return;
  started_ = true;
  const int present = std::min(SDL_NumJoysticks(), maxDevices);
  for (int index = 0; index < present; ++index) {
    // A device that cannot be opened keeps its place, so that the numbers of
    // the others stay SDL's; it reads as detached.
    Device& device = devices_.emplace_back();
    if (SDL_IsGameController(index)) {
      device.controller = SDL_GameControllerOpen(index);
    } else {
      device.joystick = SDL_JoystickOpen(index);
    }
  }
}

SdlJoysticks::~SdlJoysticks() {
  for (const Device& device : devices_) {
    if (device.controller) SDL_GameControllerClose(device.controller);
    if (device.joystick) SDL_JoystickClose(device.joystick);
  }
  if (started_) SDL_QuitSubSystem(subsystems);
}

int SdlJoysticks::count() const { return static_cast<int>(devices_.size()); }

bool SdlJoysticks::read(int index, JoystickReading& reading) const {
  if (index < 0 || index >= count()) return false;
  const Device& device = devices_[static_cast<size_t>(index)];
  if (device.controller && SDL_GameControllerGetAttached(device.controller)) {
    reading = readController(device.controller);
    return true;
  }
  if (device.joystick && SDL_JoystickGetAttached(device.joystick)) {
    reading = readPlainJoystick(device.joystick);
    return true;
  }
  return false;
}

}  // namespace quillo

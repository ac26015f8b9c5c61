// Joysticks and game controllers through SDL, reported as a Windows game reads
// them through the joystick API: X and Y 0..65535 with 32767 the centre, and a
// 32-bit button mask.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace quillo {

// SDL's axis value (-32768..32767) as a Windows axis: SDL's 0 is exactly the
// centre 32767, its extremes 0 and 65534.
uint32_t joystickAxisPosition(int sdlAxis);

class SdlJoysticks {
 public:
  static constexpr int maxDevices = 16;

  // Starts SDL's joystick and game-controller support and opens the devices
  // present, in SDL's order; without that support there are none.
  SdlJoysticks();
  ~SdlJoysticks();
  SdlJoysticks(const SdlJoysticks&) = delete;
  SdlJoysticks& operator=(const SdlJoysticks&) = delete;

  int count() const;
  // The device's state as of the last event pump; false when it is detached.
  bool read(int index, JoystickReading& reading) const;

 private:
  struct Device;  // SDL's handle of one opened device

  bool started_ = false;
  std::vector<Device> devices_;
};

}  // namespace quillo

// Translation of SDL keys into the Windows virtual-key codes that game scripts test.
//
// Codes are plain ints so that this header needs no SDL include; callers pass
// SDL_Scancode and SDL_Keycode values.
#pragma once

#include <cstdint>

namespace quillo {

// The virtual-key code of a physical key (SDL_Scancode), laid out as on a US
// keyboard; 0 when Windows has no code for it.
int virtualKeyFromScancode(int scancode);

// The virtual-key code of a key symbol (SDL_Keycode), so letters follow the
// user's layout; 0 when Windows has no code for it.
int virtualKeyFromKeycode(int keycode);

// Windows reports the generic code (VK_SHIFT, VK_CONTROL, VK_MENU) in key
// messages; this folds the left/right codes onto it and keeps any other code.
int genericVirtualKey(int virtualKey);

// Builds the 256-entry snapshot (0x80 = down) from SDL's scancode-indexed key
// state. A held left or right modifier also marks its generic code down.
void fillKeyboardSnapshot(const uint8_t* scancodeState, int scancodeCount, uint8_t keys[256]);

}  // namespace quillo

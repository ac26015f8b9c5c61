/*
 * Translates SDL keys into Windows virtual-key codes through two lookup tables: one indexed by
 * scancode, one by ASCII key symbol. Each table is built at compile time by expanding short lists
 * of runs of consecutive codes, and any entry no run covers stays 0, meaning no code. Key symbols
 * that carry SDL's scancode bit are redirected to the scancode table. The keyboard snapshot walks
 * the scancode table and also marks the generic code of a held left or right modifier.
 */
#include "platform/sdl/sdl_keymap.h"

#include <SDL.h>

#include <array>
#include <cstring>

namespace quillo {
namespace {

// Only the codes the runs and the modifier folding need; each fits in a byte, so every code is a
// valid index into the 256-entry snapshot.
enum VirtualKey : uint8_t {
  vkBack = 0x08,
  vkTab = 0x09,
  vkReturn = 0x0D,
  vkShift = 0x10,
  vkControl = 0x11,
  vkMenu = 0x12,
  vkPause = 0x13,
  vkCapital = 0x14,
  vkEscape = 0x1B,
  vkConvert = 0x1C,
  vkNonConvert = 0x1D,
  vkSpace = 0x20,
  vkPrior = 0x21,
  vkNext = 0x22,
  vkEnd = 0x23,
  vkHome = 0x24,
  vkLeft = 0x25,
  vkUp = 0x26,
  vkRight = 0x27,
  vkDown = 0x28,
  vkSnapshot = 0x2C,
  vkInsert = 0x2D,
  vkDelete = 0x2E,
  vk0 = 0x30,
  vk1 = 0x31,
  vkA = 0x41,
  vkLeftWin = 0x5B,
  vkRightWin = 0x5C,
  vkApps = 0x5D,
  vkNumpad0 = 0x60,
  vkNumpad1 = 0x61,
  vkMultiply = 0x6A,
  vkAdd = 0x6B,
  vkSeparator = 0x6C,
  vkSubtract = 0x6D,
  vkDecimal = 0x6E,
  vkDivide = 0x6F,
  vkF1 = 0x70,
  vkF13 = 0x7C,
  vkNumLock = 0x90,
  vkScroll = 0x91,
  vkLeftShift = 0xA0,
  vkRightShift = 0xA1,
  vkLeftControl = 0xA2,
  vkRightControl = 0xA3,
  vkLeftMenu = 0xA4,
  vkRightMenu = 0xA5,
  vkOemSemicolon = 0xBA,
  vkOemPlus = 0xBB,
  vkOemComma = 0xBC,
  vkOemMinus = 0xBD,
  vkOemPeriod = 0xBE,
  vkOemSlash = 0xBF,
  vkOemTilde = 0xC0,
  vkOemOpenBracket = 0xDB,
  vkOemBackslash = 0xDC,
  vkOemCloseBracket = 0xDD,
  vkOemQuote = 0xDE,
  vkOem102 = 0xE2,
};

// `count` consecutive codes starting at `first` map onto consecutive virtual keys.
struct KeyRun {
  int first;
  uint8_t virtualKey;
  // Defaults to 1, so a single key needs only its two codes.
  int count = 1;
};

// Several scancodes may share one code, for example Return and keypad Enter both give vkReturn, so
// a code does not identify the physical key. The F1 run of 12 covers F1 to F12 as 0x70 to 0x7B.
// The F13 run continues at 0x7C.
constexpr KeyRun scancodeRuns[] = {
    {SDL_SCANCODE_A, vkA, 26},
    {SDL_SCANCODE_1, vk1, 9},  // SDL puts 0 after 9, as the keyboard does
    {SDL_SCANCODE_0, vk0},
    {SDL_SCANCODE_RETURN, vkReturn},
    {SDL_SCANCODE_ESCAPE, vkEscape},
    {SDL_SCANCODE_BACKSPACE, vkBack},
    {SDL_SCANCODE_TAB, vkTab},
    {SDL_SCANCODE_SPACE, vkSpace},
    {SDL_SCANCODE_MINUS, vkOemMinus},
    {SDL_SCANCODE_EQUALS, vkOemPlus},
    {SDL_SCANCODE_LEFTBRACKET, vkOemOpenBracket},
    {SDL_SCANCODE_RIGHTBRACKET, vkOemCloseBracket},
    {SDL_SCANCODE_BACKSLASH, vkOemBackslash},
    {SDL_SCANCODE_NONUSHASH, vkOemBackslash},
    {SDL_SCANCODE_SEMICOLON, vkOemSemicolon},
    {SDL_SCANCODE_APOSTROPHE, vkOemQuote},
    {SDL_SCANCODE_GRAVE, vkOemTilde},
    {SDL_SCANCODE_COMMA, vkOemComma},
    {SDL_SCANCODE_PERIOD, vkOemPeriod},
    {SDL_SCANCODE_SLASH, vkOemSlash},
    {SDL_SCANCODE_CAPSLOCK, vkCapital},
    {SDL_SCANCODE_F1, vkF1, 12},
    {SDL_SCANCODE_PRINTSCREEN, vkSnapshot},
    {SDL_SCANCODE_SCROLLLOCK, vkScroll},
    {SDL_SCANCODE_PAUSE, vkPause},
    {SDL_SCANCODE_INSERT, vkInsert},
    {SDL_SCANCODE_HOME, vkHome},
    {SDL_SCANCODE_PAGEUP, vkPrior},
    {SDL_SCANCODE_DELETE, vkDelete},
    {SDL_SCANCODE_END, vkEnd},
    {SDL_SCANCODE_PAGEDOWN, vkNext},
    {SDL_SCANCODE_RIGHT, vkRight},
    {SDL_SCANCODE_LEFT, vkLeft},
    {SDL_SCANCODE_DOWN, vkDown},
    {SDL_SCANCODE_UP, vkUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, vkNumLock},
    {SDL_SCANCODE_KP_DIVIDE, vkDivide},
    {SDL_SCANCODE_KP_MULTIPLY, vkMultiply},
    {SDL_SCANCODE_KP_MINUS, vkSubtract},
    {SDL_SCANCODE_KP_PLUS, vkAdd},
    {SDL_SCANCODE_KP_ENTER, vkReturn},
    {SDL_SCANCODE_KP_1, vkNumpad1, 9},
    {SDL_SCANCODE_KP_0, vkNumpad0},
    {SDL_SCANCODE_KP_PERIOD, vkDecimal},
    {SDL_SCANCODE_KP_COMMA, vkSeparator},
    {SDL_SCANCODE_NONUSBACKSLASH, vkOem102},
    {SDL_SCANCODE_APPLICATION, vkApps},
    {SDL_SCANCODE_F13, vkF13, 12},
    // Japanese keyboards: the ro key, the yen key, henkan and muhenkan.
    {SDL_SCANCODE_INTERNATIONAL1, vkOem102},
    {SDL_SCANCODE_INTERNATIONAL3, vkOemBackslash},
    {SDL_SCANCODE_INTERNATIONAL4, vkConvert},
    {SDL_SCANCODE_INTERNATIONAL5, vkNonConvert},
    {SDL_SCANCODE_LCTRL, vkLeftControl},
    {SDL_SCANCODE_LSHIFT, vkLeftShift},
    {SDL_SCANCODE_LALT, vkLeftMenu},
    {SDL_SCANCODE_LGUI, vkLeftWin},
    {SDL_SCANCODE_RCTRL, vkRightControl},
    {SDL_SCANCODE_RSHIFT, vkRightShift},
    {SDL_SCANCODE_RALT, vkRightMenu},
    {SDL_SCANCODE_RGUI, vkRightWin},
};

// Key symbols below 128 are the characters the keys type; the rest carry
// their scancode and go through the scancode table.
constexpr KeyRun characterRuns[] = {
    {'a', vkA, 26},         {'0', vk0, 10},           {'\b', vkBack},     {'\t', vkTab},
    {'\r', vkReturn},       {'\x1B', vkEscape},       {' ', vkSpace},     {'\x7F', vkDelete},
    {';', vkOemSemicolon},  {'=', vkOemPlus},         {',', vkOemComma},  {'-', vkOemMinus},
    {'.', vkOemPeriod},     {'/', vkOemSlash},        {'`', vkOemTilde},  {'[', vkOemOpenBracket},
    {'\\', vkOemBackslash}, {']', vkOemCloseBracket}, {'\'', vkOemQuote},
};

// Later runs overwrite earlier ones at the same index. Because the result initialises constexpr
// tables, a run reaching past `size` fails at compile time.
template <size_t size, size_t runCount>
constexpr std::array<uint8_t, size> expandRuns(const KeyRun (&runs)[runCount]) {
  std::array<uint8_t, size> table{};
  for (const KeyRun& run : runs) {
    // A run maps offset i onto virtualKey + i. For example, SDL_SCANCODE_C is SDL_SCANCODE_A + 2,
    // so it gets 0x41 + 2 = 0x43.
    for (int i = 0; i < run.count; ++i) table[run.first + i] = run.virtualKey + i;
  }
  return table;
}

constexpr auto virtualKeyOfScancode = expandRuns<SDL_NUM_SCANCODES>(scancodeRuns);
// Only lower-case letters are listed, so a key symbol 'A' (0x41) finds 0 here.
constexpr auto virtualKeyOfCharacter = expandRuns<128>(characterRuns);

}  // namespace

int virtualKeyFromScancode(int scancode) {
  // Negative or too-large scancodes give 0 instead of reading outside the table.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return virtualKeyOfScancode[scancode];
}

int virtualKeyFromKeycode(int keycode) {
  // SDL builds such symbols by OR-ing a scancode with the mask, as for F1. Clearing the mask
  // recovers the scancode, which is then looked up in the scancode table.
  if (keycode & SDLK_SCANCODE_MASK) return virtualKeyFromScancode(keycode & ~SDLK_SCANCODE_MASK);
  // Symbols at or above 128, such as accented letters, have no entry and give 0.
  if (keycode < 0 || keycode >= 128) return 0;
  return virtualKeyOfCharacter[keycode];
}

int genericVirtualKey(int virtualKey) {
  switch (virtualKey) {
    case vkLeftShift:
    case vkRightShift:
      return vkShift;
    case vkLeftControl:
    case vkRightControl:
      return vkControl;
    case vkLeftMenu:
    case vkRightMenu:
      return vkMenu;
    default:
      // Codes that are already generic, and every non-modifier key, come back unchanged.
      return virtualKey;
  }
}

void fillKeyboardSnapshot(const uint8_t* scancodeState, int scancodeCount, uint8_t keys[256]) {
  // Every byte starts at 0, so a key that is not held, or that has no code, reads as up.
  std::memset(keys, 0, 256);
  // Limits the walk to the table's size when SDL reports more scancodes than the table has
  // entries.
  const int count = scancodeCount < SDL_NUM_SCANCODES ? scancodeCount : SDL_NUM_SCANCODES;
  for (int scancode = 0; scancode < count; ++scancode) {
    const int virtualKey = virtualKeyOfScancode[scancode];
    if (!scancodeState[scancode] || virtualKey == 0) continue;
    keys[virtualKey] = 0x80;
    // A held left Shift marks both 0xA0 and 0x10. For any other key, the generic code is the key's
    // own code, so the same byte is written twice.
    keys[genericVirtualKey(virtualKey)] = 0x80;
  }
}

}  // namespace quillo

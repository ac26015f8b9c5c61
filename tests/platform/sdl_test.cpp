/*
 * Exercises the SDL side of the platform layer, first as pure conversions and then against a live
 * SDL. The pure checks cover scancode and keycode to virtual key, the held-key snapshot, point and
 * pixel arithmetic, joystick axes, display depths and system cursors. The fixture tests need SDL
 * itself: virtual joysticks for reading pads and sticks, and an SdlPlatform on SDL's offscreen
 * video driver for windows, presenting, event translation, cursors, size limits, monitors, the
 * mouse, raise requests, message boxes and audio. Any fixture test skips rather than fails when
 * SDL cannot give it the devices it needs.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/raise_request.h"
#include "platform/sdl/pixel_density.h"
#include "platform/sdl/sdl_cursors.h"
#include "platform/sdl/sdl_displays.h"
#include "platform/sdl/sdl_joysticks.h"
#include "platform/sdl/sdl_keymap.h"
#include "platform/sdl/sdl_platform.h"

namespace quillo {
namespace {

// Each SDL scancode must map to one fixed virtual key, whatever layout is active. Scancodes with
// no virtual key map to 0, and so do the values just outside SDL's range (-1 and
// SDL_NUM_SCANCODES). Keypad enter shares 0x0D with return, and INTERNATIONAL3 shares 0xDC with
// backslash.
TEST(SdlKeymap, ScancodesMapToVirtualKeys) {
  struct Case {
    int scancode;
    int virtualKey;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, 0x41},
      {SDL_SCANCODE_Z, 0x5A},
      {SDL_SCANCODE_1, 0x31},
      {SDL_SCANCODE_9, 0x39},
      {SDL_SCANCODE_0, 0x30},
      {SDL_SCANCODE_RETURN, 0x0D},
      {SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDL_SCANCODE_BACKSPACE, 0x08},
      {SDL_SCANCODE_ESCAPE, 0x1B},
      {SDL_SCANCODE_SPACE, 0x20},
      {SDL_SCANCODE_PAGEUP, 0x21},
      {SDL_SCANCODE_PAGEDOWN, 0x22},
      {SDL_SCANCODE_END, 0x23},
      {SDL_SCANCODE_HOME, 0x24},
      {SDL_SCANCODE_LEFT, 0x25},
      {SDL_SCANCODE_UP, 0x26},
      {SDL_SCANCODE_RIGHT, 0x27},
      {SDL_SCANCODE_DOWN, 0x28},
      {SDL_SCANCODE_INSERT, 0x2D},
      {SDL_SCANCODE_DELETE, 0x2E},
      {SDL_SCANCODE_PAUSE, 0x13},
      {SDL_SCANCODE_CAPSLOCK, 0x14},
      {SDL_SCANCODE_KP_0, 0x60},
      {SDL_SCANCODE_KP_1, 0x61},
      {SDL_SCANCODE_KP_9, 0x69},
      {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {SDL_SCANCODE_KP_PLUS, 0x6B},
      {SDL_SCANCODE_KP_MINUS, 0x6D},
      {SDL_SCANCODE_KP_PERIOD, 0x6E},
      {SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {SDL_SCANCODE_F1, 0x70},
      {SDL_SCANCODE_F12, 0x7B},
      {SDL_SCANCODE_F13, 0x7C},
      {SDL_SCANCODE_F24, 0x87},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
      {SDL_SCANCODE_SCROLLLOCK, 0x91},
      {SDL_SCANCODE_LSHIFT, 0xA0},
      {SDL_SCANCODE_RSHIFT, 0xA1},
      {SDL_SCANCODE_LCTRL, 0xA2},
      {SDL_SCANCODE_RCTRL, 0xA3},
      {SDL_SCANCODE_LALT, 0xA4},
      {SDL_SCANCODE_RALT, 0xA5},
      {SDL_SCANCODE_LGUI, 0x5B},
      {SDL_SCANCODE_RGUI, 0x5C},
      {SDL_SCANCODE_SEMICOLON, 0xBA},
      {SDL_SCANCODE_EQUALS, 0xBB},
      {SDL_SCANCODE_COMMA, 0xBC},
      {SDL_SCANCODE_MINUS, 0xBD},
      {SDL_SCANCODE_PERIOD, 0xBE},
      {SDL_SCANCODE_SLASH, 0xBF},
      {SDL_SCANCODE_GRAVE, 0xC0},
      {SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {SDL_SCANCODE_BACKSLASH, 0xDC},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
      {SDL_SCANCODE_APOSTROPHE, 0xDE},
      {SDL_SCANCODE_INTERNATIONAL3, 0xDC},
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_KP_EQUALS, 0},
      {-1, 0},
      {SDL_NUM_SCANCODES, 0},
  };
  for (const Case& c : cases) {
    // The streamed scancode names the failing row, since the loop reports every mismatch rather
    // than stopping at the first.
    EXPECT_EQ(virtualKeyFromScancode(c.scancode), c.virtualKey) << "scancode " << c.scancode;
  }
}

// Keycodes follow the character the layout produces rather than the key's position, so this is the
// map for keys whose scancode is unknown. The non-ASCII 0xE9, SDLK_UNKNOWN and a negative value
// all give 0.
TEST(SdlKeymap, KeycodesMapByTheCharacterTyped) {
  struct Case {
    int keycode;
    int virtualKey;
  };
  const Case cases[] = {
      {SDLK_a, 0x41},         {SDLK_z, 0x5A},      {SDLK_0, 0x30},         {SDLK_9, 0x39},
      {SDLK_RETURN, 0x0D},    {SDLK_ESCAPE, 0x1B}, {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},
      {SDLK_DELETE, 0x2E},    {SDLK_SPACE, 0x20},  {SDLK_SEMICOLON, 0xBA}, {SDLK_QUOTE, 0xDE},
      {SDLK_BACKQUOTE, 0xC0}, {SDLK_F5, 0x74},     {SDLK_KP_5, 0x65},      {SDLK_RSHIFT, 0xA1},
      {SDLK_UP, 0x26},        {0xE9, 0},           {SDLK_UNKNOWN, 0},      {-5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtualKeyFromKeycode(c.keycode), c.virtualKey) << "keycode " << c.keycode;
  }
}

// Builds a 256-entry key-state table from SDL's per-scancode state, with 0x80 marking a held key.
// A held side-specific modifier also marks its generic code: right shift marks 0xA1 and 0x10, left
// ctrl marks 0xA2 and 0x11, and right alt marks 0xA5 and 0x12.
TEST(SdlKeymap, SnapshotMarksHeldKeysAndTheGenericModifier) {
  std::vector<uint8_t> scancodeState(SDL_NUM_SCANCODES, 0);
  scancodeState[SDL_SCANCODE_RSHIFT] = 1;
  scancodeState[SDL_SCANCODE_LCTRL] = 1;
  scancodeState[SDL_SCANCODE_RALT] = 1;
  scancodeState[SDL_SCANCODE_A] = 1;
  scancodeState[SDL_SCANCODE_KP_EQUALS] = 1;  // no virtual key: must mark nothing

  uint8_t keys[256];
  // Prefilling with 0x55 proves that every entry the snapshot does not mark is reset to 0 rather
  // than left as it was.
  std::fill(std::begin(keys), std::end(keys), 0x55);  // stale contents must be cleared
  fillKeyboardSnapshot(scancodeState.data(), SDL_NUM_SCANCODES, keys);

  uint8_t expected[256] = {};
  // Seven entries are expected, the three modifier pairs plus A at 0x41. KP_EQUALS, though held,
  // adds nothing because it has no virtual key.
  for (int down : {0xA1, 0x10, 0xA2, 0x11, 0xA5, 0x12, 0x41}) expected[down] = 0x80;
  for (int key = 0; key < 256; ++key) EXPECT_EQ(keys[key], expected[key]) << "key " << key;

  // A state array shorter than SDL's scancode range is read only as far as it goes.
  const uint8_t shortState[5] = {0, 0, 0, 0, 1};  // index 4 is A
  // Passing length 5 confines reading to indices 0 through 4. The same keys buffer is reused, so
  // the next checks also show that the earlier right shift (generic 0x10) was cleared.
  fillKeyboardSnapshot(shortState, 5, keys);
  EXPECT_EQ(keys[0x41], 0x80);
  EXPECT_EQ(keys[0x10], 0);
}

// The constructor takes the client size in points and then in pixels. Points go to pixels by the
// ratio, rounded down: at 1.5x, point 3 gives 4.5, so pixel 4, and point -1 gives -1.5, so pixel
// -2. Pixels go back to the nearest point, halves upward: at 2x, pixel 35 gives 17.5, so point 18,
// and pixel -5 gives -2.5, so point -2. Sizes round up so that the points cover every pixel: 641
// pixels at 2x need 321 points, and 301 pixels at 1.5x need 201.
TEST(PixelDensity, ConvertsBetweenPointsAndPixels) {
  struct Case {
    const char* scale;
    PixelDensity density;
    // Each row carries three independent checks, each an input paired with its expected output,
    // and the same numbers are used on both axes.
    int point, pixelOfPoint;  // a client point and the pixel at its corner
    int pixel, pointOfPixel;  // a client pixel and the nearest point
    int size, pointsForSize;  // a size in pixels and the points that hold it
  };
  const Case cases[] = {
      {"1x", PixelDensity(640, 480, 640, 480), 17, 17, 17, 17, 641, 641},
      {"2x", PixelDensity(320, 240, 640, 480), 17, 34, 35, 18, 641, 321},
      {"2x left of the window", PixelDensity(320, 240, 640, 480), -3, -6, -5, -2, 640, 320},
      {"1.5x", PixelDensity(200, 100, 300, 150), 3, 4, 4, 3, 301, 201},
      {"1.5x left of the window", PixelDensity(200, 100, 300, 150), -1, -2, -2, -1, 300, 200},
      {"not yet laid out", PixelDensity(0, 0, 0, 0), 9, 9, 9, 9, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(c.density.xToPixels(c.point), c.pixelOfPoint);
    EXPECT_EQ(c.density.yToPixels(c.point), c.pixelOfPoint);
    EXPECT_EQ(c.density.xToPoints(c.pixel), c.pointOfPixel);
    EXPECT_EQ(c.density.yToPoints(c.pixel), c.pointOfPixel);
    EXPECT_EQ(c.density.widthToPoints(c.size), c.pointsForSize);
    EXPECT_EQ(c.density.heightToPoints(c.size), c.pointsForSize);
    // A point turned into pixels and back is the same point.
    for (int point = -7; point <= 7; ++point) {
      // The round trip checks that rounding down one way and to nearest the other never shifts a
      // point, negative points included.
      EXPECT_EQ(c.density.xToPoints(c.density.xToPixels(point)), point) << point;
    }
  }
  // Each axis has its own ratio; an empty size is still one point.
  const PixelDensity stretched(100, 100, 200, 150);
  EXPECT_EQ(stretched.xToPixels(10), 20);
  EXPECT_EQ(stretched.yToPixels(10), 15);
  // A zero-pixel width still yields one point, so a converted size is never empty.
  EXPECT_EQ(stretched.widthToPoints(0), 1);
  EXPECT_FALSE(stretched.isOneToOne());
  EXPECT_TRUE(PixelDensity(5, 5, 5, 5).isOneToOne());
}

// The axis position is SDL's signed value plus 32768, so -32768 gives 0, 0 gives 32767 and 32767
// gives 65534. SDL's zero therefore lands on 32767.
TEST(SdlJoysticks, AxesCentreOnSdlsZero) {
  EXPECT_EQ(joystickAxisPosition(-32768), 0u);
  EXPECT_EQ(joystickAxisPosition(-1), 32766u);
  EXPECT_EQ(joystickAxisPosition(0), 32767u);
  EXPECT_EQ(joystickAxisPosition(1), 32768u);
  EXPECT_EQ(joystickAxisPosition(32767), 65534u);
}

// SDL's virtual devices stand in for a game pad and a plain joystick.
class SdlJoysticksTest : public ::testing::Test {
 protected:
  // Joystick support is started per test. A real device would occupy the indices the test expects
  // for its virtual ones, so any attached joystick skips the test.
  void SetUp() override {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) GTEST_SKIP() << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "real joysticks are attached";
  }
  // Opened handles are closed before their devices are detached. Index 0 is detached repeatedly
  // because the remaining devices move down after each detach, and this keeps the next test from
  // inheriting devices.
  void TearDown() override {
    for (SDL_Joystick* device : opened) SDL_JoystickClose(device);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // Attaches a virtual device and opens it to drive it; null when SDL has no
  // virtual devices.
  SDL_Joystick* attach(SDL_JoystickType type, int axes, int buttons) {
    // Zero-initialising the descriptor leaves every optional field and callback unset. The version
    // field tells SDL which layout of the struct it has been given.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // A negative index means SDL refused to attach. Returning null lets the test skip instead of
    // driving a device that does not exist.
    if (index < 0) return nullptr;
    SDL_Joystick* device = SDL_JoystickOpen(index);
    // Only opened devices are recorded, because TearDown closes exactly these handles.
    if (device) opened.push_back(device);
    return device;
  }

  // Handles opened through attach, closed in TearDown.
  std::vector<SDL_Joystick*> opened;
};

// The pad is a game-controller type with SDL's full controller axis and button counts. The stick
// is a flight stick with 3 axes and 40 buttons, more buttons than a 32-bit mask can hold.
TEST_F(SdlJoysticksTest, PadsAndPlainJoysticksReadAsWindowsReportsThem) {
  SDL_Joystick* pad =
      attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX);
  SDL_Joystick* stick = attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 40);
  if (!pad || !stick) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  // A pad's layout is its own: the virtual pad's buttons and axes are SDL's
  // controller buttons and axes in order.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  // The right stick gets an extreme value so that reading it by mistake would show up in the
  // expected reading.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // not read
  for (const SDL_GameControllerButton button :
       {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_DPAD_DOWN}) {
    SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
  }
  // Axis value 1 reads as 32768 and -1 as 32766, one either side of the centre 32767.
  SDL_JoystickSetVirtualAxis(stick, 0, 1);
  SDL_JoystickSetVirtualAxis(stick, 1, -1);
  // Buttons 0, 5 and 31 set those bits. Button 35 does not fit in the 32-bit mask and must leave
  // no bit.
  for (const int button : {0, 5, 31, 35}) SDL_JoystickSetVirtualButton(stick, button, SDL_PRESSED);

  // The platform object is built after the devices are attached and their state is set.
  // SDL_JoystickUpdate then pushes the virtual values through, so the reads see them.
  SdlJoysticks joysticks;
  SDL_JoystickUpdate();
  ASSERT_EQ(joysticks.count(), 2);
  JoystickReading reading;
  ASSERT_TRUE(joysticks.read(0, reading));
  // Buttons A, Y, start and guide are Windows' buttons 1, 4, 8 and 11; the
  // d-pad pushes the stick to its stop.
  EXPECT_EQ(reading, (JoystickReading{0, 65535, 1u << 0 | 1u << 3 | 1u << 7 | 1u << 10}));
  ASSERT_TRUE(joysticks.read(1, reading));
  EXPECT_EQ(reading, (JoystickReading{32768, 32766, 1u << 0 | 1u << 5 | 1u << 31}));
  // Reading index 2, past the last device, and index -1 both fail rather than returning stale
  // data.
  EXPECT_FALSE(joysticks.read(2, reading));
  EXPECT_FALSE(joysticks.read(-1, reading));

  // An unplugged device no longer answers; the others keep their numbers.
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError();
  SDL_JoystickUpdate();
  EXPECT_FALSE(joysticks.read(0, reading));
  EXPECT_TRUE(joysticks.read(1, reading));
  // The count still includes the unplugged pad, because a device keeps its number for the life of
  // the object.
  EXPECT_EQ(joysticks.count(), 2);
}

// Depth is counted from the storage size of the pixel, not from its colour bits. RGB888 keeps 24
// colour bits in 32 and so counts 32, and RGB555 keeps 15 in 16 and so counts 16. An unknown
// format falls back to 32.
TEST(SdlDisplays, DepthsAreCountedAsWindowsCountsThem) {
  struct Case {
    uint32_t format;
    int depth;
  };
  const Case cases[] = {
      {SDL_PIXELFORMAT_RGB888, 32},   {SDL_PIXELFORMAT_ARGB8888, 32}, {SDL_PIXELFORMAT_RGB24, 24},
      {SDL_PIXELFORMAT_RGB565, 16},   {SDL_PIXELFORMAT_RGB555, 16},   {SDL_PIXELFORMAT_INDEX8, 8},
      {SDL_PIXELFORMAT_INDEX4LSB, 4}, {SDL_PIXELFORMAT_UNKNOWN, 32},
  };
  for (const Case& c : cases) {
    // SDL_GetPixelFormatName labels the failing format by name instead of by raw number.
    EXPECT_EQ(displayBitDepth(c.format), c.depth) << SDL_GetPixelFormatName(c.format);
  }
}

// Every cursor shape maps to some SDL system cursor. upArrow and help fall back to the plain
// arrow.
TEST(SdlCursors, EveryShapeHasAnSdlCursor) {
  struct Case {
    CursorShape shape;
    SDL_SystemCursor cursor;
  };
  const Case cases[] = {
      {CursorShape::arrow, SDL_SYSTEM_CURSOR_ARROW},
      {CursorShape::textBeam, SDL_SYSTEM_CURSOR_IBEAM},
      {CursorShape::wait, SDL_SYSTEM_CURSOR_WAIT},
      {CursorShape::cross, SDL_SYSTEM_CURSOR_CROSSHAIR},
      {CursorShape::upArrow, SDL_SYSTEM_CURSOR_ARROW},
      {CursorShape::resizeNwse, SDL_SYSTEM_CURSOR_SIZENWSE},
      {CursorShape::resizeNesw, SDL_SYSTEM_CURSOR_SIZENESW},
      {CursorShape::resizeWe, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorShape::resizeNs, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorShape::move, SDL_SYSTEM_CURSOR_SIZEALL},
      {CursorShape::notAllowed, SDL_SYSTEM_CURSOR_NO},
      {CursorShape::hand, SDL_SYSTEM_CURSOR_HAND},
      {CursorShape::working, SDL_SYSTEM_CURSOR_WAITARROW},
      {CursorShape::help, SDL_SYSTEM_CURSOR_ARROW},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdlSystemCursor(c.shape), c.cursor) << static_cast<int>(c.shape);
  }
}

class SdlPlatformTest : public ::testing::Test {
 protected:
  // The offscreen driver is chosen before the platform starts SDL video, because SDL reads
  // SDL_VIDEODRIVER at that point. A platform that fails to start skips the test along with the
  // error it reported.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The software renderer draws into the window surface, which can be read
    // back; without framebuffer acceleration SDL also leaves the system's GL
    // libraries unloaded, whose allocations the leak checker would report.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string error;
    platform = SdlPlatform::create(error);
    if (!platform) GTEST_SKIP() << "SDL video unavailable: " << error;
  }

  // Windows made here accept drops so that drop events reach them. The check is EXPECT rather than
  // ASSERT because this helper returns a value, so callers assert on the returned id themselves.
  WindowId makeWindow(int width, int height, const std::string& className = "") {
    WindowDesc desc;
    desc.className = className;
    desc.title = "test";
    desc.clientWidth = width;
    desc.clientHeight = height;
    desc.acceptsDrops = true;
    const WindowId window = platform->createWindow(desc);
    EXPECT_NE(window, noWindow) << platform->lastError();
    return window;
  }

  // Polls until the queue is empty, discarding whatever SDL queued while windows were created or
  // moved.
  void drainEvents() {
    Event ignored;
    while (platform->pollEvent(ignored)) {
    }
  }

  // Null once SetUp has skipped, so test bodies run only after a successful create.
  std::unique_ptr<SdlPlatform> platform;
};

// Unframed and resizable map to the borderless and resizable flags. A new window stays hidden
// until showWindow is called, and a UTF-8 title passes through unchanged.
TEST_F(SdlPlatformTest, WindowDescriptionSetsTheWindowFlags) {
  WindowDesc desc;
  desc.title = "タイトル";
  desc.framed = false;
  desc.resizable = true;
  const WindowId window = platform->createWindow(desc);
  ASSERT_NE(window, noWindow) << platform->lastError();
  SDL_Window* sdlWindow = platform->sdlWindow(window);
  const uint32_t flags = SDL_GetWindowFlags(sdlWindow);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
  EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "タイトル");

  // Resizability cannot be changed under the offscreen driver, so it is not checked here.
  platform->setWindowTitle(window, "renamed");
  platform->showWindow(window, true);
  EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN);
  EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "renamed");

  platform->destroyWindow(window);
  // After destruction the id no longer resolves to an SDL window.
  EXPECT_EQ(platform->sdlWindow(window), nullptr);
}

// present takes the pixels, width, height and row stride in pixels. The platform keeps a packed
// copy of the last picture, which lastPresented returns, and there is none until something has
// been presented.
TEST_F(SdlPlatformTest, PresentedPictureIsKeptAndShownUnscaled) {
  const WindowId window = makeWindow(4, 4);
  ASSERT_NE(window, noWindow);
  EXPECT_FALSE(platform->lastPresented(window));

  // 2 x 2 picture in rows of 3; alpha 0 everywhere, which must not hide pixels.
  constexpr uint32_t padding = 0xDEADBEEF;
  // Each row has a third, padding word that must appear neither in the kept copy nor on screen.
  const uint32_t rows[] = {0x00FF0000, 0x0000FF00, padding,  //
                           0x000000FF, 0x00FFFFFF, padding};
  platform->present(window, rows, 2, 2, 3);

  std::optional<Picture> kept = platform->lastPresented(window);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 2);
  EXPECT_EQ(kept->height, 2);
  // The kept copy is packed tightly, with rows of exactly width pixels and the padding dropped.
  EXPECT_EQ(kept->pixels, (std::vector<uint32_t>{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}));

  SDL_Renderer* renderer = SDL_GetRenderer(platform->sdlWindow(window));
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(renderer, &info), 0);
  // Pixels are read back only from the software renderer.
  if (std::string(info.name) == "software") {
    uint32_t shown[16] = {};
    // The pitch of 16 bytes is 4 pixels of 4 bytes, the full 4 × 4 window.
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown, 16), 0)
        << SDL_GetError();
    // The engine hands over client-sized pictures: a smaller one is not
    // stretched, and the rest of the window stays black.
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // The expected pixel indexes the source with stride 3, and colours are compared on their
        // low 24 bits, so alpha is ignored.
        const uint32_t expected = x < 2 && y < 2 ? rows[y * 3 + x] & 0xFFFFFF : 0;
        EXPECT_EQ(shown[y * 4 + x] & 0xFFFFFF, expected) << "at " << x << "," << y;
      }
    }
  }

  // A picture of another size replaces the first.
  const uint32_t wide[] = {1, 2, 3};
  // A 3 × 1 picture follows the 2 × 2 one and replaces it, size and all.
  platform->present(window, wide, 3, 1, 3);
  kept = platform->lastPresented(window);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 3);
  EXPECT_EQ(kept->height, 1);
  EXPECT_EQ(kept->pixels, (std::vector<uint32_t>{1, 2, 3}));

  platform->destroyWindow(window);
  // Destroying the window discards its kept picture as well.
  EXPECT_FALSE(platform->lastPresented(window));
}

// A window asking to be accelerated still gets a window here, but drawsAccelerated reports false
// and SDL's renderer is the software one. A device reset is reported to the engine as an event on
// that window, and the next present must rebuild whatever the reset discarded.
TEST_F(SdlPlatformTest, AWindowWithoutAGpuDrawsInSoftwareAndPresentsAfterADeviceReset) {
  // The offscreen driver has no accelerated renderer.
  WindowDesc desc;
  desc.clientWidth = 2;
  desc.clientHeight = 1;
  desc.accelerated = true;
  const WindowId window = platform->createWindow(desc);
  ASSERT_NE(window, noWindow) << platform->lastError();
  EXPECT_FALSE(platform->drawsAccelerated(window));
  SDL_Renderer* renderer = SDL_GetRenderer(platform->sdlWindow(window));
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(renderer, &info), 0);
  EXPECT_STREQ(info.name, "software");

  const uint32_t picture[] = {0x00112233, 0x00445566};
  platform->present(window, picture, 2, 1, 2);
  // A synthetic reset pushed into SDL's queue stands in for a lost GPU device.
  SDL_Event reset{};
  reset.type = SDL_RENDER_DEVICE_RESET;
  ASSERT_EQ(SDL_PushEvent(&reset), 1) << SDL_GetError();
  Event event;
  ASSERT_TRUE(platform->pollEvent(event));
  EXPECT_EQ(event.kind, EventKind::deviceReset);
  EXPECT_EQ(event.window, window);
  // The texture lost with the device is made anew by the next present.
  platform->present(window, picture, 2, 1, 2);
  uint32_t shown[2] = {};
  // The pitch of 8 bytes covers the 2 × 1 window of 4-byte pixels. The readback proves that the
  // second present drew again.
  ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown, 8), 0)
      << SDL_GetError();
  EXPECT_EQ(shown[0] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(shown[1] & 0xFFFFFF, 0x445566u);
}

// A fresh platform leaves the screen saver enabled, and setScreenSaverBlocked toggles SDL's state
// both ways.
TEST_F(SdlPlatformTest, TheScreenSaverIsBlockedOnlyWhenAsked) {
  // SDL would block it as its video starts; the platform leaves that to the engine.
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  platform->setScreenSaverBlocked(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  platform->setScreenSaverBlocked(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// Renders each dropped path in quotes, with a trailing slash inside the quotes when the entry is a
// folder.
std::string droppedPaths(const std::vector<DroppedPath>& paths) {
  std::string text;
  for (const DroppedPath& path : paths) text += " '" + path.path + (path.folder ? "/'" : "'");
  return text;
}

// Flattens every compared field of an event into one line. Comparing whole sequences as text then
// shows each missing, extra or differing field in the failure message.
std::string describe(const Event& event) {
  return "kind " + std::to_string(static_cast<int>(event.kind)) + " window " +
         std::to_string(event.window) + " key " + std::to_string(event.key) + " button " +
         std::to_string(event.button) + " at " + std::to_string(event.x) + "," +
         std::to_string(event.y) + " delta " + std::to_string(event.delta) + " text '" +
         event.text + "' dropped" + droppedPaths(event.dropped);
}

// Pushes a scripted series of SDL events, polls them all through the platform, and compares the
// engine events it produces in order with the expected ones. Cases with no expected event must
// produce nothing.
TEST_F(SdlPlatformTest, SdlEventsBecomeEngineEvents) {
  const WindowId window = makeWindow(64, 48);
  ASSERT_NE(window, noWindow);
  const uint32_t sdlId = SDL_GetWindowID(platform->sdlWindow(window));
  // Clears the events from window creation so that only the scripted ones are polled.
  drainEvents();

  // The key state is derived from the type, and repeat defaults to 0, a first press.
  auto key = [&](uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, uint8_t repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = sdlId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    return e;
  };
  auto motion = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdlId;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  };
  auto button = [&](uint32_t type, uint8_t which, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = sdlId;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
  };
  // A wheel event carries only notches and direction. The engine event's position is expected to
  // come from the last mouse position the platform saw.
  auto wheel = [&](int notches, uint32_t direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdlId;
    e.wheel.y = notches;
    e.wheel.direction = direction;
    return e;
  };
  // id 0 means this test's window. Any other value addresses a window the platform does not know.
  auto windowEvent = [&](uint8_t what, int data1 = 0, int data2 = 0, uint32_t id = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id ? id : sdlId;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
  };
  auto drop = [&](uint32_t type, const char* text) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = sdlId;
    // The file string is copied with SDL_strdup so it has SDL's allocation, since the receiver of
    // a drop event releases its file with SDL_free.
    e.drop.file = text ? SDL_strdup(text) : nullptr;
    return e;
  };
  // Every expected event starts as the given kind on this test's window, and the helpers below
  // fill in single fields.
  auto expect = [&](EventKind kind) {
    Event event;
    event.kind = kind;
    event.window = window;
    return event;
  };
  auto withKey = [](Event event, int key) {
    event.key = key;
    return event;
  };
  auto at = [](Event event, int x, int y, int button = 0) {
    event.x = x;
    event.y = y;
    event.button = button;
    return event;
  };
  auto withDelta = [](Event event, int delta, int x, int y) {
    event.delta = delta;
    event.x = x;
    event.y = y;
    return event;
  };
  auto withDropped = [](Event event, std::vector<DroppedPath> paths) {
    event.dropped = std::move(paths);
    return event;
  };
  const std::string droppedPath = "/home/user/セーブ/save01.dat";
  // The temp directory exists as a real folder, while droppedPath does not exist. The two are
  // expected to be flagged folder and not folder respectively.
  const std::string droppedFolder = std::filesystem::temp_directory_path().string();
  // The window's frame margins are read so the expected move position can allow for them.
  const WindowRect margins = platform->frameMargins(window);
  // An SDL window id the platform does not know.
  constexpr uint32_t notOurWindow = 9999;

  struct Case {
    SDL_Event sdlEvent;
    // The target event is optional: an empty value means the SDL event must be dropped.
    std::optional<Event> expected;  // none: the event must be dropped
  };
  // Left shift gives the generic 0x10 and right alt gives 0x12. A repeat is still a keyDown. An
  // unknown scancode falls back to the keycode, so SDLK_SEMICOLON gives 0xBA, and keypad equals
  // maps to nothing either way and is dropped. Mouse buttons left, right and middle become 0, 1
  // and 2, and X1 is dropped. A wheel notch is worth 120, flipped direction negates it, and zero
  // notches are dropped. A move of the client area to 30,40 is reported less the frame margins.
  std::vector<Case> cases = {
      {key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
       withKey(expect(EventKind::keyDown), 0x10)},
      {key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), withKey(expect(EventKind::keyDown), 0x41)},
      {key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 1), withKey(expect(EventKind::keyDown), 0x41)},
      {key(SDL_KEYUP, SDL_SCANCODE_RALT, SDLK_RALT), withKey(expect(EventKind::keyUp), 0x12)},
      {key(SDL_KEYUP, SDL_SCANCODE_F1, SDLK_F1), withKey(expect(EventKind::keyUp), 0x70)},
      {key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, SDLK_SEMICOLON),
       withKey(expect(EventKind::keyDown), 0xBA)},
      {key(SDL_KEYDOWN, SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS), std::nullopt},
      {motion(5, 7), at(expect(EventKind::mouseMove), 5, 7)},
      {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 6, 8),
       at(expect(EventKind::mouseDown), 6, 8, 0)},
      {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 6, 8),
       at(expect(EventKind::mouseDown), 6, 8, 1)},
      {button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 9, 10),
       at(expect(EventKind::mouseUp), 9, 10, 2)},
      {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 9, 10), std::nullopt},
      {wheel(1, SDL_MOUSEWHEEL_NORMAL), withDelta(expect(EventKind::wheel), 120, 9, 10)},
      {wheel(-2, SDL_MOUSEWHEEL_NORMAL), withDelta(expect(EventKind::wheel), -240, 9, 10)},
      {wheel(1, SDL_MOUSEWHEEL_FLIPPED), withDelta(expect(EventKind::wheel), -120, 9, 10)},
      {wheel(0, SDL_MOUSEWHEEL_NORMAL), std::nullopt},
      {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), expect(EventKind::activate)},
      {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), expect(EventKind::deactivate)},
      {windowEvent(SDL_WINDOWEVENT_MINIMIZED), expect(EventKind::minimise)},
      {windowEvent(SDL_WINDOWEVENT_MAXIMIZED), expect(EventKind::maximise)},
      {windowEvent(SDL_WINDOWEVENT_RESTORED), expect(EventKind::restore)},
      {windowEvent(SDL_WINDOWEVENT_EXPOSED), expect(EventKind::expose)},
      {windowEvent(SDL_WINDOWEVENT_MOVED, 30, 40),
       at(expect(EventKind::move), 30 - margins.left, 40 - margins.top)},
      {windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600),
       at(expect(EventKind::resize), 800, 600)},
      {windowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, notOurWindow), std::nullopt},
      {windowEvent(SDL_WINDOWEVENT_CLOSE), expect(EventKind::close)},
      // The files of one drop arrive together once SDL says the drop is complete.
      {drop(SDL_DROPBEGIN, nullptr), std::nullopt},
      {drop(SDL_DROPTEXT, "some text"), std::nullopt},
      {drop(SDL_DROPFILE, droppedPath.c_str()), std::nullopt},
      {drop(SDL_DROPFILE, droppedFolder.c_str()), std::nullopt},
      {drop(SDL_DROPCOMPLETE, nullptr),
       withDropped(expect(EventKind::drop), {{droppedPath, false}, {droppedFolder, true}})},
      {drop(SDL_DROPCOMPLETE, nullptr), std::nullopt},
      // A lost device concerns every window; the engine hears it through the main one.
      {SDL_Event{SDL_RENDER_TARGETS_RESET}, expect(EventKind::deviceReset)},
      {SDL_Event{SDL_RENDER_DEVICE_RESET}, expect(EventKind::deviceReset)},
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Quit becomes a close on the window.
  cases.push_back({quit, expect(EventKind::close)});

  // Every event is queued before any is polled, so the order the platform emits events is checked
  // against the order they were pushed.
  for (Case& c : cases) ASSERT_EQ(SDL_PushEvent(&c.sdlEvent), 1) << SDL_GetError();

  std::vector<Event> polled;
  Event event;
  while (platform->pollEvent(event)) polled.push_back(event);

  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Only cases with an expected event contribute to the expected list, so each dropped event
    // simply leaves no entry.
    if (c.expected) expected.push_back(describe(*c.expected));
  }
  std::vector<std::string> actual;
  for (const Event& e : polled) actual.push_back(describe(e));
  EXPECT_EQ(actual, expected);

  // The window never had the mouse, so its position is the last one reported.
  int x = 0;
  int y = 0;
  // The last reported position is 9,10, from the middle-button release.
  platform->mousePosition(window, x, y);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 10);
}

// Under this driver every cursor request fails. setImageCursor refuses a valid 2 × 2 image, a zero
// width and null pixels, and afterwards SDL's current cursor must still be the one it was before.
TEST_F(SdlPlatformTest, CursorsTheDriverCannotMakeLeaveTheCursorAsItWas) {
  // The offscreen driver has no cursors at all; xserver_test makes real ones.
  const WindowId window = makeWindow(32, 32);
  ASSERT_NE(window, noWindow);
  SDL_Cursor* const before = SDL_GetCursor();
  // The system-cursor request returns nothing to check; the final comparison shows it too changed
  // nothing.
  platform->setSystemCursor(CursorShape::hand);
  const uint32_t picture[] = {0xFF0000FF, 0x00000000, 0x80FFFFFF, 0xFF00FF00};
  EXPECT_FALSE(platform->setImageCursor(picture, 2, 2, 1, 1));
  EXPECT_FALSE(platform->setImageCursor(picture, 0, 2, 0, 0));
  EXPECT_FALSE(platform->setImageCursor(nullptr, 2, 2, 0, 0));
  EXPECT_EQ(SDL_GetCursor(), before);
}

TEST_F(SdlPlatformTest, SizeLimitsAreSetInEitherOrder) {
  const WindowId window = makeWindow(200, 100);
  ASSERT_NE(window, noWindow);
  SDL_Window* sdlWindow = platform->sdlWindow(window);
  // Reads the minimum and maximum sizes back from SDL as {minW, minH, maxW, maxH}.
  auto limits = [&] {
    std::vector<int> sizes(4);
    SDL_GetWindowMinimumSize(sdlWindow, &sizes[0], &sizes[1]);
    SDL_GetWindowMaximumSize(sdlWindow, &sizes[2], &sizes[3]);
    return sizes;
  };
  platform->setSizeLimits(window, 50, 25, 400, 200);
  EXPECT_EQ(limits(), (std::vector<int>{50, 25, 400, 200}));
  // A minimum above the old maximum, then a maximum below the old minimum.
  platform->setSizeLimits(window, 800, 600, 1600, 1200);
  EXPECT_EQ(limits(), (std::vector<int>{800, 600, 1600, 1200}));
  platform->setSizeLimits(window, 10, 10, 20, 20);
  EXPECT_EQ(limits(), (std::vector<int>{10, 10, 20, 20}));
  // A maximum below the minimum is raised to it.
  platform->setSizeLimits(window, 300, 200, 100, 50);
  // Both axes are handled independently: 100 is raised to 300 and 50 to 200.
  EXPECT_EQ(limits(), (std::vector<int>{300, 200, 300, 200}));
}

TEST_F(SdlPlatformTest, MonitorsModesAndFullScreen) {
  // The offscreen driver has one 1024 × 768 display of 24-bit RGB888 stored in
  // 32 bits, and lists no mode but an empty one, which is not a mode.
  const WindowId window = makeWindow(64, 48);
  ASSERT_NE(window, noWindow);
  // The monitor rect is reported from 0,0 at the display's full size.
  EXPECT_EQ(platform->monitors(), (std::vector<WindowRect>{{0, 0, 1024, 768}}));
  EXPECT_EQ(platform->monitorOfWindow(window), 0);
  // The empty mode is filtered out, so the list is empty.
  EXPECT_EQ(platform->displayModes(0), std::vector<DisplayMode>{});
  // The display's 32-bit storage, not its 24 colour bits, gives the desktop depth.
  EXPECT_EQ(platform->desktopBitDepth(), 32);

  // The window is moved first, so a refused request can be seen to leave it in place at 30.
  platform->moveWindow(window, 30, 40);
  SDL_Window* sdlWindow = platform->sdlWindow(window);
  auto fullScreenFlags = [&] {
    return SDL_GetWindowFlags(sdlWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  };
  // No such mode, no such monitor, no such window: refused, the window as it was.
  EXPECT_FALSE(platform->setFullScreen(window, FullScreenKind::exclusive, 0, {1024, 768, 32}));
  EXPECT_FALSE(platform->setFullScreen(window, FullScreenKind::borderless, 3, {}));
  EXPECT_FALSE(platform->setFullScreen(noWindow, FullScreenKind::borderless, 0, {}));
  EXPECT_EQ(fullScreenFlags(), 0u);
  EXPECT_EQ(platform->outerRect(window).left, 30);

  ASSERT_TRUE(platform->setFullScreen(window, FullScreenKind::borderless, 0, {}))
      << platform->lastError();
  // Borderless full screen uses SDL's desktop variant, never the mode-switching flag.
  EXPECT_EQ(fullScreenFlags(), static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  ASSERT_TRUE(platform->setFullScreen(window, FullScreenKind::off, 0, {}));
  EXPECT_EQ(fullScreenFlags(), 0u);
}

TEST_F(SdlPlatformTest, WarpedMouseIsWhereTheWindowSeesIt) {
  const WindowId window = makeWindow(64, 48);
  ASSERT_NE(window, noWindow);
  // The window is shown and the queue drained, so any mouse move polled next comes from the warp.
  platform->showWindow(window, true);
  drainEvents();
  // The offscreen driver moves SDL's own mouse, and reports the move.
  platform->warpMouse(window, 21, 13);
  Event event;
  bool moved = false;
  while (platform->pollEvent(event)) {
    if (event.kind == EventKind::mouseMove) {
      moved = true;
      EXPECT_EQ(event.x, 21);
      EXPECT_EQ(event.y, 13);
    }
  }
  EXPECT_TRUE(moved);
  int x = 0;
  int y = 0;
  platform->mousePosition(window, x, y);
  EXPECT_EQ(x, 21);
  EXPECT_EQ(y, 13);
}

TEST_F(SdlPlatformTest, AWindowDragEndsWithTheButtonUp) {
  // Here the left button is never down, so the drag ends at once and the
  // window stays; xserver_test follows a real drag.
  const WindowId window = makeWindow(64, 48);
  ASSERT_NE(window, noWindow);
  platform->moveWindow(window, 30, 40);
  // beginWindowDrag is asked to drag from client point 5,5, but with no button held the drain ends
  // the drag. The window stays at the 30,40 set just before.
  platform->beginWindowDrag(window, 5, 5);
  drainEvents();
  EXPECT_FALSE(platform->isDragging());
  EXPECT_EQ(platform->outerRect(window).left, 30);
  EXPECT_EQ(platform->outerRect(window).top, 40);
}

TEST_F(SdlPlatformTest, RaiseRequestFromAnotherInstanceIsTaken) {
  // The process id makes the class name unique, so concurrent test runs cannot take each other's
  // requests.
  const std::string className = "quillo-sdl-test-" + std::to_string(getpid());
  host::requestRaise(className);
  // The probe request is posted and immediately taken. This both checks that requests can be
  // stored and leaves none pending, and where they cannot be stored the test skips.
  if (!host::takeRaiseRequest(className)) GTEST_SKIP() << "no runtime folder for requests";

  const WindowId window = makeWindow(32, 32, className);
  ASSERT_NE(window, noWindow);
  // Any request bringExistingForward leaves for this class must be taken while polling, by the
  // window registered under it.
  platform->bringExistingForward(className);
  drainEvents();
  EXPECT_FALSE(host::takeRaiseRequest(className)) << "the window's owner left the request";
}

TEST_F(SdlPlatformTest, MessageBoxWithoutDisplayEchoesAndAnswersTheFirstButton) {
  // Under the offscreen driver SDL has no box to show; make sure it cannot
  // reach a real display either and block the test on a dialog.
  struct SavedVariable {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<SavedVariable> displays;
  // Each display variable is saved as it was, including whether it was set at all, before being
  // unset for the test.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    displays.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    unsetenv(name);
  }
  struct Case {
    MessageButtons buttons;
    MessageAnswer answer;
  };
  const Case cases[] = {
      {MessageButtons::ok, MessageAnswer::ok},
      {MessageButtons::okCancel, MessageAnswer::ok},
      {MessageButtons::yesNo, MessageAnswer::yes},
      {MessageButtons::yesNoCancel, MessageAnswer::yes},
  };
  // Each layout answers with its first button, ok or yes, and the box's title and text are echoed
  // to stderr each time.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const MessageAnswer answer = platform->messageBox("確認", "Quit the game?", c.buttons);
    // The exact echo is the title, the text and then an empty line, each ending in a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[message] 確認\nQuit the game?\n\n");
    EXPECT_EQ(answer, c.answer) << "buttons " << static_cast<int>(c.buttons);
  }
  // Only variables that had a value are set again. Ones that were unset before stay unset.
  for (const SavedVariable& saved : displays) {
    if (saved.value) setenv(saved.name, saved.value->c_str(), 1);
  }
}

// Plays silence and counts what SDL's audio thread pulls.
class CountingSilence : public AudioSource {
 public:
  // Runs on SDL's audio thread, so the counters are atomics that the test thread reads without
  // locking. The buffer holds interleaved left and right samples, so an odd length would split a
  // frame.
  void pull(std::span<int16_t> stereo) override {
    std::fill(stereo.begin(), stereo.end(), int16_t{0});
    if (stereo.size() % 2 != 0) unevenPulls.fetch_add(1);
    samples.fetch_add(stereo.size());
  }
  // Running total of samples handed out, counted per channel rather than per frame.
  std::atomic<uint64_t> samples{0};
  std::atomic<int> unevenPulls{0};  // pulls of half a stereo frame
};

bool sdlHasAudioDriver(std::string_view name) {
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    if (name == SDL_GetAudioDriver(i)) return true;
  }
  return false;
}

// SDL picks its audio driver as audio opens; the choice must not outlive the opening.
bool openOnTheDummyDriver(SdlPlatform& platform, AudioSource& source) {
  // The caller's SDL_AUDIODRIVER, if any, is saved so it can be restored whether or not opening
  // succeeds.
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  const std::optional<std::string> saved =
      chosen ? std::optional<std::string>(chosen) : std::nullopt;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Opens at 44100 Hz with the given source, while the dummy driver is the one forced.
  const bool opened = platform.openAudio(44100, source);
  // The restore happens only after openAudio has made its choice. Other tests and later openings
  // therefore never see the forced driver.
  if (saved) {
    setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  return opened;
}

TEST_F(SdlPlatformTest, AudioIsPulledOnSdlsThreadUntilClosed) {
  // The dummy driver can be compiled out of SDL, and without it the test skips instead of failing.
  if (!sdlHasAudioDriver("dummy")) GTEST_SKIP() << "SDL has no dummy audio driver";
  CountingSilence source;
  ASSERT_TRUE(openOnTheDummyDriver(*platform, source)) << platform->lastError();
  // Sound here is pulled by SDL's own thread rather than driven in lock step.
  EXPECT_FALSE(platform->soundInLockStep());

  // Waits up to 2 seconds, in 10 ms steps, for the first pull to arrive.
  for (int waitedMs = 0; waitedMs < 2000 && source.samples == 0; waitedMs += 10) SDL_Delay(10);
  EXPECT_GT(source.samples.load(), 0u) << "the device never pulled";
  platform->closeAudio();
  // Once closeAudio returns, the count must stop. The 100 ms pause gives any pull still running
  // time to show up.
  const uint64_t pulledBeforeClosing = source.samples;
  SDL_Delay(100);
  EXPECT_EQ(source.samples.load(), pulledBeforeClosing);
  EXPECT_EQ(source.unevenPulls.load(), 0);
  // Audio opens again after closing; the platform closes it as it ends, here
  // while the source still lives.
  EXPECT_TRUE(openOnTheDummyDriver(*platform, source)) << platform->lastError();
  // source is a local and would be destroyed before the fixture's platform. Resetting here makes
  // the platform close audio while the source it pulls from still exists.
  platform.reset();
}

}  // namespace
}  // namespace quillo

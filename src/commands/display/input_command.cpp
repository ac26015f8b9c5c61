/*
 * Carries out the input command by fetching its arguments and then applying each one given, in a
 * fixed order. The order is: cursor mode, hide delay, the three wake switches of window 0, a warp
 * of the cursor, a system cursor shape, and last a cursor built from a layer with the hot spot.
 * The helpers write into the engine's input state and window 0's record, and call the platform for
 * the actual cursor.
 */
#include "commands/display/input_command.h"

#include <array>
#include <cstring>
#include <string>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "graphics/layer.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"

namespace quillo {

namespace {

namespace inputArg = arg::input;

// Shapes 1-13 by number; any other number is the arrow.
constexpr std::array<CursorShape, 14> cursorShapes{
    CursorShape::arrow,    CursorShape::textBeam,   CursorShape::wait,       CursorShape::cross,
    CursorShape::upArrow,  CursorShape::resizeNwse, CursorShape::resizeNesw, CursorShape::resizeWe,
    CursorShape::resizeNs, CursorShape::move,       CursorShape::notAllowed, CursorShape::hand,
    CursorShape::working,  CursorShape::help,
};

CursorShape cursorShapeOf(int64_t value) {
  // For example, 5 gives cursorShapes[5], resizeNwse, while 0, 14 or -1 give the arrow.
  return value >= 1 && value <= 13 ? cursorShapes[static_cast<size_t>(value)] : CursorShape::arrow;
}

// Mode 0 asks for a hide (cursorRequest 2) only if the cursor is shown, and disarms idle hiding.
// Mode 1 turns on auto-hide, asking for a visible cursor unless window 0 is idle-armed or the
// cursor is already shown. Mode 2 forces the cursor visible with auto-hide off. Any other mode
// changes nothing, cursorMode included.
void setCursorMode(Engine& engine, int64_t mode) {
  SwitchState& switches = engine.vm.switches;
  InputState& input = engine.display.input;
  WindowRecord& main = engine.display.windows[0];
  switch (mode) {
    case 0:
      if (switches.cursorShown) {
        switches.cursorRequest = 2;
        switches.cursorShown = 0;
      }
      main.idleArmed = 0;
      input.autoHideCursor = 0;
      input.cursorMode = 0;
      break;
    case 1:
      if (!main.idleArmed && !switches.cursorShown) requestCursorVisible(engine);
      input.autoHideCursor = 1;
      input.cursorMode = 1;
      break;
    case 2:
      requestCursorVisible(engine);
      main.idleArmed = 0;
      input.autoHideCursor = 0;
      input.cursorMode = 2;
      break;
    default:
      break;
  }
}

// Moves the cursor over window 0: the value is a client coordinate of the
// picture's corner, not scaled to the picture.
void warpCursor(Engine& engine, const FetchedArgument* x, const FetchedArgument* y) {
  Display& display = engine.display;
  WindowRecord& main = display.windows[0];
  if (display.windowExists[0] != 1) return;
  for (const bool horizontal : {true, false}) {
    const FetchedArgument* value = horizontal ? x : y;
    if (!value) continue;
    int clientX = 0;
    int clientY = 0;
    // Each given axis gets its own warp; the other axis keeps the position just read, so giving
    // only x moves the cursor horizontally.
    engine.platform.mousePosition(main.handle, clientX, clientY);
    if (horizontal) {
      main.mouseX = static_cast<int32_t>(value->value);
      // mouseX keeps the script's value, while the platform gets it shifted by the presentation
      // offset.
      clientX = static_cast<int>(value->value + display.presentOffsetX);
    } else {
      main.mouseY = static_cast<int32_t>(value->value);
      clientY = static_cast<int>(value->value + display.presentOffsetY);
    }
    engine.platform.warpMouse(main.handle, clientX, clientY);
  }
}

// The cursor becomes the layer's picture, alpha included, with its hot spot.
void makeLayerCursor(Engine& engine, const Layer& layer, int hotX, int hotY) {
  InputState& input = engine.display.input;
  // For example, a 32x32 layer needs 32*32*4 + 1024 = 5120 bytes. The buffer is reallocated only
  // when that size changes.
  const size_t bytes =
      size_t{static_cast<uint32_t>(layer.width)} * static_cast<uint32_t>(layer.height) * 4 + 1024;
  if (input.layerCursorBuffer.size() != bytes) input.layerCursorBuffer.assign(bytes, 0);
  // This is cleared before any check, so any failure leaves layerCursorMade at 0.
  input.layerCursorMade = 0;
  if (layer.pixels.empty() || layer.width <= 0 || layer.height <= 0) {
    showMessage(engine, "", sjisFromUtf8("CURSOR CreateDIBSection エラー"));
    return;
  }
  const size_t rowBytes = static_cast<size_t>(layer.width) * 4;
  // Rows are copied one by one through pixels.row(), packed width*4 bytes apart as setImageCursor
  // reads them.
  for (int32_t row = 0; row < layer.height; ++row) {
    std::memcpy(input.layerCursorBuffer.data() + rowBytes * row, layer.pixels.row(row), rowBytes);
  }
  const auto* pixels = reinterpret_cast<const uint32_t*>(input.layerCursorBuffer.data());
  if (!engine.platform.setImageCursor(pixels, layer.width, layer.height, hotX, hotY)) {
    showMessage(engine, "", sjisFromUtf8("CURSOR CreateIconIndirect エラー"));
    return;
  }
  input.layerCursorMade = 1;
}

}  // namespace

// input [cursorMode], [hideDelay], [wakeOnMove], [wakeOnButton], [wakeOnWheel],
// [warpX], [warpY], [cursorShape], [hotSpotX], [hotSpotY], [cursorLayer].
int inputCommand(Engine& engine) {
  if (fetchArguments(engine, slot::input) != 0) return -1;
  const Arguments& args = engine.vm.args;
  InputState& input = engine.display.input;
  WindowRecord& main = engine.display.windows[0];
  if (const FetchedArgument* mode = args.find(inputArg::cursorMode)) {
    setCursorMode(engine, mode->value);
  }
  if (const FetchedArgument* delay = args.find(inputArg::hideDelay)) input.idleDelay = delay->value;
  if (const FetchedArgument* wake = args.find(inputArg::wakeOnMove)) {
    main.wakeOnMove = static_cast<uint8_t>(wake->value);
  }
  if (const FetchedArgument* wake = args.find(inputArg::wakeOnButton)) {
    main.wakeOnButton = static_cast<uint8_t>(wake->value);
  }
  if (const FetchedArgument* wake = args.find(inputArg::wakeOnWheel)) {
    main.wakeOnWheel = static_cast<uint8_t>(wake->value);
  }
  warpCursor(engine, args.find(inputArg::warpX), args.find(inputArg::warpY));
  if (const FetchedArgument* shape = args.find(inputArg::cursorShape)) {
    engine.platform.setSystemCursor(cursorShapeOf(shape->value));
  }
  // Only the low 16 bits are kept, so -1 becomes 65535.
  const int hotX = static_cast<uint16_t>(args.value(inputArg::hotSpotX, 0));
  const int hotY = static_cast<uint16_t>(args.value(inputArg::hotSpotY, 0));
  if (const FetchedArgument* layerPath = args.find(inputArg::cursorLayer)) {
    std::string path;
    // A path that cannot be resolved fails the command, but one naming no layer is ignored.
    if (resolvePath(engine, path, layerPath->text, currentLayerSet(engine), true) < 0) return -1;
    const ObjectNode* node = findNode(engine, engine.objects.layers, path, findEither);
    if (node && node->layer) makeLayerCursor(engine, *node->layer, hotX, hotY);
  }
  return 0;
}

}  // namespace quillo

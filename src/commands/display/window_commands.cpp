#include "commands/display/window_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "display/presentation.h"
#include "display/screen_facts.h"
#include "display/screen_modes.h"
#include "display/window_shape.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace {

namespace windowArg = arg::window;

uint8_t lowByte(int64_t value) { return static_cast<uint8_t>(value); }
int32_t lowWord(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A value the main window cannot take.
int reportBadWindowArgument(Engine& engine, int number, int64_t value) {
  reportError(
      engine, error::badWindowArgument, 1,
      {commandName(engine, slot::window), argumentName(engine, slot::window, number), value});
  return -1;
}

// The window an argument names: 0..3 (the catalogue's range check sees to it;
// a catalogue without the check gets the same report here). -1 after a report.
int windowIndex(Engine& engine, int command, int number, int64_t value) {
  const int32_t index = lowWord(value);
  if (index >= 0 && index < windowCount) return index;
  reportError(engine, error::argumentOutOfRange, 1,
              {commandName(engine, command), argumentName(engine, command, number), value, 0,
               windowCount - 1});
  return -1;
}

bool exists(const Engine& engine, const WindowRecord& record) {
  return engine.display.windowExists[record.index] == 1;
}

// The layer-tree node an argument names, resolved against the current layer
// set: a set (findGroup) or a plain layer (findPlain). Null after a report.
ObjectNode* findNamedLayer(Engine& engine, std::string_view name, int mode, std::string& path) {
  if (resolvePath(engine, path, name, currentLayerSet(engine), true) < 0) return nullptr;
  bool missingGroup = false;
  ObjectNode* node = findNode(engine, engine.objects.layers, path, mode, &missingGroup);
  if (!node && !missingGroup) {
    reportError(engine, error::layerNotFound, 1, {commandName(engine, slot::window), path});
  }
  return node;
}

// Resizes the window so that its client area takes the size, keeping its
// corner; the size logic takes the new client area (the main window keeps the
// game's aspect).
void resizeClientArea(Engine& engine, WindowRecord& record, int64_t width, int64_t height) {
  if (!exists(engine, record)) return;
  engine.platform.setClientSize(record.handle, static_cast<int>(width), static_cast<int>(height));
  windowAreaChanged(engine, record);
  repaintWindow(engine, record);
}

// Arguments 9 and 10: the client area fits a width (or a height) no larger
// than the monitor's, keeping the picture's proportions.
void fitToMonitor(Engine& engine, WindowRecord& record) {
  const Arguments& args = engine.vm.args;
  if (record.width <= 0 || record.height <= 0) return;
  if (const FetchedArgument* fit = args.find(windowArg::fitWidth)) {
    const int64_t width = std::min(fit->value, monitorWidth(engine));
    resizeClientArea(engine, record, width, width * record.height / record.width);
  }
  if (const FetchedArgument* fit = args.find(windowArg::fitHeight)) {
    const int64_t height = std::min(fit->value, monitorHeight(engine));
    resizeClientArea(engine, record, height * record.width / record.height, height);
  }
}

// Arguments 7 and 8 on a window that exists: the picture size, and the client
// area with it when it changed.
void setPictureSize(Engine& engine, WindowRecord& record, const FetchedArgument* width,
                    const FetchedArgument* height) {
  const int32_t newWidth = width ? lowWord(width->value) : record.width;
  const int32_t newHeight = height ? lowWord(height->value) : record.height;
  if (newWidth == record.width && newHeight == record.height) return;
  record.width = newWidth;
  record.height = newHeight;
  resizeClientArea(engine, record, newWidth, newHeight);
  record.clientRect = {0, 0, newWidth, newHeight};
}

// A window that does not exist yet is made, titled by argument 1: 0 when it
// stands, -1 when it cannot be made.
int createScriptWindow(Engine& engine, WindowRecord& record, const FetchedArgument* width,
                       const FetchedArgument* height) {
  record.x = 0;
  record.y = 0;
  record.width = width ? lowWord(width->value) : 128;
  record.height = height ? lowWord(height->value) : 128;
  const FetchedArgument* title = engine.vm.args.find(windowArg::title);
  if (!title) {
    reportError(engine, error::newWindowWithoutTitle, 1, {commandName(engine, slot::window)});
    return -1;
  }
  initialiseWindowRecord(record, title->text);
  const std::string className =
      engine.startup.instanceName + "_sub_" + std::to_string(record.index);
  return createWindow(engine, record.index, className, true) ? 0 : -1;
}

// Argument 6: 1 keeps the window above all others; 0 puts it on top, 2 at the
// bottom, 3 directly behind the main window. No activation, move or resize.
int setStacking(Engine& engine, WindowRecord& record, int64_t value) {
  const int32_t stacking = lowWord(value);
  if (record.index == 0 && stacking == 3) {
    return reportBadWindowArgument(engine, windowArg::stacking, value);
  }
  Platform& platform = engine.platform;
  platform.setTopmost(record.handle, stacking == 1);
  if (stacking == 0) platform.placeInZOrder(record.handle, ZPlace::top, noWindow);
  if (stacking == 2) platform.placeInZOrder(record.handle, ZPlace::bottom, noWindow);
  if (stacking == 3) {
    platform.placeInZOrder(record.handle, ZPlace::behind, engine.display.windows[0].handle);
  }
  return 0;
}

// A layer set keeps its window-root mark while some window shows it.
void updateRootMark(const Engine& engine, ObjectNode* set) {
  if (!set || !set->layer) return;
  const auto& windows = engine.display.windows;
  set->layer->isWindowRoot = std::any_of(windows.begin(), windows.end(), [set](const auto& window) {
    return window.rootLayerSet == set;
  });
}

// Argument 21: the layer set the window shows.
int setRootLayerSet(Engine& engine, WindowRecord& record, std::string_view name) {
  std::string path;
  ObjectNode* node = findNamedLayer(engine, name, findGroup, path);
  if (!node) return -1;
  ObjectNode* previous = record.rootLayerSet;
  record.rootLayerSet = node;
  updateRootMark(engine, previous);
  updateRootMark(engine, node);
  Layer* set = node->layer;
  if (set) invalidateInParents(engine, *node);
  if (!set || set->width == 0 || set->height == 0) {
    showMessage(engine, "",
                sjisFromUtf8("サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。"));
    record.rootLayerSet = nullptr;
    updateRootMark(engine, node);
    engine.loop.quitFlag = 1;
    return -1;
  }
  markForRecomposition(*set);
  return 0;
}

// Argument 23: the main window shows only the layer's non-black pixels. False
// when the layer needs too many rectangles; the shape then stays as it was.
bool shapeMainWindow(Engine& engine, const ObjectNode& node) {
  static const PixelBuffer noPixels;
  std::vector<WindowRect> rectangles;
  if (!shapeRectangles(node.layer ? node.layer->pixels : noPixels, rectangles)) return false;
  Display& display = engine.display;
  if (display.windowExists[0] == 1) {
    engine.platform.setWindowShape(display.windows[0].handle, rectangles);
  }
  display.mainWindowShape = std::move(rectangles);
  return true;
}

// Argument 14: a positive value minimises (and, unless it is 2, hides) the
// window; 0 restores it and draws it again. The size logic then takes the
// client area the window has.
void minimiseOrRestore(Engine& engine, WindowRecord& record, int64_t value) {
  Platform& platform = engine.platform;
  Display& display = engine.display;
  if (value > 0) {
    platform.minimiseWindow(record.handle);
    if (value != 2) platform.showWindow(record.handle, false);
    if (record.index == 0) display.mainWindowMinimised = 1;
  } else if (value == 0) {
    platform.restoreWindow(record.handle);
    if (record.index == 0) display.mainWindowMinimised = 0;
    display.restorePending = 0;
    display.fullScreenPlain = 0;
    if (display.changeDisplayMode) display.deviceResetPending = 1;
    windowAreaChanged(engine, record);
    repaintWindow(engine, record);
  }
}

// Argument 15: maximise, or leave the plain full screen, as the system
// commands do (they go through the window's own reactions first). The size
// logic then takes the client area the platform gave the window.
void maximiseOrRestore(Engine& engine, WindowRecord& record) {
  if (engine.display.fullScreenPlain) {
    if (systemRestore(engine, record)) engine.platform.restoreWindow(record.handle);
    engine.loop.desktopRedrawCountdown = 1;
  } else if (systemMaximise(engine, record)) {
    engine.platform.maximiseWindow(record.handle);
  }
  windowAreaChanged(engine, record);
}

// Argument 25: the sizing border comes or goes; the size logic re-centres the
// window with the frame size it had.
void setSizingBorder(Engine& engine, WindowRecord& record, uint8_t border) {
  Display& display = engine.display;
  if (border == engine.config.sizingBorder) return;
  engine.config.sizingBorder = border;
  if (display.fullScreenDirect) return;
  const FrameExtent frame = frameSize(engine, record.index);
  display.oldFrameWidth = frame.width;
  display.oldFrameHeight = frame.height;
  display.recentrePending = 1;
  engine.platform.setWindowResizable(record.handle, border != 0);
  if (gpuCompositionOn(engine) && display.changeDisplayMode) display.deviceResetPending = 1;
}

}  // namespace

// window window, [title], [alpha], [visible], [x], [y], [stacking], [width],
// [height], ... [sizingBorder]: creates the window or changes it. The steps run
// in a fixed order; a step whose argument is not given is skipped.
int windowCommand(Engine& engine) {
  if (fetchArguments(engine, slot::window) != 0) return -1;
  const Arguments& args = engine.vm.args;
  Display& display = engine.display;
  Platform& platform = engine.platform;
  const int index =
      windowIndex(engine, slot::window, windowArg::window, args.value(windowArg::window, 0));
  if (index < 0) return -1;
  WindowRecord& record = display.windows[index];

  // Sizes apply to a window in its windowed state only.
  const bool windowed = !display.fullScreenDirect && !display.fullScreenPlain;
  const FetchedArgument* width = windowed ? args.find(windowArg::width) : nullptr;
  const FetchedArgument* height = windowed ? args.find(windowArg::height) : nullptr;
  if (windowed) fitToMonitor(engine, record);
  if ((width || height) && exists(engine, record)) setPictureSize(engine, record, width, height);
  if (!exists(engine, record) && createScriptWindow(engine, record, width, height) != 0) return -1;
  // From here on the window exists.

  if (const FetchedArgument* title = args.find(windowArg::title)) {
    record.title = title->text.empty() ? " " : windowTitleFrom(title->text);
    platform.setWindowTitle(record.handle, sjisToUtf8(record.title));
  }
  if (const FetchedArgument* alpha = args.find(windowArg::alpha)) {
    record.alpha = lowWord(alpha->value);
  }
  if (const FetchedArgument* visible = args.find(windowArg::visible);
      visible && lowByte(visible->value) != record.visible) {
    record.visible = lowByte(visible->value);
    platform.showWindow(record.handle, record.visible >= 1);
  }
  const FetchedArgument* x = args.find(windowArg::x);
  const FetchedArgument* y = args.find(windowArg::y);
  if (x) record.x = lowWord(x->value);
  if (y) record.y = lowWord(y->value);
  if (x || y) platform.moveWindow(record.handle, record.x, record.y);
  if (const FetchedArgument* stacking = args.find(windowArg::stacking);
      stacking && setStacking(engine, record, stacking->value) != 0) {
    return -1;
  }
  if (const FetchedArgument* allow = args.find(windowArg::allowMaximize)) {
    record.allowMaximize = lowByte(allow->value);
  }
  if (const FetchedArgument* allow = args.find(windowArg::allowMinimize)) {
    record.allowMinimize = lowByte(allow->value);
  }
  if (const FetchedArgument* closeMode = args.find(windowArg::closeMode)) {
    // The main window cannot close alone: the run would go on without it.
    if (record.index == 0 && lowByte(closeMode->value) > 2) {
      return reportBadWindowArgument(engine, windowArg::closeMode, closeMode->value);
    }
    record.closeMode = lowByte(closeMode->value);
  }
  if (const FetchedArgument* flash = args.find(windowArg::flashCount)) {
    platform.flashWindow(record.handle, lowWord(flash->value),
                         lowWord(args.value(windowArg::flashInterval, 0)));
  }
  if (const FetchedArgument* root = args.find(windowArg::rootLayerSet);
      root && setRootLayerSet(engine, record, root->text) != 0) {
    return -1;
  }
  if (const FetchedArgument* menu = args.find(windowArg::menu)) {
    // The menu bar is built from the path by the menu code.
    record.menuPath.clear();
    if (!menu->text.empty() && resolvePath(engine, record.menuPath, menu->text,
                                           engine.objects.menus.currentPath, true) < 0) {
      return -1;
    }
  }
  std::string path;
  if (const FetchedArgument* shape = args.find(windowArg::shape)) {
    const ObjectNode* node = findNamedLayer(engine, shape->text, findPlain, path);
    if (!node) return -1;
    if (!shapeMainWindow(engine, *node)) return 1;
  }
  if (const FetchedArgument* drag = args.find(windowArg::dragLayer)) {
    if (!findNamedLayer(engine, drag->text, findPlain, path)) return -1;
    display.dragLayerPath = path;
    display.dragEnabled = 1;
  }
  if (const FetchedArgument* box = args.find(windowArg::maximizeBox);
      box && !display.fullScreenDirect) {
    platform.setMaximizeBox(record.handle, box->value == 1);
  }
  if (args.value(windowArg::foreground, 0) == 1) platform.bringToForeground(record.handle);
  if (const FetchedArgument* fullScreen = args.find(windowArg::fullScreen);
      fullScreen && record.index == 0 && setFullScreen(engine, lowByte(fullScreen->value)) == 1 &&
      record.rootLayerSet && record.rootLayerSet->layer) {
    markForRecomposition(*record.rootLayerSet->layer);
  }
  if (const FetchedArgument* minimise = args.find(windowArg::minimize)) {
    minimiseOrRestore(engine, record, minimise->value);
  }
  if (args.given(windowArg::maximize)) maximiseOrRestore(engine, record);
  if (const FetchedArgument* border = args.find(windowArg::sizingBorder)) {
    setSizingBorder(engine, record, lowByte(border->value));
  }
  return 0;
}

// hideWindow window: hides a window other than the main window.
int hideWindowCommand(Engine& engine) {
  if (fetchArguments(engine, slot::hideWindow) != 0) return -1;
  const FetchedArgument* window = engine.vm.args.find(arg::hideWindow::window);
  if (!window) return 0;
  const int index = windowIndex(engine, slot::hideWindow, arg::hideWindow::window, window->value);
  if (index < 0) return -1;
  if (index == 0) {
    reportError(engine, error::hidingMainWindow, 1,
                {commandName(engine, slot::hideWindow),
                 argumentName(engine, slot::hideWindow, arg::hideWindow::window), window->value});
    return -1;
  }
  engine.platform.showWindow(engine.display.windows[index].handle, false);
  return 0;
}

// windowInformation window, result, one selector: a property of the window.
// The first selector given in the order of precedence below decides.
int windowInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::windowInformation) != 0) return -1;
  namespace selector = arg::windowInformation;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(selector::result);
  if (!result) return 0;
  const int index = windowIndex(engine, slot::windowInformation, selector::window,
                                args.value(selector::window, 0));
  if (index < 0) return -1;
  const Display& display = engine.display;
  if (display.windowExists[index] != 1) {
    writeEmptyAnswer(engine, *result);
    return engine.loop.quitFlag ? -1 : 0;
  }

  WindowRecord& record = engine.display.windows[index];
  const Platform& platform = engine.platform;
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  auto number = [&](int64_t value) { writeNumber(engine, variable, element, value); };
  if (args.given(selector::exists)) {
    number(1);
  } else if (args.given(selector::alpha)) {
    number(record.alpha);
  } else if (args.given(selector::visible)) {
    number(record.visible);
  } else if (args.given(selector::active)) {
    number(record.active);
  } else if (args.given(selector::title)) {
    if (referencedType(engine, *result) == stringValue) {
      writeString(engine, variable, element, record.title);
    }
  } else if (args.given(selector::x)) {
    record.x = platform.outerRect(record.handle).left;
    number(record.x);
  } else if (args.given(selector::y)) {
    record.y = platform.outerRect(record.handle).top;
    number(record.y);
  } else if (args.given(selector::width)) {
    number(record.width);
  } else if (args.given(selector::height)) {
    number(record.height);
  } else if (args.given(selector::clientWidth)) {
    number(platform.clientRect(record.handle).width());
  } else if (args.given(selector::clientHeight)) {
    number(platform.clientRect(record.handle).height());
  } else if (args.given(selector::fullScreenDirect)) {
    number(display.fullScreenDirect);
  } else if (args.given(selector::fullScreenPlain)) {
    number(display.fullScreenPlain);
  } else if (args.given(selector::monitor)) {
    number(display.monitorIndex);
  } else if (args.given(selector::minimized)) {
    number(platform.isMinimised(record.handle) ? 1 : 0);
  }
  return engine.loop.quitFlag ? -1 : 0;
}

}  // namespace quillo

#include "display/windows.h"

#include <algorithm>

#include "common/sjis.h"
#include "core/engine.h"
#include "display/display_setup.h"
#include "display/presentation.h"
#include "display/screen_facts.h"
#include "display/screen_modes.h"
#include "display/window_events.h"
#include "display/window_requests.h"

namespace quillo {

namespace {

// Which record a platform window belongs to; -1 for none.
int recordOf(const Engine& engine, WindowId handle) {
  for (int i = 0; i < windowCount; ++i) {
    if (engine.display.windowExists[i] == 1 && engine.display.windows[i].handle == handle) return i;
  }
  return -1;
}

// Closing with close mode 1: the run pauses while the user is asked.
bool askToQuit(Engine& engine) {
  engine.loop.pauseFlag = 1;
  engine.vm.switches.cursorShown = 1;
  engine.platform.setCursorVisible(true);
  const MessageAnswer answer = engine.platform.messageBox(
      sjisToUtf8(engine.config.title), "終了します。よろしいですか？", MessageButtons::yesNo);
  engine.loop.pauseFlag = 0;
  if (answer != MessageAnswer::yes) return false;
  engine.loop.quitFlag = 1;
  return true;
}

// The system close command (the close box, the system menu, the desktop asking):
// true when the window is to close.
bool systemClose(Engine& engine, WindowRecord& record) {
  switch (record.closeMode) {
    case 0:
      engine.display.requests.close = 1;
      return false;
    case 1:
      return askToQuit(engine);
    case 2:
      engine.loop.quitFlag = 1;
      return true;
    default:  // 3: the window closes alone
      return true;
  }
}

bool systemMinimise(Engine& engine, WindowRecord& record) {
  engine.display.requests.minimize = record.index + 1;
  return record.allowMinimize != 0;
}

// The chosen item of the main window's system menu.
void systemMenuCommand(Engine& engine, int id) {
  if (id != resetWindowSizeCommand) return;
  Display& display = engine.display;
  if (gpuCompositionOn(engine) && display.changeDisplayMode) display.deviceResetPending = 1;
  display.menuCommand = resetWindowSizeCommand;
}

void captionDoubleClick(Engine& engine, const WindowRecord& record) {
  Display& display = engine.display;
  if (!display.captionDoubleClickFullScreen) {
    engine.loop.desktopRedrawCountdown = 1;
    return;
  }
  if (!display.fullScreenPlain) display.requests.fullScreen = record.index + 1;
}

// The system window of record `index` goes; the record stays as it is.
void destroySystemWindow(Engine& engine, int index) {
  WindowRecord& record = engine.display.windows[index];
  // The main window's last picture outlives it, for the screenshot of the run.
  if (index == 0) engine.display.finalPicture = engine.platform.lastPresented(record.handle);
  engine.platform.destroyWindow(record.handle);
  engine.display.windowExists[index] = -1;
  record.handle = noWindow;
}

}  // namespace

bool createWindowRecords(Engine& engine) {
  for (int i = 0; i < windowCount; ++i) {
    WindowRecord& record = engine.display.windows[i];
    record = WindowRecord{};
    record.index = i;
    initialiseWindowRecord(record, {});
  }
  return true;
}

void initialiseWindowRecord(WindowRecord& record, std::string_view title) {
  record.x = 0;
  record.y = 0;
  record.clientRect = {0, 0, record.width, record.height};
  if (record.index != 0) record.visible = 1;
  record.alpha = 256;
  record.closeMode = 1;
  record.allowMinimize = 1;
  record.allowMaximize = record.index == 0 ? 1 : 0;
  record.title = windowTitleFrom(title);
}

std::string windowTitleFrom(std::string_view text) {
  return std::string(leadingWholeCharacters(text, maxWindowTitleBytes));
}

std::string_view leadingWholeCharacters(std::string_view text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = isLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
    if (end + width > limit) break;
    end += width;
  }
  return text.substr(0, std::min(end, text.size()));
}

bool createWindow(Engine& engine, int index, const std::string& className, bool show) {
  WindowRecord& record = engine.display.windows[index];
  const Configuration& config = engine.config;
  // Window classes are only names to the platforms here; registering cannot fail.
  record.classRegistered = 1;
  const bool borderless = config.windowFrame == 0;
  WindowDesc desc;
  desc.className = className;
  desc.title = sjisToUtf8(record.title);
  desc.clientWidth = record.width;
  desc.clientHeight = record.height;
  // The main window's client area is the screen size start-up chose, which on
  // a desktop too small for the game is less than the game size.
  const Display& display = engine.display;
  if (index == 0 && display.screenWidth > 0 && display.screenHeight > 0) {
    desc.clientWidth = display.screenWidth;
    desc.clientHeight = display.screenHeight;
  }
  desc.framed = !(index == 0 && borderless);
  desc.resizable = desc.framed && index == 0 && config.sizingBorder != 0;
  desc.topmost = !borderless && engine.startup.screenSaverBuild != 0;
  desc.taskbarButton = !(index == 0 && borderless);
  // The main window, and every window of a borderless game, starts centred on
  // the work area; the others at the desktop's corner.
  WindowRect area;
  if ((index == 0 || borderless) && engine.platform.workArea(area)) {
    desc.x = area.left + (area.right - area.left) / 2 - desc.clientWidth / 2;
    desc.y = area.top + (area.bottom - area.top) / 2 - desc.clientHeight / 2;
  }
  desc.visible = show;
  desc.acceptsDrops = true;
  desc.accelerated = gpuRendererSelected(engine);
  if (index == 0) desc.systemMenuItem = {resetWindowSizeCommand, "ウィンドウサイズ初期化"};
  record.handle = engine.platform.createWindow(desc);
  if (record.handle == noWindow) return false;
  record.clientRect = {0, 0, record.width, record.height};
  engine.display.windowExists[index] = 1;
  // While the main window exists it holds the screen saver back as the game asks.
  if (index == 0) applyScreenSaverBlock(engine);
  return true;
}

FrameExtent frameSize(const Engine& engine, int index) {
  if (engine.display.windowExists[index] != 1) return {};
  const WindowRect margins = engine.platform.frameMargins(engine.display.windows[index].handle);
  return {margins.left + margins.right, margins.top + margins.bottom};
}

bool systemMaximise(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  display.requests.maximize = record.index + 1;
  if (!record.allowMaximize) return false;
  if (record.index != 0 || display.fullScreenDirect) return true;
  // The main window maximised is the plain full screen.
  enterPlainFullScreen(engine, record);
  return true;
}

bool systemRestore(Engine& engine, WindowRecord& record) {
  if (record.index == 0 && !engine.display.fullScreenDirect) leavePlainFullScreen(engine, record);
  return true;
}

void windowProcedure(Engine& engine, const Event& event) {
  const int index = recordOf(engine, event.window);
  if (index < 0) return;
  WindowRecord& record = engine.display.windows[index];
  Platform& platform = engine.platform;
  switch (event.kind) {
    case EventKind::close:
      if (systemClose(engine, record)) closeWindow(engine, index);
      break;
    case EventKind::activate:
    case EventKind::deactivate:
      record.active = event.kind == EventKind::activate ? 1 : 0;
      repaintWindow(engine, record);
      break;
    case EventKind::expose:
      repaintWindow(engine, record);
      break;
    // The platforms report these once they happened: a refused command is undone.
    case EventKind::minimise:
      if (!systemMinimise(engine, record)) {
        platform.restoreWindow(record.handle);
      } else if (index == 0) {
        engine.display.mainWindowMinimised = 1;  // a restore now brings back what was
      }
      break;
    // The window already has its new size: the size logic takes it from the platform.
    case EventKind::maximise:
      if (!systemMaximise(engine, record)) platform.restoreWindow(record.handle);
      windowAreaChanged(engine, record);
      break;
    case EventKind::restore:
      systemRestore(engine, record);
      if (index == 0) engine.display.mainWindowMinimised = 0;
      windowAreaChanged(engine, record);
      repaintWindow(engine, record);
      break;
    case EventKind::captionDoubleClick:
      captionDoubleClick(engine, record);
      break;
    case EventKind::systemMenu:
      systemMenuCommand(engine, event.key);
      break;
    case EventKind::drop:
      receiveDrop(engine, event.dropped);
      break;
    case EventKind::keyDown:
    case EventKind::mouseMove:
    case EventKind::mouseDown:
    case EventKind::wheel:
      inputWindowMessage(engine, index, event);
      break;
    case EventKind::resize:
      clientAreaChanged(engine, record, event.x, event.y);
      break;
    case EventKind::move:
      windowMoved(engine, record);
      break;
    case EventKind::deviceReset:
      engine.display.deviceResetPending = 1;
      break;
    default:
      break;
  }
}

bool closeWindow(Engine& engine, int index) {
  if (engine.display.windowExists[index] != 1) return false;
  destroySystemWindow(engine, index);
  // What the window's destruction undoes: the main window's shape goes with it
  // (as would its tray icon and menu bar, once they exist).
  if (index == 0) engine.display.mainWindowShape.reset();
  if (engine.display.windows[index].closeMode != 3) {
    engine.loop.postedMessages.push_back({PostedMessage::Kind::quit, 0, 0});
  }
  return true;
}

void destroyWindows(Engine& engine) {
  for (int i = windowCount - 1; i >= 0; --i) {
    if (engine.display.windowExists[i] == 1) destroySystemWindow(engine, i);
  }
}

}  // namespace quillo

#include "display/windows.h"

#include "common/sjis.h"
#include "core/engine.h"

namespace quillo {

bool createWindowRecords(Engine& engine) {
  for (int i = 0; i < windowCount; ++i) {
    WindowRecord& record = engine.display.windows[i];
    record = WindowRecord{};
    record.index = i;
    record.allowMaximize = i == 0 ? 1 : 0;
  }
  return true;
}

bool createWindow(Engine& engine, int index, const std::string& className) {
  WindowRecord& record = engine.display.windows[index];
  WindowDesc desc;
  desc.className = className;
  desc.title = sjisToUtf8(record.title);
  desc.clientWidth = record.width;
  desc.clientHeight = record.height;
  desc.framed = index != 0 || engine.config.windowFrame != 0;
  desc.resizable = index == 0 && engine.config.sizingBorder != 0;
  desc.visible = false;  // the main window is shown after its first frame
  record.handle = engine.platform.createWindow(desc);
  if (record.handle == noWindow) return false;
  engine.display.windowExists[index] = 1;
  return true;
}

static int recordOf(const Engine& engine, WindowId handle) {
  for (int i = 0; i < windowCount; ++i) {
    if (engine.display.windowExists[i] == 1 && engine.display.windows[i].handle == handle) return i;
  }
  return -1;
}

void windowProcedure(Engine& engine, const Event& event) {
  const int index = recordOf(engine, event.window);
  if (index < 0) return;
  WindowRecord& record = engine.display.windows[index];
  switch (event.kind) {
    case EventKind::close:
      // Closing the main window ends the run; close confirmation comes with the window commands.
      if (index == 0) {
        engine.loop.quitFlag = 1;
        engine.loop.postedMessages.push_back({PostedMessage::Kind::quit, 0, 0});
      }
      break;
    case EventKind::activate:
      record.active = record.minimised ? 0 : 1;
      break;
    case EventKind::deactivate:
      record.active = 0;
      break;
    case EventKind::minimise:
      record.minimised = 1;
      record.active = 0;
      break;
    case EventKind::restore:
      record.minimised = 0;
      break;
    case EventKind::mouseMove:
      record.mouseX = event.x;
      record.mouseY = event.y;
      break;
    default:
      break;
  }
}

void destroyWindows(Engine& engine) {
  if (engine.display.windowExists[0] == 1) {
    engine.display.finalPicture = engine.platform.lastPresented(engine.display.windows[0].handle);
  }
  for (int i = windowCount - 1; i >= 0; --i) {
    if (engine.display.windowExists[i] != 1) continue;
    engine.platform.destroyWindow(engine.display.windows[i].handle);
    engine.display.windowExists[i] = -1;
    engine.display.windows[i].handle = noWindow;
  }
}

}  // namespace quillo

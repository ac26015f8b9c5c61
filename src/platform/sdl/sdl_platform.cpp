#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/host/raise_request.h"
#include "platform/sdl/sdl_dialogs.h"
#include "platform/sdl/sdl_keymap.h"

namespace quillo {
namespace {

// A second instance leaves its request in a file; polling that file every
// frame would be wasted work for something a human triggers.
constexpr uint32_t raiseCheckIntervalMs = 250;
constexpr int wheelDeltaPerNotch = 120;

// A renderer that draws through the GPU, or null where the system has none: a
// software renderer that SDL makes instead (the offscreen driver's) does not count.
SDL_Renderer* createAcceleratedRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info;
  if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
      (info.flags & SDL_RENDERER_ACCELERATED) != 0) {
    return renderer;
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  return nullptr;
}

}  // namespace

std::unique_ptr<SdlPlatform> SdlPlatform::create(std::string& error) {
  constexpr uint32_t subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
  SDL_SetMainReady();  // the program has its own main()
  // The engine ends the run itself on SIGTERM, SIGHUP and SIGINT, without the
  // close question; SDL would otherwise turn them into a quit event, which asks
  // the player.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL would block the screen saver as its video starts; the engine decides
  // that itself (setScreenSaverBlocked), so the system's state stands till then.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(subsystems) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // Without a display there is no GPU to gain from; the software renderer also
  // keeps the system's GL libraries (and their allocations) out of the process.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy") {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // Text input is on by default; an input method would then swallow key
  // presses the scripts expect to see as plain keys.
  SDL_StopTextInput();
  // On Windows the click that activates a window reaches the window too; SDL
  // would drop one that comes with the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  return std::unique_ptr<SdlPlatform>(new SdlPlatform(subsystems));
}

SdlPlatform::SdlPlatform(uint32_t initialisedSubsystems)
    : initialisedSubsystems_(initialisedSubsystems) {
  joysticks_.emplace();
  cursors_.emplace();
}

SdlPlatform::~SdlPlatform() {
  audio_.close();
  cursors_.reset();
  joysticks_.reset();
  for (auto& [id, slot] : windows_) releaseSlot(slot);
  SDL_QuitSubSystem(initialisedSubsystems_);
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

uint32_t SdlPlatform::millis() { return SDL_GetTicks(); }

void SdlPlatform::sleep(uint32_t ms) { SDL_Delay(ms); }

WindowId SdlPlatform::createWindow(const WindowDesc& desc) {
  uint32_t flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (!desc.framed) flags |= SDL_WINDOW_BORDERLESS;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (!desc.taskbarButton) flags |= SDL_WINDOW_SKIP_TASKBAR;
  // SDL places the client area; moveWindow below adds the frame once it is known.
  SDL_Window* window =
      SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, std::max(1, desc.clientWidth),
                       std::max(1, desc.clientHeight), flags);
  if (!window) {
    lastError_ = SDL_GetError();
    return noWindow;
  }
  // No vsync: the engine paces its own frames. The drawing method picks the
  // GPU or software; a window without a GPU draws in software.
  SDL_Renderer* renderer = desc.accelerated ? createAcceleratedRenderer(window) : nullptr;
  const bool accelerated = renderer != nullptr;
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    lastError_ = SDL_GetError();
    SDL_DestroyWindow(window);
    return noWindow;
  }
  const WindowId id = nextWindowId_++;
  WindowSlot& slot = windows_[id];
  slot.window = window;
  slot.renderer = renderer;
  slot.accelerated = accelerated;
  slot.className = desc.className;
  slot.acceptsDrops = desc.acceptsDrops;
  if (desc.acceptsDrops) {
    for (const uint32_t type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPCOMPLETE}) {
      SDL_EventState(type, SDL_ENABLE);
    }
  }
  // SDL has no system menu to add desc.systemMenuItem to.
  // The size asked for is in pixels; on a high-density screen the window just
  // made, sized in points, is larger than that.
  if (!density(slot).isOneToOne()) setClientSize(id, desc.clientWidth, desc.clientHeight);
  moveWindow(id, desc.x, desc.y);
  return id;
}

void SdlPlatform::destroyWindow(WindowId window) {
  auto found = windows_.find(window);
  if (found == windows_.end()) return;
  releaseSlot(found->second);
  windows_.erase(found);
}

void SdlPlatform::showWindow(WindowId window, bool visible) {
  if (WindowSlot* slot = findSlot(window)) {
    visible ? SDL_ShowWindow(slot->window) : SDL_HideWindow(slot->window);
  }
}

void SdlPlatform::setWindowTitle(WindowId window, const std::string& title) {
  if (WindowSlot* slot = findSlot(window)) SDL_SetWindowTitle(slot->window, title.c_str());
}

void SdlPlatform::setWindowResizable(WindowId window, bool resizable) {
  if (WindowSlot* slot = findSlot(window)) {
    SDL_SetWindowResizable(slot->window, resizable ? SDL_TRUE : SDL_FALSE);
  }
}

void SdlPlatform::present(WindowId window, const uint32_t* pixels, int width, int height,
                          int pitch) {
  WindowSlot* slot = findSlot(window);
  if (!slot || !pixels || width <= 0 || height <= 0 || pitch < width) return;

  // The kept picture is reused frame after frame; its buffer only grows.
  Picture& picture = slot->lastPicture ? *slot->lastPicture : slot->lastPicture.emplace();
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    std::memcpy(&picture.pixels[static_cast<size_t>(row) * width],
                pixels + static_cast<size_t>(row) * pitch, sizeof(uint32_t) * width);
  }

  if (!slot->texture || slot->textureWidth != width || slot->textureHeight != height) {
    if (slot->texture) SDL_DestroyTexture(slot->texture);
    // ARGB8888 is stored as B, G, R, A bytes on little-endian machines: the
    // engine's layout, so pictures go up without conversion.
    slot->texture = SDL_CreateTexture(slot->renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!slot->texture) {
      lastError_ = SDL_GetError();
      return;
    }
    // The engine's alpha byte is not opacity: never blend with it.
    SDL_SetTextureBlendMode(slot->texture, SDL_BLENDMODE_NONE);
    slot->textureWidth = width;
    slot->textureHeight = height;
  }
  SDL_UpdateTexture(slot->texture, nullptr, pixels, pitch * static_cast<int>(sizeof(uint32_t)));
  SDL_SetRenderDrawColor(slot->renderer, 0, 0, 0, 255);
  SDL_RenderClear(slot->renderer);
  // The picture is already the client size: drawn 1:1, never stretched again.
  const SDL_Rect placed{0, 0, width, height};
  SDL_RenderCopy(slot->renderer, slot->texture, nullptr, &placed);
  SDL_RenderPresent(slot->renderer);
}

std::optional<Picture> SdlPlatform::lastPresented(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  if (!slot) return std::nullopt;
  return slot->lastPicture;
}

bool SdlPlatform::drawsAccelerated(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  return slot && slot->accelerated;
}

WindowRect SdlPlatform::outerRect(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  if (!slot) return {};
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(slot->window, &x, &y);
  SDL_GetWindowSize(slot->window, &width, &height);
  const WindowRect margins = frameMargins(window);
  return {x - margins.left, y - margins.top, x + width + margins.right,
          y + height + margins.bottom};
}

WindowRect SdlPlatform::clientRect(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  if (!slot) return {};
  WindowRect client;
  if (SDL_GetRendererOutputSize(slot->renderer, &client.right, &client.bottom) != 0) {
    SDL_GetWindowSize(slot->window, &client.right, &client.bottom);
  }
  return client;
}

WindowRect SdlPlatform::frameMargins(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  WindowRect margins;
  if (!slot || SDL_GetWindowBordersSize(slot->window, &margins.top, &margins.left, &margins.bottom,
                                        &margins.right) != 0) {
    return {};
  }
  return margins;
}

bool SdlPlatform::workArea(WindowRect& area) const {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return false;
  area = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
  return true;
}

void SdlPlatform::moveWindow(WindowId window, int x, int y) {
  if (WindowSlot* slot = findSlot(window)) {
    const WindowRect margins = frameMargins(window);
    SDL_SetWindowPosition(slot->window, x + margins.left, y + margins.top);
  }
}

void SdlPlatform::setClientSize(WindowId window, int width, int height) {
  // SDL keeps the client area's corner, and with the frame unchanged the outer one.
  if (WindowSlot* slot = findSlot(window)) {
    const PixelDensity pixels = density(*slot);
    SDL_SetWindowSize(slot->window, pixels.widthToPoints(width), pixels.heightToPoints(height));
  }
}

void SdlPlatform::minimiseWindow(WindowId window) {
  if (WindowSlot* slot = findSlot(window)) SDL_MinimizeWindow(slot->window);
}

void SdlPlatform::maximiseWindow(WindowId window) {
  if (WindowSlot* slot = findSlot(window)) SDL_MaximizeWindow(slot->window);
}

void SdlPlatform::restoreWindow(WindowId window) {
  if (WindowSlot* slot = findSlot(window)) {
    SDL_ShowWindow(slot->window);
    SDL_RestoreWindow(slot->window);
  }
}

bool SdlPlatform::isMinimised(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  return slot && (SDL_GetWindowFlags(slot->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlPlatform::setTopmost(WindowId window, bool topmost) {
  if (WindowSlot* slot = findSlot(window)) {
    SDL_SetWindowAlwaysOnTop(slot->window, topmost ? SDL_TRUE : SDL_FALSE);
  }
}

void SdlPlatform::placeInZOrder(WindowId, ZPlace, WindowId) {}

void SdlPlatform::bringToForeground(WindowId window) {
  if (WindowSlot* slot = findSlot(window)) SDL_RaiseWindow(slot->window);
}

void SdlPlatform::flashWindow(WindowId window, int count, int) {
  if (WindowSlot* slot = findSlot(window)) {
    SDL_FlashWindow(slot->window, count > 0 ? SDL_FLASH_BRIEFLY : SDL_FLASH_CANCEL);
  }
}

void SdlPlatform::setWindowShape(WindowId window, std::span<const WindowRect> rectangles) {
  if (WindowSlot* slot = findSlot(window))
    slot->shape.emplace(rectangles.begin(), rectangles.end());
}

std::optional<std::vector<WindowRect>> SdlPlatform::requestedShape(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  return slot ? slot->shape : std::nullopt;
}

void SdlPlatform::setMaximizeBox(WindowId, bool) {}

void SdlPlatform::setCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::setSystemCursor(CursorShape shape) { cursors_->showSystem(shape); }

bool SdlPlatform::setImageCursor(const uint32_t* pixels, int width, int height, int hotX,
                                 int hotY) {
  return cursors_->showImage(pixels, width, height, hotX, hotY);
}

void SdlPlatform::warpMouse(WindowId window, int x, int y) {
  if (WindowSlot* slot = findSlot(window)) {
    const PixelDensity pixels = density(*slot);
    SDL_WarpMouseInWindow(slot->window, pixels.xToPoints(x), pixels.yToPoints(y));
  }
}

void SdlPlatform::beginWindowDrag(WindowId window, int x, int y) {
  const WindowSlot* slot = findSlot(window);
  if (!slot) return;
  const PixelDensity pixels = density(*slot);
  // Followed from the next event pump on, which also tells whether the
  // button is still down.
  drag_ = WindowDrag{window, pixels.xToPoints(x), pixels.yToPoints(y)};
}

// The grabbed point stays under the mouse, as in the system's own move loop
// when a caption is dragged; letting go of the button ends it.
void SdlPlatform::followWindowDrag() {
  if (!drag_) return;
  const WindowSlot* slot = findSlot(drag_->window);
  int mouseX = 0;
  int mouseY = 0;
  const uint32_t buttons = SDL_GetGlobalMouseState(&mouseX, &mouseY);
  if (!slot || (buttons & SDL_BUTTON_LMASK) == 0) {
    drag_.reset();
    return;
  }
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(slot->window, &x, &y);
  if (x != mouseX - drag_->grabX || y != mouseY - drag_->grabY) {
    SDL_SetWindowPosition(slot->window, mouseX - drag_->grabX, mouseY - drag_->grabY);
  }
}

void SdlPlatform::setSizeLimits(WindowId window, int minWidth, int minHeight, int maxWidth,
                                int maxHeight) {
  WindowSlot* slot = findSlot(window);
  if (!slot) return;
  const PixelDensity pixels = density(*slot);
  const int minW = pixels.widthToPoints(minWidth);
  const int minH = pixels.heightToPoints(minHeight);
  const int maxW = std::max(minW, pixels.widthToPoints(maxWidth));
  const int maxH = std::max(minH, pixels.heightToPoints(maxHeight));
  // SDL refuses a minimum above the current maximum and a maximum below the
  // current minimum: the smallest minimum first makes room for either.
  SDL_SetWindowMinimumSize(slot->window, 1, 1);
  SDL_SetWindowMaximumSize(slot->window, maxW, maxH);
  SDL_SetWindowMinimumSize(slot->window, minW, minH);
}

bool SdlPlatform::pollEvent(Event& event) {
  serviceRaiseRequests();
  if (!heldEvents_.empty()) {
    event = std::move(heldEvents_.front());
    heldEvents_.pop_front();
    return true;
  }
  SDL_Event sdlEvent;
  while (SDL_PollEvent(&sdlEvent)) {
    Event translated;
    if (translate(sdlEvent, translated)) {
      event = std::move(translated);
      return true;
    }
  }
  // Once a frame, with the mouse as the events just read left it.
  followWindowDrag();
  return false;
}

void SdlPlatform::pumpEvents() { SDL_PumpEvents(); }

void SdlPlatform::keyboardState(uint8_t keys[256]) {
  int scancodeCount = 0;
  const uint8_t* scancodeState = SDL_GetKeyboardState(&scancodeCount);
  fillKeyboardSnapshot(scancodeState, scancodeCount, keys);
  // The snapshot holds the mouse buttons too, under their virtual-key codes:
  // left 1, right 2, middle 4, the two extra buttons 5 and 6.
  const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  constexpr std::pair<uint32_t, int> buttonKeys[] = {{SDL_BUTTON_LMASK, 0x01},
                                                     {SDL_BUTTON_RMASK, 0x02},
                                                     {SDL_BUTTON_MMASK, 0x04},
                                                     {SDL_BUTTON_X1MASK, 0x05},
                                                     {SDL_BUTTON_X2MASK, 0x06}};
  for (const auto& [mask, key] : buttonKeys) {
    if (buttons & mask) keys[key] = 0x80;
  }
}

void SdlPlatform::mousePosition(WindowId window, int& x, int& y) {
  WindowSlot* slot = findSlot(window);
  if (!slot) {
    x = y = 0;
    return;
  }
  if (SDL_GetMouseFocus() == slot->window) {
    int pointX = 0;
    int pointY = 0;
    SDL_GetMouseState(&pointX, &pointY);
    const PixelDensity pixels = density(*slot);
    slot->mouseX = pixels.xToPixels(pointX);
    slot->mouseY = pixels.yToPixels(pointY);
  }
  x = slot->mouseX;
  y = slot->mouseY;
}

void SdlPlatform::screenMousePosition(int& x, int& y) { SDL_GetGlobalMouseState(&x, &y); }

int SdlPlatform::joystickCount() { return joysticks_->count(); }

bool SdlPlatform::readJoystick(int index, JoystickReading& reading) {
  return joysticks_->read(index, reading);
}

bool SdlPlatform::setClipboardText(const std::string& text) {
  return SDL_SetClipboardText(text.c_str()) == 0;
}

std::optional<std::string> SdlPlatform::clipboardText() {
  if (!SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string copy(text);
  SDL_free(text);
  return copy;
}

bool SdlPlatform::openAudio(uint32_t sampleRate, AudioSource& source) {
  return audio_.open(sampleRate, source, lastError_);
}

void SdlPlatform::closeAudio() { audio_.close(); }

void SdlPlatform::bringExistingForward(const std::string& className) {
  host::requestRaise(className);
}

SDL_Window* SdlPlatform::sdlWindow(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  return slot ? slot->window : nullptr;
}

SdlPlatform::WindowSlot* SdlPlatform::findSlot(WindowId window) {
  auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

const SdlPlatform::WindowSlot* SdlPlatform::findSlot(WindowId window) const {
  auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

PixelDensity SdlPlatform::density(const WindowSlot& slot) const {
  int pointWidth = 0;
  int pointHeight = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  SDL_GetWindowSize(slot.window, &pointWidth, &pointHeight);
  SDL_GetRendererOutputSize(slot.renderer, &pixelWidth, &pixelHeight);
  return PixelDensity(pointWidth, pointHeight, pixelWidth, pixelHeight);
}

WindowId SdlPlatform::windowOfSdlId(uint32_t sdlWindowId) const {
  // Some events carry no window; they belong to the main window.
  if (sdlWindowId == 0) return windows_.empty() ? noWindow : windows_.begin()->first;
  for (const auto& [id, slot] : windows_) {
    if (SDL_GetWindowID(slot.window) == sdlWindowId) return id;
  }
  return noWindow;
}

bool SdlPlatform::translate(const SDL_Event& sdlEvent, Event& event) {
  switch (sdlEvent.type) {
    case SDL_QUIT:
      event.kind = EventKind::close;
      event.window = windowOfSdlId(0);
      return true;

    case SDL_WINDOWEVENT:
      return translateWindowEvent(sdlEvent, event);

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& keysym = sdlEvent.key.keysym;
      int virtualKey = virtualKeyFromScancode(keysym.scancode);
      if (virtualKey == 0) virtualKey = virtualKeyFromKeycode(keysym.sym);
      event.window = windowOfSdlId(sdlEvent.key.windowID);
      if (virtualKey == 0 || event.window == noWindow) return false;
      // Auto-repeat arrives as further key-downs, as Windows delivers it.
      event.kind = sdlEvent.type == SDL_KEYDOWN ? EventKind::keyDown : EventKind::keyUp;
      event.key = genericVirtualKey(virtualKey);
      return true;
    }

    case SDL_MOUSEMOTION: {
      event.window = windowOfSdlId(sdlEvent.motion.windowID);
      WindowSlot* slot = findSlot(event.window);
      if (!slot) return false;
      const PixelDensity pixels = density(*slot);
      slot->mouseX = event.x = pixels.xToPixels(sdlEvent.motion.x);
      slot->mouseY = event.y = pixels.yToPixels(sdlEvent.motion.y);
      event.kind = EventKind::mouseMove;
      return true;
    }

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      event.window = windowOfSdlId(sdlEvent.button.windowID);
      WindowSlot* slot = findSlot(event.window);
      if (!slot) return false;
      switch (sdlEvent.button.button) {
        case SDL_BUTTON_LEFT:
          event.button = 0;
          break;
        case SDL_BUTTON_RIGHT:
          event.button = 1;
          break;
        case SDL_BUTTON_MIDDLE:
          event.button = 2;
          break;
        default:
          return false;
      }
      const PixelDensity pixels = density(*slot);
      slot->mouseX = event.x = pixels.xToPixels(sdlEvent.button.x);
      slot->mouseY = event.y = pixels.yToPixels(sdlEvent.button.y);
      event.kind = sdlEvent.type == SDL_MOUSEBUTTONDOWN ? EventKind::mouseDown : EventKind::mouseUp;
      return true;
    }

    case SDL_MOUSEWHEEL: {
      event.window = windowOfSdlId(sdlEvent.wheel.windowID);
      WindowSlot* slot = findSlot(event.window);
      if (!slot || sdlEvent.wheel.y == 0) return false;
      const int notches =
          sdlEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -sdlEvent.wheel.y : sdlEvent.wheel.y;
      event.kind = EventKind::wheel;
      event.delta = notches * wheelDeltaPerNotch;
      event.x = slot->mouseX;
      event.y = slot->mouseY;
      return true;
    }

    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return translateDrop(sdlEvent, event);

    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The textures' contents are gone; the next present builds them anew,
      // and the engine presents every window whole again.
      for (auto& [id, slot] : windows_) {
        if (slot.texture) SDL_DestroyTexture(slot.texture);
        slot.texture = nullptr;
      }
      event.kind = EventKind::deviceReset;
      event.window = windowOfSdlId(0);
      return event.window != noWindow;

    default:
      return false;
  }
}

bool SdlPlatform::translateWindowEvent(const SDL_Event& sdlEvent, Event& event) {
  event.window = windowOfSdlId(sdlEvent.window.windowID);
  if (event.window == noWindow) return false;
  switch (sdlEvent.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      event.kind = EventKind::close;
      return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      event.kind = EventKind::activate;
      return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      event.kind = EventKind::deactivate;
      return true;
    case SDL_WINDOWEVENT_MINIMIZED:
      findSlot(event.window)->maximiseReported = false;
      event.kind = EventKind::minimise;
      return true;
    case SDL_WINDOWEVENT_MAXIMIZED: {
      WindowSlot& slot = *findSlot(event.window);
      if (std::exchange(slot.maximiseReported, true)) return false;
      event.kind = EventKind::maximise;
      return true;
    }
    case SDL_WINDOWEVENT_RESTORED:
      findSlot(event.window)->maximiseReported = false;
      event.kind = EventKind::restore;
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
      event.kind = EventKind::expose;
      return true;
    case SDL_WINDOWEVENT_MOVED: {
      // SDL reports where the client area went; the engine speaks of the outer corner.
      const WindowRect margins = frameMargins(event.window);
      event.kind = EventKind::move;
      event.x = sdlEvent.window.data1 - margins.left;
      event.y = sdlEvent.window.data2 - margins.top;
      return true;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // SDL reports points; by the time the event is read the window has its
      // new size in both units, whose ratio converts.
      WindowSlot& slot = *findSlot(event.window);
      const PixelDensity pixels = density(slot);
      event.kind = EventKind::resize;
      event.x = pixels.xToPixels(sdlEvent.window.data1);
      event.y = pixels.yToPixels(sdlEvent.window.data2);
      // Window managers may send the new size before saying the window was
      // maximised; the engine must know it is maximised before it sizes the
      // picture, or the windowed size logic would shrink the window back.
      if ((SDL_GetWindowFlags(slot.window) & SDL_WINDOW_MAXIMIZED) && !slot.maximiseReported) {
        slot.maximiseReported = true;
        heldEvents_.push_back(event);
        event = Event{};
        event.kind = EventKind::maximise;
        event.window = heldEvents_.back().window;
      }
      return true;
    }
    default:
      return false;
  }
}

// SDL announces a drop, hands over its files one event each and says when it
// is complete; the engine receives the whole drop as one event then.
bool SdlPlatform::translateDrop(const SDL_Event& sdlEvent, Event& event) {
  // SDL hands over the text; it must be freed whatever we make of it.
  char* file = sdlEvent.drop.file;
  const WindowId window = windowOfSdlId(sdlEvent.drop.windowID);
  bool complete = false;
  switch (sdlEvent.type) {
    case SDL_DROPBEGIN:
      pendingDrop_ = PendingDrop{window, {}};
      break;
    case SDL_DROPFILE:
      if (!pendingDrop_) pendingDrop_ = PendingDrop{window, {}};  // an SDL without DROPBEGIN
      if (file) {
        std::error_code ignored;
        pendingDrop_->paths.push_back({file, std::filesystem::is_directory(file, ignored)});
      }
      break;
    case SDL_DROPCOMPLETE:
      complete = pendingDrop_.has_value();
      break;
    default:  // dropped text is not a file
      break;
  }
  SDL_free(file);
  if (!complete) return false;
  PendingDrop drop = std::move(*pendingDrop_);
  pendingDrop_.reset();
  const WindowSlot* slot = findSlot(drop.window);
  if (!slot || !slot->acceptsDrops || drop.paths.empty()) return false;
  event.kind = EventKind::drop;
  event.window = drop.window;
  event.dropped = std::move(drop.paths);
  return true;
}

void SdlPlatform::serviceRaiseRequests() {
  const uint32_t now = SDL_GetTicks();
  if (lastRaiseCheck_ && now - *lastRaiseCheck_ < raiseCheckIntervalMs) return;
  lastRaiseCheck_ = now;
  for (auto& [id, slot] : windows_) {
    if (slot.className.empty() || !host::takeRaiseRequest(slot.className)) continue;
    SDL_RestoreWindow(slot.window);
    SDL_RaiseWindow(slot.window);
  }
}

void SdlPlatform::releaseSlot(WindowSlot& slot) {
  if (slot.texture) SDL_DestroyTexture(slot.texture);
  if (slot.renderer) SDL_DestroyRenderer(slot.renderer);
  if (slot.window) SDL_DestroyWindow(slot.window);
  slot = WindowSlot{};
}

}  // namespace quillo

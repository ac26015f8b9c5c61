#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/host/raise_request.h"
#include "platform/sdl/sdl_keymap.h"

namespace quillo {
namespace {

// A second instance leaves its request in a file; polling that file every
// frame would be wasted work for something a human triggers.
constexpr uint32_t raiseCheckIntervalMs = 250;
constexpr int wheelDeltaPerNotch = 120;

struct ButtonChoice {
  MessageAnswer answer;
  const char* label;
};

// Indexed by MessageButtons. Buttons in display order: the first answers
// Return, the last answers Escape.
struct ButtonSet {
  ButtonChoice choices[3];
  int count;
};

constexpr ButtonSet buttonSets[] = {
    {{{MessageAnswer::ok, "OK"}}, 1},
    {{{MessageAnswer::ok, "OK"}, {MessageAnswer::cancel, "Cancel"}}, 2},
    {{{MessageAnswer::yes, "Yes"}, {MessageAnswer::no, "No"}}, 2},
    {{{MessageAnswer::yes, "Yes"}, {MessageAnswer::no, "No"}, {MessageAnswer::cancel, "Cancel"}},
     3},
};

}  // namespace

std::unique_ptr<SdlPlatform> SdlPlatform::create(std::string& error) {
  constexpr uint32_t subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
  SDL_SetMainReady();  // the program has its own main()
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
  return std::unique_ptr<SdlPlatform>(new SdlPlatform(subsystems));
}

SdlPlatform::SdlPlatform(uint32_t initialisedSubsystems)
    : initialisedSubsystems_(initialisedSubsystems) {}

SdlPlatform::~SdlPlatform() {
  for (auto& [id, slot] : windows_) releaseSlot(slot);
  SDL_QuitSubSystem(initialisedSubsystems_);
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

uint32_t SdlPlatform::millis() { return SDL_GetTicks(); }

void SdlPlatform::sleep(uint32_t ms) { SDL_Delay(ms); }

WindowId SdlPlatform::createWindow(const WindowDesc& desc) {
  uint32_t flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (!desc.framed) flags |= SDL_WINDOW_BORDERLESS;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* window =
      SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       std::max(1, desc.clientWidth), std::max(1, desc.clientHeight), flags);
  if (!window) {
    lastError_ = SDL_GetError();
    return noWindow;
  }
  // No vsync: the engine paces its own frames.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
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
  slot.className = desc.className;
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

  Picture& picture = slot->lastPicture.emplace();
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
  SDL_RenderCopy(slot->renderer, slot->texture, nullptr, nullptr);
  SDL_RenderPresent(slot->renderer);
}

std::optional<Picture> SdlPlatform::lastPresented(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  if (!slot) return std::nullopt;
  return slot->lastPicture;
}

bool SdlPlatform::pollEvent(Event& event) {
  serviceRaiseRequests();
  SDL_Event sdlEvent;
  while (SDL_PollEvent(&sdlEvent)) {
    Event translated;
    if (translate(sdlEvent, translated)) {
      event = std::move(translated);
      return true;
    }
  }
  return false;
}

void SdlPlatform::keyboardState(uint8_t keys[256]) {
  int scancodeCount = 0;
  const uint8_t* scancodeState = SDL_GetKeyboardState(&scancodeCount);
  fillKeyboardSnapshot(scancodeState, scancodeCount, keys);
}

void SdlPlatform::mousePosition(WindowId window, int& x, int& y) {
  WindowSlot* slot = findSlot(window);
  if (!slot) {
    x = y = 0;
    return;
  }
  if (SDL_GetMouseFocus() == slot->window) {
    SDL_GetMouseState(&slot->mouseX, &slot->mouseY);
  }
  x = slot->mouseX;
  y = slot->mouseY;
}

void SdlPlatform::screenMousePosition(int& x, int& y) { SDL_GetGlobalMouseState(&x, &y); }

MessageAnswer SdlPlatform::messageBox(const std::string& caption, const std::string& text,
                                      MessageButtons buttons) {
  const ButtonSet& set = buttonSets[static_cast<int>(buttons)];
  SDL_MessageBoxButtonData buttonData[3] = {};
  for (int i = 0; i < set.count; ++i) {
    buttonData[i].buttonid = static_cast<int>(set.choices[i].answer);
    buttonData[i].text = set.choices[i].label;
  }
  buttonData[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  buttonData[set.count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

  // Owned by the main window when it is on screen, so the box stays on top of it.
  SDL_Window* parent = nullptr;
  if (!windows_.empty()) {
    SDL_Window* main = windows_.begin()->second.window;
    if (SDL_GetWindowFlags(main) & SDL_WINDOW_SHOWN) parent = main;
  }
  const SDL_MessageBoxData data = {
      SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
      parent,
      caption.c_str(),
      text.c_str(),
      set.count,
      buttonData,
      nullptr,
  };
  int chosen = -1;
  if (SDL_ShowMessageBox(&data, &chosen) != 0) {
    std::fprintf(stderr, "[message] %s\n%s\n\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return set.choices[0].answer;
  }
  // Closing the box without a button counts as Escape.
  if (chosen < 0) return set.choices[set.count - 1].answer;
  return static_cast<MessageAnswer>(chosen);
}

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
      slot->mouseX = event.x = sdlEvent.motion.x;
      slot->mouseY = event.y = sdlEvent.motion.y;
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
      slot->mouseX = event.x = sdlEvent.button.x;
      slot->mouseY = event.y = sdlEvent.button.y;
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
    case SDL_DROPCOMPLETE: {
      // SDL hands over the text; it must be freed whatever we make of it.
      char* file = sdlEvent.drop.file;
      const bool isFile = sdlEvent.type == SDL_DROPFILE && file;
      if (isFile) {
        event.kind = EventKind::dropFile;
        event.window = windowOfSdlId(sdlEvent.drop.windowID);
        event.text = file;
      }
      SDL_free(file);
      return isFile && event.window != noWindow;
    }

    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The textures' contents are gone; the next present builds them anew.
      for (auto& [id, slot] : windows_) {
        if (slot.texture) SDL_DestroyTexture(slot.texture);
        slot.texture = nullptr;
      }
      return false;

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
      event.kind = EventKind::minimise;
      return true;
    case SDL_WINDOWEVENT_RESTORED:
      event.kind = EventKind::restore;
      return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      event.kind = EventKind::resize;
      event.x = sdlEvent.window.data1;
      event.y = sdlEvent.window.data2;
      return true;
    default:
      return false;
  }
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

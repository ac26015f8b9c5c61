/*
 * Shows a modal dialog in a window of its own with SDL: a ui::DialogView lays itself out and
 * renders pixels, and this code feeds it keys, text, input-method compositions, left clicks and
 * wheel turns, then draws each rendered picture through a software renderer. run asks available
 * first, makes the window hidden, sizes and places it at the screen's density, then polls SDL
 * until the view is finished. Events for other windows are held back, with their presses and
 * clicks dropped, and are posted again once the dialog's window is gone. The font, its usability
 * and the theme are worked out once per SdlDialogs and kept.
 */
#include "platform/sdl/sdl_dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pixels/pixel_buffer.h"

namespace quillo {
namespace {

using ui::DialogEvent;
using ui::DialogKey;

// Gives an empty string when the file cannot be opened; otherwise the whole file is read and only
// its first 65536 characters are kept.
std::string readSmallFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str().substr(0, 1 << 16);
}

// The window an event belongs to; 0 for events of no window.
uint32_t windowOfEvent(const SDL_Event& event) {
  // Only the types listed carry a window; any other type, touch and quit events included, gives 0,
  // so run never treats it as the dialog's own.
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_TEXTEDITING:
      return event.edit.windowID;
    case SDL_TEXTEDITING_EXT:
      return event.editExt.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    default:
      return 0;
  }
}

// Input for the game's windows while the dialog is up: a modal dialog takes
// the keyboard whichever window has it, and the game never sees the presses
// and clicks meant for the dialog. Releases still reach the game (a key held
// as the dialog opened is let go), as does everything else.
bool isInputForOthers(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      return true;
    default:
      return false;
  }
}

// Shift travels with named keys only, and control and alt with letters and digits only; function
// keys, punctuation and any other key give nothing.
std::optional<DialogEvent> keyEvent(const SDL_KeyboardEvent& key) {
  const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  const bool control = (key.keysym.mod & KMOD_CTRL) != 0;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const SDL_Keycode sym = key.keysym.sym;
  DialogKey named = DialogKey::none;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      named = DialogKey::enter;
      break;
    case SDLK_ESCAPE:
      named = DialogKey::escape;
      break;
    case SDLK_SPACE:
      named = DialogKey::space;
      break;
    case SDLK_TAB:
      named = DialogKey::tab;
      break;
    case SDLK_LEFT:
      named = DialogKey::left;
      break;
    case SDLK_RIGHT:
      named = DialogKey::right;
      break;
    case SDLK_UP:
      named = DialogKey::up;
      break;
    case SDLK_DOWN:
      named = DialogKey::down;
      break;
    case SDLK_HOME:
      named = DialogKey::home;
      break;
    case SDLK_END:
      named = DialogKey::end;
      break;
    case SDLK_PAGEUP:
      named = DialogKey::pageUp;
      break;
    case SDLK_PAGEDOWN:
      named = DialogKey::pageDown;
      break;
    case SDLK_BACKSPACE:
      named = DialogKey::backspace;
      break;
    case SDLK_DELETE:
      named = DialogKey::deleteForward;
      break;
    default:
      break;
  }
  // A key held down as the dialog opened must not answer it by repeating.
  if (key.repeat != 0 &&
      (named == DialogKey::enter || named == DialogKey::escape || named == DialogKey::space)) {
    return std::nullopt;
  }
  if (named != DialogKey::none) return DialogEvent::pressed(named, shift);
  // SDL's keycodes for a–z and 0–9 are the lower-case characters themselves, so Ctrl+C arrives as
  // 'c' with control set.
  if ((sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9)) {
    return DialogEvent::letterPressed(static_cast<char>(sym), control, alt);
  }
  return std::nullopt;
}

// A modal window and what draws it, gone with the scope.
struct DialogWindow {
  // Freed in reverse order of creation. The early returns in run rely on this destructor; the
  // normal exit frees each one itself and nulls it first.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;

  ~DialogWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }

  // The texture is remade only when the picture's size changes. The background is read as
  // 0xRRGGBB, so 0x202428 clears to red 0x20, green 0x24, blue 0x28. The picture is copied
  // unscaled at the top-left corner. The result is false only when the texture cannot be made; the
  // other SDL calls' results are ignored.
  bool present(const PixelBuffer& picture, uint32_t background) {
    if (!texture || textureWidth != picture.width || textureHeight != picture.height) {
      if (texture) SDL_DestroyTexture(texture);
      // ARGB8888 is the pixel buffers' B, G, R, A byte order.
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  picture.width, picture.height);
      if (!texture) return false;
      textureWidth = picture.width;
      textureHeight = picture.height;
    }
    SDL_UpdateTexture(texture, nullptr, picture.bytes.data(), static_cast<int>(picture.stride()));
    SDL_SetRenderDrawColor(renderer, background >> 16 & 0xFF, background >> 8 & 0xFF,
                           background & 0xFF, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect placed{0, 0, picture.width, picture.height};
    SDL_RenderCopy(renderer, texture, nullptr, &placed);
    SDL_RenderPresent(renderer);
    return true;
  }
};

// The point where a window of this size sits centred over `owner`, or on the
// first display without one, kept inside the display's usable area.
SDL_Point placeOver(SDL_Window* owner, int width, int height) {
  // A negative display index falls back to display 0. If the usable bounds cannot be read,
  // `usable` keeps its starting value of the dialog's own size at 0,0. Example: an owner at
  // 100,100 sized 800×600 and a 400×200 dialog give 300,300. The max keeps each clamp's upper
  // bound at or above its lower bound, so a dialog wider or taller than the usable area sits at
  // its top or left edge.
  int display = owner ? SDL_GetWindowDisplayIndex(owner) : 0;
  if (display < 0) display = 0;
  SDL_Rect usable{0, 0, width, height};
  SDL_GetDisplayUsableBounds(display, &usable);
  SDL_Rect over = usable;
  if (owner) {
    SDL_GetWindowPosition(owner, &over.x, &over.y);
    SDL_GetWindowSize(owner, &over.w, &over.h);
  }
  SDL_Point at{over.x + (over.w - width) / 2, over.y + (over.h - height) / 2};
  at.x = std::clamp(at.x, usable.x, std::max(usable.x, usable.x + usable.w - width));
  at.y = std::clamp(at.y, usable.y, std::max(usable.y, usable.y + usable.h - height));
  return at;
}

}  // namespace

// Only a single digit from 1 to 4 counts: "2" gives 2, while "0", "5", "10" and "" give 1.
int desktopScaleFactor(std::string_view gdkScaleVariable) {
  if (gdkScaleVariable.size() != 1) return 1;
  const int value = gdkScaleVariable[0] - '0';
  return value >= 1 && value <= 4 ? value : 1;
}

// Configuration comes from XDG_CONFIG_HOME, else HOME/.config. The three settings files are
// joined, each followed by a newline, and a missing file adds only that newline. An unset
// GTK_THEME is passed on as an empty string.
bool sdlDesktopPrefersDark() {
  const char* gtkTheme = std::getenv("GTK_THEME");
  std::string configFolder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    configFolder = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    configFolder = std::string(home) + "/.config";
  }
  std::string settings;
  if (!configFolder.empty()) {
    for (const char* file : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini", "/kdeglobals"}) {
      settings += readSmallFile(configFolder + file);
      settings += '\n';
    }
  }
  return ui::desktopPrefersDark(gtkTheme ? gtkTheme : "", settings);
}

SdlDialogs::SdlDialogs() = default;
SdlDialogs::~SdlDialogs() = default;

// The driver is checked on every call. The font is loaded only once, and its usability is cached,
// so a font found unusable is not tried again.
bool SdlDialogs::available() {
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver.empty() || driver == "offscreen" || driver == "dummy") return false;
  if (!fontUsable_) {
    font_ = ui::DialogFont::engineDefault();
    fontUsable_ = font_->usable();
  }
  return *fontUsable_;
}

// Returns false when nothing could be shown: no usable driver or font, or a failure to make the
// window or renderer or to render or present the first picture. Returns true once the view has
// finished. The theme is chosen on the first run and kept.
bool SdlDialogs::run(ui::DialogView& view, const DialogHost& host) {
  if (!available()) return false;
  if (!theme_) theme_ = sdlDesktopPrefersDark() ? ui::darkDialogTheme() : ui::lightDialogTheme();

  // Laid out once in points to make the window, then again at the window's
  // density once the renderer tells it.
  view.layout(*font_, 1);
  // The window stays hidden until it is sized, placed and holds its first picture. An owned dialog
  // stays off the taskbar.
  uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_ALWAYS_ON_TOP;
  if (host.owner) flags |= SDL_WINDOW_SKIP_TASKBAR;
  DialogWindow shown;
  shown.window = SDL_CreateWindow(view.caption().c_str(), SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, view.width(), view.height(), flags);
  if (!shown.window) return false;
  shown.renderer = SDL_CreateRenderer(shown.window, -1, SDL_RENDERER_SOFTWARE);
  if (!shown.renderer) return false;

  // Density is renderer pixels per window point. Example: 400 points wide over 800 pixels gives 2,
  // so the view is laid out again at scale 2, and a view 800 pixels wide gets a window of ceil(800
  // / 2) = 400 points.
  int pointWidth = 0;
  int pointHeight = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  SDL_GetWindowSize(shown.window, &pointWidth, &pointHeight);
  SDL_GetRendererOutputSize(shown.renderer, &pixelWidth, &pixelHeight);
  const double density =
      pointWidth > 0 && pixelWidth > 0 ? static_cast<double>(pixelWidth) / pointWidth : 1.0;
  const char* gdkScale = std::getenv("GDK_SCALE");
  // GDK_SCALE counts only when SDL reports one pixel per point, to within 0.01. With GDK_SCALE=2
  // at density 1, the view is laid out twice as large and the window grows to match.
  const double desktopScale =
      std::abs(density - 1.0) < 0.01 ? desktopScaleFactor(gdkScale ? gdkScale : "") : 1.0;
  const double scale = density * desktopScale;
  if (scale != 1.0) view.layout(*font_, scale);
  // Rounded up, so the window is never a point smaller than the picture.
  const int width = static_cast<int>(std::ceil(view.width() / density));
  const int height = static_cast<int>(std::ceil(view.height() / density));
  SDL_SetWindowSize(shown.window, width, height);
  const SDL_Point at = placeOver(host.owner, width, height);
  SDL_SetWindowPosition(shown.window, at.x, at.y);
  if (host.owner) SDL_SetWindowModalFor(shown.window, host.owner);

  PixelBuffer picture;
  if (!view.render(picture, *theme_) || !shown.present(picture, theme_->background)) return false;
  SDL_ShowWindow(shown.window);
  SDL_RaiseWindow(shown.window);
  SDL_SetWindowInputFocus(shown.window);
  shown.present(picture, theme_->background);

  // The text-input state and the extended-text hint are saved here so that the end of run can put
  // them back as they were.
  const bool textInputWasActive = SDL_IsTextInputActive();
  const char* extendedHint = SDL_GetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT);
  const std::optional<std::string> extendedText =
      extendedHint ? std::optional<std::string>(extendedHint) : std::nullopt;
  if (view.wantsTextInput()) {
    // Compositions longer than SDL's fixed event text arrive whole, here only:
    // the game's own loop would not free them.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_StartTextInput();
  }
  const uint32_t ownId = SDL_GetWindowID(shown.window);
  // Mouse positions arrive in points and are floored into pixels: point 11 at density 1.5 is pixel
  // 16.
  const auto toPixels = [&](int points) {
    return static_cast<int32_t>(std::floor(points * density));
  };
  std::vector<SDL_Event> kept;
  SDL_Rect lastCaret{-1, -1, 0, 0};

  while (!view.finished()) {
    // Polled, not waited for: SDL's wait is ended by a message it sends to the
    // window it waits on, and on X11 that message can arrive after the
    // dialog's window is destroyed, which Xlib punishes by ending the program.
    SDL_Event event;
    if (!SDL_PollEvent(&event)) {
      SDL_Delay(10);
      continue;
    }
    // Every queued event is handled before the caret is moved and the view redrawn, so a burst of
    // events costs one render.
    do {
      const uint32_t window = windowOfEvent(event);
      const bool ours = window == ownId;
      const bool keyboard = event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT ||
                            event.type == SDL_TEXTEDITING || event.type == SDL_TEXTEDITING_EXT;
      // Keyboard events reach the dialog whichever window they name. Events for other windows that
      // are not keyboard events never reach the view. Key releases are not in the keyboard set, so
      // releases for other windows are kept.
      if (!ours && !keyboard) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED &&
            host.repaint) {
          host.repaint(window);
        }
        // The quit SDL sends as the last window closes would be the dialog's own.
        if (!isInputForOthers(event) && event.type != SDL_QUIT) kept.push_back(event);
        continue;
      }
      switch (event.type) {
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) view.handle(DialogEvent::closed());
          break;
        case SDL_KEYDOWN: {
          const SDL_Keycode sym = event.key.keysym.sym;
          // Ctrl+V pastes the clipboard's text, and SDL's copy of it is freed after use.
          if (sym == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) != 0) {
            if (char* clipboard = SDL_GetClipboardText()) {
              view.handle(DialogEvent::pasted(clipboard));
              SDL_free(clipboard);
            }
          } else if (const std::optional<DialogEvent> key = keyEvent(event.key)) {
            view.handle(*key);
          }
          break;
        }
        case SDL_TEXTINPUT:
          view.handle(DialogEvent::typed(event.text.text));
          break;
        case SDL_TEXTEDITING:
          view.handle(DialogEvent::composing(event.edit.text, event.edit.start, event.edit.length));
          break;
        case SDL_TEXTEDITING_EXT:
          view.handle(DialogEvent::composing(event.editExt.text, event.editExt.start,
                                             event.editExt.length));
          // SDL allocates this text and it is freed here after handling, which is why these events
          // are never kept for the game.
          SDL_free(event.editExt.text);
          break;
        case SDL_MOUSEMOTION:
          view.handle(DialogEvent::mouse(DialogEvent::Kind::mouseMove, toPixels(event.motion.x),
                                         toPixels(event.motion.y)));
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (event.button.button == SDL_BUTTON_LEFT) {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            view.handle(
                DialogEvent::mouse(down ? DialogEvent::Kind::mouseDown : DialogEvent::Kind::mouseUp,
                                   toPixels(event.button.x), toPixels(event.button.y),
                                   (SDL_GetModState() & KMOD_SHIFT) != 0));
          }
          break;
        case SDL_MOUSEWHEEL: {
          // The sign is undone for a wheel that reports itself flipped, so the same turn gives the
          // same sign.
          const int notches =
              event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
          view.handle(DialogEvent::wheelTurned(notches));
          break;
        }
        default:
          break;
      }
      // Checked after every event, so host.edit runs inside the loop while the dialog stays open.
      // Text the view copied goes to the system clipboard.
      if (view.takeEditRequest() && host.edit) host.edit();
      if (const std::optional<std::string> copied = view.takeCopiedText()) {
        SDL_SetClipboardText(copied->c_str());
      }
    } while (!view.finished() && SDL_PollEvent(&event));

    // The caret is converted from pixels to points, with its position truncated and its size
    // rounded up: a left edge at pixel 31 at density 2 is point 15. It is sent only when its
    // position changes, and the starting value of -1,-1 lets the first caret through.
    if (view.wantsTextInput()) {
      // The input method's window opens by the caret.
      const PixelRect caret = view.caretRect();
      const SDL_Rect inPoints{static_cast<int>(caret.left / density),
                              static_cast<int>(caret.top / density),
                              static_cast<int>(std::ceil(caret.width() / density)),
                              static_cast<int>(std::ceil(caret.height() / density))};
      if (!caret.empty() && (inPoints.x != lastCaret.x || inPoints.y != lastCaret.y)) {
        SDL_SetTextInputRect(&inPoints);
        lastCaret = inPoints;
      }
    }
    // No picture is rendered once the view has finished; when render returns false, the window
    // keeps its last picture.
    if (!view.finished() && view.render(picture, *theme_)) {
      shown.present(picture, theme_->background);
    }
  }

  // Text input is stopped only if it was off before the dialog, and the hint goes back to its
  // earlier value, or is reset if it had none.
  if (view.wantsTextInput()) {
    if (!textInputWasActive) SDL_StopTextInput();
    if (extendedText) {
      SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, extendedText->c_str());
    } else {
      SDL_ResetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT);
    }
  }
  // The dialog's window is gone before the owner is raised and the held events are posted back.
  // The pointers are nulled so that the destructor does not free them again.
  SDL_DestroyTexture(shown.texture);
  shown.texture = nullptr;
  SDL_DestroyRenderer(shown.renderer);
  shown.renderer = nullptr;
  SDL_DestroyWindow(shown.window);
  shown.window = nullptr;
  if (host.owner) SDL_RaiseWindow(host.owner);
  // What the game's windows were told meanwhile is theirs after the dialog.
  if (!kept.empty()) {
    // The held events are added at the back of SDL's queue, in the order they arrived.
    SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, 0, 0);
  }
  return true;
}

}  // namespace quillo

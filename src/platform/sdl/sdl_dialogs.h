// The engine's own dialogs on SDL: a small window of their own, drawn by
// ui::DialogView with the engine's text library (readable on any X server,
// Japanese included, which SDL's own message box is not), sharp on
// high-density screens, light or dark as the desktop is. The call is modal:
// it runs its own event loop until the player answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/dialog_theme.h"
#include "ui/dialog_view.h"

struct SDL_Window;

namespace quillo {

// What a dialog needs of the platform around it.
struct DialogHost {
  // The window the dialog is modal for and placed over; null for none.
  SDL_Window* owner = nullptr;
  // Draws a window of the game again from its last picture, when the dialog
  // uncovered it (the game's own loop waits for the dialog).
  std::function<void(uint32_t sdlWindowId)> repaint;
  // Edit pressed in the error dialog; the dialog stays.
  std::function<void()> edit;
};

class SdlDialogs {
 public:
  SdlDialogs();
  ~SdlDialogs();
  SdlDialogs(const SdlDialogs&) = delete;
  SdlDialogs& operator=(const SdlDialogs&) = delete;

  // Whether a dialog window can be shown: a video driver with a screen that
  // someone looks at (not the offscreen or dummy drivers), and the engine's
  // default font to draw with. The font is found once.
  bool available();

  // Shows `view` in a modal window until it is finished. False, with the view
  // untouched, when no window can be made; the caller falls back.
  bool run(ui::DialogView& view, const DialogHost& host);

 private:
  std::unique_ptr<ui::DialogFont> font_;
  std::optional<bool> fontUsable_;
  std::optional<ui::DialogTheme> theme_;
};

// Whether the desktop asks for dark windows (GTK_THEME, GTK's and KDE's
// settings files under XDG_CONFIG_HOME or ~/.config).
bool sdlDesktopPrefersDark();

// Extra scale the desktop asks of applications whose windows SDL sizes in
// pixels (X11): GDK_SCALE, a whole number from 1 to 4; 1 otherwise.
int desktopScaleFactor(std::string_view gdkScaleVariable);

}  // namespace quillo

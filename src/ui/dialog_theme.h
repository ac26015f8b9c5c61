// The dialogs' colours, light or dark as the desktop is, and how the desktop's
// settings tell which.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo::ui {

// Colours are opaque pixels, 0xAARRGGBB as the pixel buffers hold them.
struct DialogTheme {
  uint32_t background;  // the content area
  uint32_t footer;      // the band the buttons sit in
  uint32_t separator;   // the line above the band
  uint32_t text;
  uint32_t disabledText;
  uint32_t buttonFace;
  uint32_t buttonBorder;
  uint32_t buttonHover;
  uint32_t buttonPressed;
  uint32_t disabledFace;
  uint32_t accent;       // the default button's face, the focused box's border
  uint32_t accentHover;  // the default button under the mouse
  uint32_t accentText;   // labels on the accent
  uint32_t focusRing;
  uint32_t fieldBackground;
  uint32_t fieldBorder;
  uint32_t selection;
  uint32_t selectionText;
  uint32_t scrollThumb;
  uint32_t information;  // the icons' faces
  uint32_t question;
  uint32_t warning;
  uint32_t error;
  uint32_t iconMark;     // the sign on a round icon
  uint32_t warningMark;  // the sign on the warning triangle
};

DialogTheme lightDialogTheme();
DialogTheme darkDialogTheme();

// Whether the desktop asks for dark windows: the GTK_THEME variable (a theme
// name, or "name:dark") naming a dark theme, or the settings files' lines doing
// so: GTK's settings.ini (gtk-application-prefer-dark-theme, gtk-theme-name)
// and KDE's kdeglobals (ColorScheme). `settings` is those files' text, one
// after another.
bool desktopPrefersDark(std::string_view gtkThemeVariable, std::string_view settings);

}  // namespace quillo::ui

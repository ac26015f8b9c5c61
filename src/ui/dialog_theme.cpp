/*
 * Holds two fixed palettes, light and dark, and a detector that chooses between them from the
 * GTK_THEME value and the concatenated text of desktop settings files. Keys and values are matched
 * case-insensitively after trimming, and the first line asking for dark decides.
 */
#include "ui/dialog_theme.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quillo::ui {

DialogTheme lightDialogTheme() {
  return {
      .background = 0xFFFFFFFF,
      .footer = 0xFFF3F3F3,
      .separator = 0xFFE0E0E0,
      .text = 0xFF1B1B1B,
      .disabledText = 0xFFA0A0A0,
      .buttonFace = 0xFFFDFDFD,
      .buttonBorder = 0xFFC8C8C8,
      .buttonHover = 0xFFE8F1FB,
      .buttonPressed = 0xFFCCE4F7,
      .disabledFace = 0xFFF5F5F5,
      .accent = 0xFF0067C0,
      .accentHover = 0xFF1975C5,
      .accentText = 0xFFFFFFFF,
      .focusRing = 0xFF1B1B1B,
      .fieldBackground = 0xFFFFFFFF,
      .fieldBorder = 0xFF8A8A8A,
      .selection = 0xFF0078D7,
      .selectionText = 0xFFFFFFFF,
      .scrollThumb = 0xFFB8B8B8,
      .information = 0xFF0067C0,
      .question = 0xFF0067C0,
      .warning = 0xFFF2B600,
      .error = 0xFFC42B1C,
      .iconMark = 0xFFFFFFFF,
      .warningMark = 0xFF1B1B1B,
  };
}

DialogTheme darkDialogTheme() {
  return {
      .background = 0xFF202020,
      .footer = 0xFF2B2B2B,
      .separator = 0xFF3A3A3A,
      .text = 0xFFF0F0F0,
      .disabledText = 0xFF6E6E6E,
      .buttonFace = 0xFF373737,
      .buttonBorder = 0xFF4E4E4E,
      .buttonHover = 0xFF444444,
      .buttonPressed = 0xFF2F2F2F,
      .disabledFace = 0xFF2E2E2E,
      .accent = 0xFF4CC2FF,
      .accentHover = 0xFF6ACDFF,
      .accentText = 0xFF000000,
      .focusRing = 0xFFFFFFFF,
      .fieldBackground = 0xFF1A1A1A,
      .fieldBorder = 0xFF9A9A9A,
      .selection = 0xFF0078D7,
      .selectionText = 0xFFFFFFFF,
      .scrollThumb = 0xFF6A6A6A,
      .information = 0xFF4CC2FF,
      .question = 0xFF4CC2FF,
      .warning = 0xFFFCD34D,
      .error = 0xFFE8523F,
      .iconMark = 0xFF000000,
      .warningMark = 0xFF000000,
  };
}

namespace {

// Only ASCII letters are lowered; the cast to unsigned char keeps bytes above 0x7F, as UTF-8 has,
// from reaching tolower as negative values.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  // Quotes are stripped too, so gtk-theme-name="Adwaita-dark" and a line ending in CR compare like
  // bare values.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '"'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool desktopPrefersDark(std::string_view gtkThemeVariable, std::string_view settings) {
  // This is a plain substring test: "Adwaita:dark" and "Adwaita-dark" both count.
  if (lowered(gtkThemeVariable).find("dark") != std::string::npos) return true;
  while (!settings.empty()) {
    const size_t end = settings.find('\n');
    const std::string_view line = settings.substr(0, end);
    // The last line may lack a newline; npos then empties settings, and the loop ends after that
    // line.
    settings = end == std::string_view::npos ? std::string_view{} : settings.substr(end + 1);
    const size_t equals = line.find('=');
    // Lines without '=', such as section headers, are skipped. Sections are not tracked, so a key
    // counts in any section.
    if (equals == std::string_view::npos) continue;
    const std::string key = lowered(trimmed(line.substr(0, equals)));
    const std::string value = lowered(trimmed(line.substr(equals + 1)));
    // A value such as 0 or false fails only this line; later lines can still ask for dark.
    if (key == "gtk-application-prefer-dark-theme" && (value == "1" || value == "true")) {
      return true;
    }
    // Lowering lets KDE's ColorScheme match: ColorScheme=BreezeDark gives breezedark, which
    // contains dark.
    if ((key == "gtk-theme-name" || key == "colorscheme") &&
        value.find("dark") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace quillo::ui

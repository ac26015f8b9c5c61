// What the platform tells the user outside the game's windows, and the
// clipboard: message boxes, diagnostic lines, the clipboard's text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace quillo {

enum class MessageButtons : uint8_t { ok, okCancel, yesNo, yesNoCancel };
enum class MessageAnswer : uint8_t { ok, cancel, yes, no };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Modal message box; without a display the text goes to stderr and the first
  // button answers.
  virtual MessageAnswer messageBox(const std::string& caption, const std::string& text,
                                   MessageButtons buttons) = 0;

  // Asks the player whether the game may open something or start a program
  // outside the engine; `text` names exactly what. The answer is the player's
  // alone (never the game's data): true for yes. Where nobody can be asked
  // the answer is no.
  virtual bool askPermission(const std::string& caption, const std::string& text) {
    (void)caption;
    (void)text;
    return false;
  }
  // A line of diagnostic text for the user (UTF-8), e.g. a numbered error report.
  virtual void diagnostic(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
  }

  // The system clipboard's plain text (UTF-8). False, or nothing, where the
  // system has no clipboard or it cannot be had.
  virtual bool setClipboardText(const std::string& text) {
    (void)text;
    return false;
  }
  virtual std::optional<std::string> clipboardText() { return std::nullopt; }
};

}  // namespace quillo

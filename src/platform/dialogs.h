// What the platform tells the user outside the game's windows, and the
// clipboard: message boxes, diagnostic lines, the clipboard's text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace quillo {

enum class MessageButtons : uint8_t { ok, okCancel, yesNo, yesNoCancel };
enum class MessageAnswer : uint8_t { ok, cancel, yes, no };
enum class MessageIcon : uint8_t { none, information, question, warning, error };

// A message box as a script asks for it. Texts are UTF-8.
struct MessageBoxRequest {
  std::string caption;
  std::string text;
  MessageButtons buttons = MessageButtons::ok;
  uint8_t defaultButton = 0;  // 0 the first button, 1 the second, 2 the third
  MessageIcon icon = MessageIcon::none;
};

// A line of text the player types, under a prompt. Texts are UTF-8.
struct TextRequest {
  std::string caption;
  std::string prompt;
  std::string initialText;
  int32_t maxCharacters = 0;  // characters, not bytes; 0 or less: no limit
  bool cancellable = false;   // a Cancel button beside OK
};

struct TextAnswer {
  bool ok = false;  // OK, not Cancel (nor the window closed)
  std::string text;
};

// The error dialog: Exit always; Edit in development runs, usable when the
// report named a script file. Texts are UTF-8.
struct ErrorDialogRequest {
  std::string caption;
  std::string text;
  bool hasEdit = false;
  bool editEnabled = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Modal message box; without a display the text goes to stderr and the first
  // button answers.
  virtual MessageAnswer messageBox(const std::string& caption, const std::string& text,
                                   MessageButtons buttons) = 0;

  // A script's message box with its icon and default button; nothing when no
  // dialog can be made. The plain form above serves where a backend has no
  // better one.
  virtual std::optional<MessageAnswer> showMessageBox(const MessageBoxRequest& request) {
    return messageBox(request.caption, request.text, request.buttons);
  }

  // Asks the player for a line of text; nothing when no dialog can be made.
  virtual std::optional<TextAnswer> askText(const TextRequest& request) {
    (void)request;
    return std::nullopt;
  }

  // Shows the error dialog until the player leaves it with Exit; each Edit
  // calls `edit` and keeps the dialog open.
  virtual void showErrorDialog(const ErrorDialogRequest& request,
                               const std::function<void()>& edit) {
    (void)edit;
    messageBox(request.caption, request.text, MessageButtons::ok);
  }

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

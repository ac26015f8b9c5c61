// A dialog the engine draws itself: a message box, a line of text to type, or
// the error report. Built from the platform's request, laid out with the
// dialogs' font at a scale (high-density screens), drawn into a picture in a
// theme, and driven by events of its own small vocabulary until it is
// finished with an answer. It knows no window system: a backend shows the
// picture and turns its window's events into these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pixels/pixel_buffer.h"
#include "platform/dialogs.h"
#include "ui/dialog_font.h"
#include "ui/dialog_paint.h"
#include "ui/dialog_theme.h"
#include "ui/text_field.h"

namespace quillo::ui {

enum class DialogButton : uint8_t { ok, cancel, yes, no, edit, exit };

enum class DialogKey : uint8_t {
  none,
  enter,
  escape,
  tab,
  space,
  left,
  right,
  up,
  down,
  home,
  end,
  pageUp,
  pageDown,
  backspace,
  deleteForward,
  letter,  // a letter or digit key, in DialogEvent::letter
};

struct DialogEvent {
  enum class Kind : uint8_t {
    key,
    textInput,    // text typed, or what the input method committed
    composition,  // the input method's text being composed; empty when it ends
    mouseMove,
    mouseDown,  // the main button
    mouseUp,
    wheel,
    paste,  // the clipboard's text, asked for with Ctrl+V
    close,  // the window's close box
  };
  Kind kind = Kind::key;
  DialogKey key = DialogKey::none;
  char letter = 0;  // lower case
  bool shift = false;
  bool control = false;
  bool alt = false;
  std::string text;             // UTF-8
  int32_t cursor = 0;           // composition: the cursor, in characters
  int32_t selectionLength = 0;  // composition: the clause being converted
  int32_t x = 0;                // mouse: pixels of the picture
  int32_t y = 0;
  int32_t wheel = 0;  // notches, positive away from the user

  static DialogEvent pressed(DialogKey key, bool shift = false);
  static DialogEvent letterPressed(char letter, bool control, bool alt = false);
  static DialogEvent typed(std::string text);
  static DialogEvent composing(std::string text, int32_t cursor, int32_t selectionLength = 0);
  static DialogEvent pasted(std::string text);
  static DialogEvent mouse(Kind kind, int32_t x, int32_t y, bool shift = false);
  static DialogEvent wheelTurned(int32_t notches);
  static DialogEvent closed();
};

class DialogView {
 public:
  // The message box: the request's buttons (OK, キャンセル, はい, いいえ), its
  // icon, its default button focused. Escape and the close box answer
  // Cancel where there is one, else the OK of an OK box, else No.
  static DialogView message(const MessageBoxRequest& request);
  // Yes or No to let the game open something or start a program: No is the
  // default, so Return and Escape allow nothing.
  static DialogView permission(const std::string& caption, const std::string& text);
  // The prompt over a one-line box holding the initial text, all of it
  // selected; OK, and ｷｬﾝｾﾙ when cancellable. Escape and the close box cancel.
  static DialogView textInput(const TextRequest& request);
  // The report in a read-only box that scrolls; 編集(E) when the request has it
  // (greyed unless enabled) and 終了(X). Edit is reported (takeEditRequest) and
  // the dialog stays; only Exit or the close box finish it. Escape does
  // nothing: leaving ends the game and is asked for by name.
  static DialogView errorReport(const ErrorDialogRequest& request);

  const std::string& caption() const { return caption_; }

  // Lays the dialog out with `font` at `scale` pixels per unit (1 at 96 dpi).
  // The font is kept for drawing and for the text box's measures.
  void layout(DialogFont& font, double scale);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Draws the dialog as laid out into `picture`, which takes its size. False
  // when the picture cannot be had.
  bool render(PixelBuffer& picture, const DialogTheme& theme);

  void handle(const DialogEvent& event);

  bool finished() const { return finished_; }
  DialogButton answer() const { return answer_; }
  // The text box's text (what is being composed does not count).
  std::string text() const;
  // Whether Edit was pressed since the last call.
  bool takeEditRequest();
  // Text to put on the clipboard (Ctrl+C, Ctrl+X) since the last call.
  std::optional<std::string> takeCopiedText();

  // The dialog has a text box, whose input method wants the characters typed.
  bool wantsTextInput() const { return field_.has_value(); }
  // Where the caret is drawn, for the input method's window; empty without one.
  PixelRect caretRect() const;

  // Tests look inside.
  const TextField* field() const { return field_ ? &*field_ : nullptr; }
  std::optional<DialogButton> focusedButton() const;
  PixelRect buttonRect(DialogButton id) const;
  PixelRect fieldRect() const { return fieldRect_; }
  int32_t reportTop() const { return reportTop_; }
  int32_t reportLineCount() const { return static_cast<int32_t>(reportLines_.size()); }

 private:
  enum class Kind : uint8_t { message, text, error };
  static constexpr int32_t focusField = -1;
  static constexpr int32_t focusReport = -2;

  struct Button {
    DialogButton id;
    std::u32string label;
    int32_t underline = -1;  // the mnemonic's character in the label
    char mnemonic = 0;
    bool enabled = true;
    PixelRect rect;
  };

  DialogView(Kind kind, std::string caption, std::string body);
  void addButton(DialogButton id, std::string_view label, bool enabled = true);
  int32_t indexOf(DialogButton id) const;

  void handleKey(const DialogEvent& event);
  void handleMouseDown(const DialogEvent& event);
  void handleMouseMove(const DialogEvent& event);
  void handleMouseUp(const DialogEvent& event);
  void activate(int32_t button);
  void finish(DialogButton answer);
  void moveFocus(int32_t step);
  void moveAmongButtons(int32_t step);
  int32_t buttonAt(int32_t x, int32_t y) const;
  bool fieldFocused() const { return field_ && focus_ == focusField; }

  // Layout and drawing (dialog_view_layout.cpp).
  int32_t units(double value) const;
  void layoutButtons(int32_t footerTop);
  PixelRect fieldInner() const;
  int32_t fieldTextTop() const;
  std::u32string fieldDisplay() const;
  size_t fieldCaretInDisplay() const;
  size_t fieldIndexAt(int32_t x);
  void keepCaretVisible();
  int32_t reportVisibleLines() const;
  void scrollReport(int32_t lines);
  PixelRect scrollTrack() const;
  PixelRect scrollThumb() const;
  void drawField(PixelBuffer& picture, const DialogTheme& theme);
  void drawReport(PixelBuffer& picture, const DialogTheme& theme);
  void drawButton(PixelBuffer& picture, const DialogTheme& theme, int32_t index);

  Kind kind_;
  std::string caption_;
  std::string bodyUtf8_;
  std::u32string body_;  // the message, the prompt or the report
  DialogIcon icon_ = DialogIcon::none;
  std::vector<Button> buttons_;
  int32_t defaultButton_ = 0;
  std::optional<DialogButton> escapeAnswer_;  // none: Escape does nothing
  DialogButton closeAnswer_ = DialogButton::cancel;
  std::optional<TextField> field_;

  int32_t focus_ = 0;  // a button's index, focusField or focusReport
  int32_t hover_ = -1;
  int32_t pressed_ = -1;  // the button the mouse went down on
  bool selecting_ = false;
  std::optional<int32_t> thumbGrab_;  // the thumb's point the mouse holds

  bool finished_ = false;
  DialogButton answer_ = DialogButton::ok;
  bool editRequested_ = false;
  std::optional<std::string> copied_;

  DialogFont* font_ = nullptr;
  double scale_ = 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t textSize_ = 16;
  int32_t lineHeight_ = 24;
  int32_t footerTop_ = 0;
  PixelRect iconRect_;
  int32_t bodyX_ = 0;
  int32_t bodyY_ = 0;
  std::vector<std::u32string> bodyLines_;
  PixelRect fieldRect_;
  int32_t fieldScroll_ = 0;
  PixelRect reportRect_;
  std::vector<std::u32string> reportLines_;
  int32_t reportTop_ = 0;
  int32_t reportPadding_ = 0;
  bool reportScrolls_ = false;
};

}  // namespace quillo::ui

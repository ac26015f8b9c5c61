/*
 * Keeps the state of one modal dialog and turns input events into its answer. The factories build
 * a message, permission, text-input or error-report view, fixing its buttons, the answers for
 * Escape and for closing, the default button and the first focus. handle routes each event to the
 * key or mouse handlers, which move the focus, edit the field, scroll the report and at last call
 * finish. focus_ holds a button index when it is non-negative, and otherwise focusField or
 * focusReport. Once finished_ is set every event is ignored, and the caller reads the answer, the
 * text and the pending copy or edit requests.
 */
#include "ui/dialog_view.h"

#include <algorithm>
#include <utility>

#include "ui/utf8_text.h"

namespace quillo::ui {

// Only key and shift are set; kind keeps its default value.
DialogEvent DialogEvent::pressed(DialogKey key, bool shift) {
  DialogEvent event;
  event.key = key;
  event.shift = shift;
  return event;
}

DialogEvent DialogEvent::letterPressed(char letter, bool control, bool alt) {
  DialogEvent event;
  event.key = DialogKey::letter;
  event.letter = letter;
  event.control = control;
  event.alt = alt;
  return event;
}

DialogEvent DialogEvent::typed(std::string text) {
  DialogEvent event;
  event.kind = Kind::textInput;
  event.text = std::move(text);
  return event;
}

DialogEvent DialogEvent::composing(std::string text, int32_t cursor, int32_t selectionLength) {
  DialogEvent event;
  event.kind = Kind::composition;
  event.text = std::move(text);
  event.cursor = cursor;
  event.selectionLength = selectionLength;
  return event;
}

DialogEvent DialogEvent::pasted(std::string text) {
  DialogEvent event;
  event.kind = Kind::paste;
  event.text = std::move(text);
  return event;
}

DialogEvent DialogEvent::mouse(Kind kind, int32_t x, int32_t y, bool shift) {
  DialogEvent event;
  event.kind = kind;
  event.x = x;
  event.y = y;
  event.shift = shift;
  return event;
}

DialogEvent DialogEvent::wheelTurned(int32_t notches) {
  DialogEvent event;
  event.kind = Kind::wheel;
  event.wheel = notches;
  return event;
}

DialogEvent DialogEvent::closed() {
  DialogEvent event;
  event.kind = Kind::close;
  return event;
}

// body_ is decoded from bodyUtf8_, so it relies on bodyUtf8_ being declared, and so initialised,
// before it.
DialogView::DialogView(Kind kind, std::string caption, std::string body)
    : kind_(kind),
      caption_(std::move(caption)),
      bodyUtf8_(std::move(body)),
      body_(decodeUtf8(bodyUtf8_)) {}

void DialogView::addButton(DialogButton id, std::string_view label, bool enabled) {
  // An underline of -1 and a mnemonic of 0 mean the button has neither.
  Button button{id, {}, -1, 0, enabled, {}};
  // "&E" marks E as the key that presses the button, underlined; "&&" is "&".
  const std::u32string marked = decodeUtf8(label);
  for (size_t i = 0; i < marked.size(); ++i) {
    // Only the first ASCII character after '&' becomes the mnemonic, stored in lower case:
    // "編集(&E)" gives the label "編集(E)", underline 3 and mnemonic 'e'. "&&" pushes one '&', and a
    // trailing '&' is kept as it is.
    if (marked[i] == U'&' && i + 1 < marked.size()) {
      ++i;
      if (marked[i] != U'&' && button.underline < 0 && marked[i] < 0x80) {
        button.underline = static_cast<int32_t>(button.label.size());
        const auto c = static_cast<char>(marked[i]);
        button.mnemonic = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
    }
    button.label.push_back(marked[i]);
  }
  buttons_.push_back(std::move(button));
}

int32_t DialogView::indexOf(DialogButton id) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

DialogView DialogView::message(const MessageBoxRequest& request) {
  DialogView view(Kind::message, request.caption, request.text);
  view.icon_ = static_cast<DialogIcon>(request.icon);
  // Escape answers cancel when there is a Cancel button, and otherwise no or OK; closing the
  // window gives the same answer.
  const bool hasCancel =
      request.buttons == MessageButtons::okCancel || request.buttons == MessageButtons::yesNoCancel;
  if (request.buttons == MessageButtons::yesNo || request.buttons == MessageButtons::yesNoCancel) {
    view.addButton(DialogButton::yes, "はい");
    view.addButton(DialogButton::no, "いいえ");
    view.escapeAnswer_ = DialogButton::no;
  } else {
    view.addButton(DialogButton::ok, "OK");
    view.escapeAnswer_ = DialogButton::ok;
  }
  if (hasCancel) {
    view.addButton(DialogButton::cancel, "キャンセル");
    view.escapeAnswer_ = DialogButton::cancel;
  }
  view.closeAnswer_ = *view.escapeAnswer_;
  // The requested default is capped at the last button: okCancel with defaultButton 5 defaults to
  // Cancel at index 1.
  view.defaultButton_ =
      std::min<int32_t>(request.defaultButton, static_cast<int32_t>(view.buttons_.size()) - 1);
  view.focus_ = view.defaultButton_;
  return view;
}

DialogView DialogView::permission(const std::string& caption, const std::string& text) {
  // The view has Yes and No, with No at index 1 as the default, under the question icon.
  MessageBoxRequest request{caption, text, MessageButtons::yesNo, 1, MessageIcon::question};
  return message(request);
}

DialogView DialogView::textInput(const TextRequest& request) {
  DialogView view(Kind::text, request.caption, request.prompt);
  view.addButton(DialogButton::ok, "OK");
  if (request.cancellable) view.addButton(DialogButton::cancel, "ｷｬﾝｾﾙ");
  // Escape and closing answer cancel even when no Cancel button was added.
  view.escapeAnswer_ = view.closeAnswer_ = DialogButton::cancel;
  view.field_.emplace(decodeUtf8(request.initialText), request.maxCharacters);
  // All of the initial text is selected, so the first typed character replaces it.
  view.field_->selectAll();
  view.focus_ = focusField;
  return view;
}

DialogView DialogView::errorReport(const ErrorDialogRequest& request) {
  DialogView view(Kind::error, request.caption, request.text);
  if (request.hasEdit) view.addButton(DialogButton::edit, "編集(&E)", request.editEnabled);
  view.addButton(DialogButton::exit, "終了(&X)");
  // No escape answer is set, so Escape does nothing here; only closing the window answers exit.
  view.closeAnswer_ = DialogButton::exit;
  const int32_t edit = view.indexOf(DialogButton::edit);
  // Edit is the default only when it is present and enabled; otherwise exit is.
  view.defaultButton_ = edit >= 0 && request.editEnabled ? edit : view.indexOf(DialogButton::exit);
  view.focus_ = view.defaultButton_;
  return view;
}

std::string DialogView::text() const { return field_ ? encodeUtf8(field_->text()) : std::string(); }

// The edit request is returned and cleared, so each press is reported once.
bool DialogView::takeEditRequest() { return std::exchange(editRequested_, false); }

std::optional<std::string> DialogView::takeCopiedText() { return std::exchange(copied_, {}); }

std::optional<DialogButton> DialogView::focusedButton() const {
  if (focus_ < 0) return std::nullopt;
  return buttons_[static_cast<size_t>(focus_)].id;
}

PixelRect DialogView::buttonRect(DialogButton id) const {
  const int32_t index = indexOf(id);
  return index >= 0 ? buttons_[static_cast<size_t>(index)].rect : PixelRect{};
}

void DialogView::finish(DialogButton answer) {
  finished_ = true;
  answer_ = answer;
}

// Out-of-range and disabled buttons are ignored. Edit does not finish the dialog; it only raises
// the request that takeEditRequest reports.
void DialogView::activate(int32_t button) {
  if (button < 0 || button >= static_cast<int32_t>(buttons_.size())) return;
  const Button& chosen = buttons_[static_cast<size_t>(button)];
  if (!chosen.enabled) return;
  if (chosen.id == DialogButton::edit) {
    editRequested_ = true;
  } else {
    finish(chosen.id);
  }
}

void DialogView::handle(const DialogEvent& event) {
  if (finished_) return;
  switch (event.kind) {
    case DialogEvent::Kind::key:
      handleKey(event);
      break;
    case DialogEvent::Kind::textInput:
      if (fieldFocused()) field_->commit(decodeUtf8(event.text));
      break;
    case DialogEvent::Kind::composition:
      if (fieldFocused()) {
        field_->setComposition(decodeUtf8(event.text), event.cursor, event.selectionLength);
      }
      break;
    case DialogEvent::Kind::paste:
      if (fieldFocused() && !field_->composing()) field_->paste(decodeUtf8(event.text));
      break;
    case DialogEvent::Kind::mouseDown:
      handleMouseDown(event);
      break;
    case DialogEvent::Kind::mouseMove:
      handleMouseMove(event);
      break;
    case DialogEvent::Kind::mouseUp:
      handleMouseUp(event);
      break;
    case DialogEvent::Kind::wheel:
      // Each wheel notch scrolls three report lines, and a positive count scrolls backwards.
      scrollReport(-3 * event.wheel);
      break;
    case DialogEvent::Kind::close:
      finish(closeAnswer_);
      break;
  }
  keepCaretVisible();
}

void DialogView::moveFocus(int32_t step) {
  // The Tab order is the field, then the report on an error dialog, then each enabled button.
  std::vector<int32_t> order;
  if (field_) order.push_back(focusField);
  if (kind_ == Kind::error) order.push_back(focusReport);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].enabled) order.push_back(static_cast<int32_t>(i));
  }
  const auto at = std::find(order.begin(), order.end(), focus_);
  const auto count = static_cast<int32_t>(order.size());
  // A focus that is not in the order, such as a disabled button, counts as the first entry.
  const int32_t here = at == order.end() ? 0 : static_cast<int32_t>(at - order.begin());
  // The double modulo keeps backward steps in range: with three entries, stepping -1 from 0 gives
  // ((-1 % 3) + 3) % 3 = 2.
  focus_ = order[static_cast<size_t>(((here + step) % count + count) % count)];
  // Tabbing into a text box selects its text, as dialogs do.
  if (fieldFocused()) field_->selectAll();
}

void DialogView::moveAmongButtons(int32_t step) {
  const auto count = static_cast<int32_t>(buttons_.size());
  // Each other button is tried in turn in the step's direction. The focus stays where it is when
  // all the others are disabled.
  for (int32_t i = 1; i < count; ++i) {
    const int32_t next = ((focus_ + step * i) % count + count) % count;
    if (buttons_[static_cast<size_t>(next)].enabled) {
      focus_ = next;
      return;
    }
  }
}

void DialogView::handleKey(const DialogEvent& event) {
  // While the input method composes, the keys are its own.
  if (fieldFocused() && field_->composing()) return;
  const bool onButton = focus_ >= 0;
  const bool onReport = focus_ == focusReport;
  switch (event.key) {
    case DialogKey::enter:
      // Enter pressed on the field or the report presses the default button.
      activate(onButton ? focus_ : defaultButton_);
      return;
    case DialogKey::space:
      if (onButton) activate(focus_);
      return;
    case DialogKey::escape:
      if (escapeAnswer_) finish(*escapeAnswer_);
      return;
    case DialogKey::tab:
      moveFocus(event.shift ? -1 : 1);
      return;
    case DialogKey::left:
    case DialogKey::right:
    case DialogKey::up:
    case DialogKey::down: {
      const bool back = event.key == DialogKey::left || event.key == DialogKey::up;
      if (onButton) {
        moveAmongButtons(back ? -1 : 1);
      } else if (onReport && (event.key == DialogKey::up || event.key == DialogKey::down)) {
        scrollReport(back ? -1 : 1);
      } else if (fieldFocused() &&
                 (event.key == DialogKey::left || event.key == DialogKey::right)) {
        field_->move(back ? TextField::Motion::left : TextField::Motion::right, event.shift);
      }
      return;
    }
    case DialogKey::home:
    case DialogKey::end: {
      const bool home = event.key == DialogKey::home;
      if (fieldFocused())
        field_->move(home ? TextField::Motion::home : TextField::Motion::end, event.shift);
      // Home and End scroll the report by its whole line count, back or forward.
      if (onReport) scrollReport(home ? -reportLineCount() : reportLineCount());
      return;
    }
    case DialogKey::pageUp:
    case DialogKey::pageDown:
      if (onReport) {
        // A page is one line fewer than the visible lines, and at least one, so one line stays in
        // view: ten visible lines page by nine.
        const int32_t page = std::max(1, reportVisibleLines() - 1);
        scrollReport(event.key == DialogKey::pageUp ? -page : page);
      }
      return;
    case DialogKey::backspace:
      if (fieldFocused()) field_->backspace();
      return;
    case DialogKey::deleteForward:
      if (fieldFocused()) field_->deleteForward();
      return;
    case DialogKey::letter:
      break;
    case DialogKey::none:
      return;
  }
  if (event.control) {
    if (fieldFocused()) {
      if (event.letter == 'a') field_->selectAll();
      if ((event.letter == 'c' || event.letter == 'x') && field_->hasSelection()) {
        copied_ = encodeUtf8(field_->selectedText());
        // Cut copies the selection first, then calls backspace on the field.
        if (event.letter == 'x') field_->backspace();
      }
    } else if (event.letter == 'c') {
      // The message or report itself, for pasting into a question or a bug.
      copied_ = bodyUtf8_;
    }
    return;
  }
  // Outside a text box a button's letter presses it; inside, with Alt.
  if (event.alt || !fieldFocused()) {
    // The first button with the letter wins. A disabled one takes neither the focus nor the press,
    // but it still consumes the letter.
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i].mnemonic != 0 && buttons_[i].mnemonic == event.letter) {
        if (buttons_[i].enabled) focus_ = static_cast<int32_t>(i);
        activate(static_cast<int32_t>(i));
        return;
      }
    }
  }
}

// Returns the first button whose non-empty rectangle holds the point, edges included, or -1.
int32_t DialogView::buttonAt(int32_t x, int32_t y) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const PixelRect& r = buttons_[i].rect;
    if (!r.empty() && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

namespace {
bool contains(const PixelRect& r, int32_t x, int32_t y) {
  return !r.empty() && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}
}  // namespace

void DialogView::handleMouseDown(const DialogEvent& event) {
  if (!font_) return;
  // A press on a button only arms it, and the release in handleMouseUp decides. A press on a
  // disabled button is swallowed.
  const int32_t button = buttonAt(event.x, event.y);
  if (button >= 0) {
    if (buttons_[static_cast<size_t>(button)].enabled) {
      pressed_ = button;
      focus_ = button;
    }
    return;
  }
  if (field_ && contains(fieldRect_, event.x, event.y)) {
    // During composition the click is ignored, so the caret does not move under the input method.
    if (field_->composing()) return;
    focus_ = focusField;
    // Shift extends the selection from the old caret, and selecting_ keeps extending it while the
    // mouse moves.
    field_->setCaret(fieldIndexAt(event.x), event.shift);
    selecting_ = true;
    return;
  }
  if (kind_ == Kind::error && contains(reportRect_, event.x, event.y)) {
    focus_ = focusReport;
    if (reportScrolls_ && contains(scrollTrack(), event.x, event.y)) {
      const PixelRect thumb = scrollThumb();
      const int32_t page = std::max(1, reportVisibleLines() - 1);
      // A click on the track above or below the thumb pages the report; a click on the thumb
      // records where it was grabbed, for dragging.
      if (event.y < thumb.top) {
        scrollReport(-page);
      } else if (event.y > thumb.bottom) {
        scrollReport(page);
      } else {
        thumbGrab_ = event.y - thumb.top;
      }
    }
  }
}

void DialogView::handleMouseMove(const DialogEvent& event) {
  if (!font_) return;
  hover_ = buttonAt(event.x, event.y);
  if (selecting_ && field_ && !field_->composing()) {
    field_->setCaret(fieldIndexAt(event.x), true);
  }
  if (thumbGrab_) {
    const PixelRect track = scrollTrack();
    const PixelRect thumb = scrollThumb();
    const int32_t travel = track.height() - thumb.height();
    const int32_t hidden = reportLineCount() - reportVisibleLines();
    if (travel > 0 && hidden > 0) {
      const int32_t offset = event.y - *thumbGrab_ - track.top;
      // The thumb's offset along its travel maps to a first line, rounded to the nearest: travel
      // 100, hidden 30 and offset 50 give (3000 + 100) / 200 = 15. Scrolling by the difference
      // from reportTop_ lands on that line.
      const int32_t wanted = (offset * hidden * 2 + travel) / (2 * travel);
      scrollReport(wanted - reportTop_);
    }
  }
}

void DialogView::handleMouseUp(const DialogEvent& event) {
  // Releasing ends any selection drag or thumb drag, wherever the mouse is.
  selecting_ = false;
  thumbGrab_.reset();
  const int32_t pressed = std::exchange(pressed_, -1);
  // A press counts only where it began: sliding off the button takes it back.
  if (pressed >= 0 && font_ && buttonAt(event.x, event.y) == pressed) activate(pressed);
}

}  // namespace quillo::ui

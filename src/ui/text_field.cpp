/*
 * Edits a one-line text box held as code points, with a caret and an anchor whose span is the
 * selection. Typed, pasted and committed text all pass through oneLineText and the room check in
 * insert before replaceSelection changes the text, and each change to the text leaves caret and
 * anchor equal. The composition stays apart from the text until commit.
 */
#include "ui/text_field.h"

#include <algorithm>
#include <cstdint>

namespace quillo::ui {
namespace {

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

// The characters a one-line box holds: a tab as a space, no control characters.
std::u32string oneLineText(std::u32string_view typed) {
  std::u32string kept;
  kept.reserve(typed.size());
  for (char32_t c : typed) {
    if (c == U'\t') {
      kept.push_back(U' ');
    } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !isLineBreak(c)) {
      kept.push_back(c);
    }
  }
  return kept;
}

}  // namespace

TextField::TextField(std::u32string initial, int32_t maxCharacters)
    : text_(oneLineText(initial)),
      maxCharacters_(maxCharacters > 0 ? static_cast<size_t>(maxCharacters) : SIZE_MAX) {
  if (text_.size() > maxCharacters_) text_.resize(maxCharacters_);
  caret_ = anchor_ = text_.size();
}

std::u32string TextField::selectedText() const {
  return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void TextField::replaceSelection(std::u32string_view with) {
  const size_t start = selectionStart();
  text_.erase(start, selectionEnd() - start);
  text_.insert(start, with);
  caret_ = anchor_ = start + with.size();
}

void TextField::insert(std::u32string_view typed) {
  // Text made only of dropped characters also filters to empty and so leaves the selection in
  // place; only an empty typed deletes the selection.
  std::u32string kept = oneLineText(typed);
  // Characters that stay once the selection is gone. E.g. limit 5, text abcd with bc selected:
  // remaining 2, room 3, so typing xyz! keeps xyz and gives axyzd.
  const size_t remaining = text_.size() - (selectionEnd() - selectionStart());
  const size_t room = maxCharacters_ > remaining ? maxCharacters_ - remaining : 0;
  if (kept.size() > room) kept.resize(room);
  // Nothing fits: the selection stays rather than vanishing for nothing.
  if (kept.empty() && !typed.empty()) return;
  replaceSelection(kept);
}

void TextField::paste(std::u32string_view pasted) {
  const auto lineEnd = std::find_if(pasted.begin(), pasted.end(), isLineBreak);
  insert(pasted.substr(0, static_cast<size_t>(lineEnd - pasted.begin())));
}

void TextField::backspace() {
  if (hasSelection()) {
    replaceSelection({});
  } else if (caret_ > 0) {
    text_.erase(caret_ - 1, 1);
    anchor_ = --caret_;
  }
}

void TextField::deleteForward() {
  if (hasSelection()) {
    replaceSelection({});
  } else if (caret_ < text_.size()) {
    text_.erase(caret_, 1);
  }
}

void TextField::move(Motion motion, bool extend) {
  size_t target = caret_;
  switch (motion) {
    case Motion::left:
      if (hasSelection() && !extend) {
        target = selectionStart();
      } else if (target > 0) {
        --target;
      }
      break;
    case Motion::right:
      if (hasSelection() && !extend) {
        target = selectionEnd();
      } else if (target < text_.size()) {
        ++target;
      }
      break;
    case Motion::home:
      target = 0;
      break;
    case Motion::end:
      target = text_.size();
      break;
  }
  setCaret(target, extend);
}

void TextField::setCaret(size_t index, bool extend) {
  caret_ = std::min(index, text_.size());
  if (!extend) anchor_ = caret_;
}

void TextField::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void TextField::setComposition(std::u32string_view text, int32_t cursor, int32_t selectionLength) {
  if (!text.empty() && composition_.empty() && hasSelection()) replaceSelection({});
  composition_ = oneLineText(text);
  compositionCursor_ =
      std::clamp<size_t>(static_cast<size_t>(std::max(cursor, 0)), 0, composition_.size());
  // The clause is cut to the characters after the cursor. E.g. a 4-character composition with
  // cursor 3 and selectionLength 5 gets a clause of 1.
  compositionSelection_ = std::min(static_cast<size_t>(std::max(selectionLength, 0)),
                                   composition_.size() - compositionCursor_);
}

void TextField::commit(std::u32string_view text) {
  composition_.clear();
  compositionCursor_ = compositionSelection_ = 0;
  insert(text);
}

}  // namespace quillo::ui

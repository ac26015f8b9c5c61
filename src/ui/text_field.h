// The editing model of a one-line text box: whole characters (code points), a
// caret with a selection anchor, the input method's composition shown at the
// caret until it is committed, and a limit on the number of characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::ui {

class TextField {
 public:
  // `maxCharacters` of 0 or less: no limit. An initial text longer than the
  // limit is cut to it, so that no answer ever exceeds the limit.
  TextField(std::u32string initial, int32_t maxCharacters);

  const std::u32string& text() const { return text_; }
  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  bool hasSelection() const { return caret_ != anchor_; }
  size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  std::u32string selectedText() const;

  // Replaces the selection with `typed`, of which only as many characters go in
  // as the limit leaves room for. Line breaks and other control characters are
  // not text of a one-line box: a tab becomes a space, the rest are dropped.
  void insert(std::u32string_view typed);
  // Pasted text: its first line, then as insert.
  void paste(std::u32string_view pasted);
  // The selection, or the character before (after) the caret.
  void backspace();
  void deleteForward();

  enum class Motion : uint8_t { left, right, home, end };
  // Moves the caret; `extend` keeps the anchor (shift held), otherwise the
  // selection goes. Left and right without `extend` leave a selection at its
  // near edge, as text boxes do.
  void move(Motion motion, bool extend);
  // The caret at character `index` (clamped), e.g. where the mouse pressed.
  void setCaret(size_t index, bool extend);
  void selectAll();

  // The input method's text being composed, with its cursor and the clause
  // being converted (`selectionLength` characters after the cursor). A
  // composition that starts replaces the selection, as typing would; an empty
  // one ends the composition.
  void setComposition(std::u32string_view text, int32_t cursor, int32_t selectionLength);
  const std::u32string& composition() const { return composition_; }
  size_t compositionCursor() const { return compositionCursor_; }
  size_t compositionSelection() const { return compositionSelection_; }
  bool composing() const { return !composition_.empty(); }
  // The composition's result: the composition ends and `text` is inserted.
  void commit(std::u32string_view text);

 private:
  void replaceSelection(std::u32string_view with);

  std::u32string text_;
  size_t maxCharacters_;  // SIZE_MAX: no limit
  size_t caret_ = 0;
  size_t anchor_ = 0;
  std::u32string composition_;
  size_t compositionCursor_ = 0;
  size_t compositionSelection_ = 0;
};

}  // namespace quillo::ui

// Where everything of a dialog lies at a scale, and drawing it.
#include <algorithm>
#include <cmath>

#include "ui/dialog_view.h"

namespace quillo::ui {
namespace {

// These two checks keep the information and error members of MessageIcon and DialogIcon at the
// same numeric values; the build stops if either enumeration moves one of them.
static_assert(static_cast<int>(MessageIcon::information) ==
              static_cast<int>(DialogIcon::information));
static_assert(static_cast<int>(MessageIcon::error) == static_cast<int>(DialogIcon::error));

// Lengths in units, pixels at 96 dpi.
constexpr double textUnits = 16;
// A line is 24 units tall and the 16-unit text sits centred in it, (24 - 16) / 2 = 4 pixels down
// at scale 1.
constexpr double lineUnits = 24;
constexpr double marginUnits = 20;
constexpr double iconUnits = 36;
constexpr double iconGapUnits = 16;
constexpr double messageWidthUnits = 440;
constexpr double minimumWidthUnits = 300;
constexpr double fieldWidthUnits = 400;
constexpr double fieldPaddingUnits = 7;
constexpr double promptGapUnits = 10;
constexpr double reportWidthUnits = 560;
constexpr double reportPaddingUnits = 8;
// The report box shows at least 4 and at most 14 lines; more than 14 wrapped lines make it scroll.
constexpr int32_t reportMostLines = 14;
constexpr int32_t reportLeastLines = 4;
// Width of the scroll track, which is also taken off the report's wrap width when it scrolls.
constexpr double scrollbarUnits = 12;
constexpr double buttonHeightUnits = 32;
constexpr double buttonWidthUnits = 96;
constexpr double buttonPaddingUnits = 18;
constexpr double buttonGapUnits = 10;
constexpr double footerPaddingUnits = 14;
constexpr double cornerUnits = 4;

// Moves every edge outward by `by`; a negative value shrinks the rectangle, as drawButton does to
// fit the face inside the border.
PixelRect grown(const PixelRect& r, int32_t by) {
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Right and bottom are inclusive: x 10 with width 96 gives right 105.
PixelRect rectAt(int32_t x, int32_t y, int32_t width, int32_t height) {
  return {x, y, x + width - 1, y + height - 1};
}

// The text's lines without the empty ones a final line break leaves.
std::vector<std::u32string> wrapped(DialogFont& font, std::u32string_view text, int32_t width,
                                    int32_t size) {
  // Dropping only while more than one line remains means text made only of line breaks still keeps
  // one empty line.
  std::vector<std::u32string> lines = font.wrap(text, width, size);
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Gives 0 for no lines.
int32_t widest(DialogFont& font, const std::vector<std::u32string>& lines, int32_t size) {
  int32_t most = 0;
  for (const std::u32string& line : lines) most = std::max(most, font.width(line, size));
  return most;
}

}  // namespace

// Rounds to the nearest pixel and never below 1: at scale 1.5, 7 units give lround(10.5) = 11, and
// at a tiny scale a one-unit border stays one pixel.
int32_t DialogView::units(double value) const {
  return std::max(1, static_cast<int32_t>(std::lround(value * scale_)));
}

// Must run before render and caretRect, which do nothing while font_ is unset. Buttons get their
// widths first so the dialog can be wide enough for them, then the kind's content is placed, then
// the overall size, then the buttons' positions; the field's scroll is reset because widths change
// with the scale.
void DialogView::layout(DialogFont& font, double scale) {
  font_ = &font;
  // A zero or negative scale falls back to 1.
  scale_ = scale > 0 ? scale : 1;
  textSize_ = units(textUnits);
  lineHeight_ = units(lineUnits);
  const int32_t margin = units(marginUnits);

  int32_t buttonsWidth = 0;
  for (Button& button : buttons_) {
    // Each button is at least 96 units wide, or its label plus 18 units on each side: a 100-pixel
    // label gives 136 at scale 1.
    const int32_t width = std::max(units(buttonWidthUnits), font.width(button.label, textSize_) +
                                                                2 * units(buttonPaddingUnits));
    button.rect = rectAt(0, 0, width, units(buttonHeightUnits));
    // The gap goes before every button but the first, so buttons of 96 and 136 need 96 + 10 + 136
    // = 242 pixels.
    buttonsWidth += width + (buttonsWidth > 0 ? units(buttonGapUnits) : 0);
  }

  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
  if (kind_ == Kind::message) {
    // Without an icon both side and gap are zero, so the text starts at the margin.
    const int32_t iconSide = icon_ != DialogIcon::none ? units(iconUnits) : 0;
    const int32_t iconGap = icon_ != DialogIcon::none ? units(iconGapUnits) : 0;
    bodyLines_ = wrapped(font, body_, units(messageWidthUnits), textSize_);
    const int32_t textHeight = static_cast<int32_t>(bodyLines_.size()) * lineHeight_;
    contentWidth = iconSide + iconGap + widest(font, bodyLines_, textSize_);
    contentHeight = std::max(iconSide, textHeight);
    // Icon and text are each centred vertically in the taller of the two: a 36-pixel icon beside
    // one 24-pixel line puts the text (36 - 24) / 2 = 6 pixels lower.
    iconRect_ = rectAt(margin, margin + (contentHeight - iconSide) / 2, iconSide, iconSide);
    bodyX_ = margin + iconSide + iconGap;
    bodyY_ = margin + (contentHeight - textHeight) / 2;
  } else if (kind_ == Kind::text) {
    const int32_t fieldWidth = units(fieldWidthUnits);
    // An empty prompt gives no lines and no gap, so the box sits at the top margin. This calls
    // font.wrap directly, so a prompt's trailing empty lines are kept.
    bodyLines_ =
        body_.empty() ? std::vector<std::u32string>{} : font.wrap(body_, fieldWidth, textSize_);
    const int32_t promptHeight = static_cast<int32_t>(bodyLines_.size()) * lineHeight_;
    const int32_t gap = bodyLines_.empty() ? 0 : units(promptGapUnits);
    bodyX_ = margin;
    bodyY_ = margin;
    // The box widens to the prompt's widest line when that exceeds 400 units.
    contentWidth = std::max(fieldWidth, widest(font, bodyLines_, textSize_));
    fieldRect_ = rectAt(margin, margin + promptHeight + gap, contentWidth,
                        lineHeight_ + 2 * units(fieldPaddingUnits));
    contentHeight = promptHeight + gap + fieldRect_.height();
  } else {
    reportPadding_ = units(reportPaddingUnits);
    const int32_t boxWidth = units(reportWidthUnits);
    // At scale 1: 560 - 2 × 8 = 544 pixels of text width.
    const int32_t inner = boxWidth - 2 * reportPadding_;
    reportLines_ = wrapped(font, body_, inner, textSize_);
    // Whether to scroll is decided on the full-width wrap; a scrolling report is wrapped again
    // narrower by the track and one more padding, 544 - 12 - 8 = 524 pixels, so text stays clear
    // of the thumb.
    reportScrolls_ = static_cast<int32_t>(reportLines_.size()) > reportMostLines;
    if (reportScrolls_) {
      reportLines_ =
          wrapped(font, body_, inner - units(scrollbarUnits) - reportPadding_, textSize_);
    }
    const int32_t shown =
        std::clamp(static_cast<int32_t>(reportLines_.size()), reportLeastLines, reportMostLines);
    // At scale 1 a full box is 14 × 24 + 16 = 352 pixels tall.
    reportRect_ = rectAt(margin, margin, boxWidth, shown * lineHeight_ + 2 * reportPadding_);
    // reportTop_ survives a relayout but is clamped so a new scale cannot leave it past the last
    // full page.
    reportTop_ = std::clamp(reportTop_, 0, std::max(0, reportLineCount() - shown));
    contentWidth = boxWidth;
    contentHeight = reportRect_.height();
  }

  const int32_t footerPadding = units(footerPaddingUnits);
  // The widest of content plus margins, buttons plus footer padding, and the 300-unit minimum.
  width_ = std::max(
      {contentWidth + 2 * margin, buttonsWidth + 2 * footerPadding, units(minimumWidthUnits)});
  // E.g. a message of 36 pixels: footer at 20 + 36 + 20 = 76, height 76 + 28 + 32 = 136.
  footerTop_ = margin + contentHeight + margin;
  height_ = footerTop_ + 2 * footerPadding + units(buttonHeightUnits);
  layoutButtons(footerTop_);
  fieldScroll_ = 0;
  keepCaretVisible();
}

void DialogView::layoutButtons(int32_t footerTop) {
  const int32_t padding = units(footerPaddingUnits);
  // Buttons are placed right to left from the footer's padding, so the last one added sits
  // rightmost; widths are read back from the rects layout sized just before.
  int32_t right = width_ - padding;
  for (auto button = buttons_.rbegin(); button != buttons_.rend(); ++button) {
    const int32_t width = button->rect.width();
    button->rect = rectAt(right - width, footerTop + padding, width, units(buttonHeightUnits));
    right -= width + units(buttonGapUnits);
  }
}

// Inset by the padding horizontally but only one pixel vertically, the border's.
PixelRect DialogView::fieldInner() const {
  const int32_t padding = units(fieldPaddingUnits);
  return {fieldRect_.left + padding, fieldRect_.top + 1, fieldRect_.right - padding,
          fieldRect_.bottom - 1};
}

int32_t DialogView::fieldTextTop() const {
  // Centred in the box: (38 - 16) / 2 = 11 pixels below its top at scale 1.
  return fieldRect_.top + (fieldRect_.height() - textSize_) / 2;
}

// What the box shows: the text with the composition at the caret.
std::u32string DialogView::fieldDisplay() const {
  // A copy for display: the composition appears at the caret without entering the field's text.
  std::u32string shown = field_->text();
  shown.insert(field_->caret(), field_->composition());
  return shown;
}

size_t DialogView::fieldCaretInDisplay() const {
  // Inside a composition the caret sits at its cursor: caret 3 with composition cursor 2 gives 5.
  return field_->caret() + (field_->composing() ? field_->compositionCursor() : 0);
}

// Returns i when x lies left of the middle of character i, so a click on a character's right half
// puts the caret after it; past the end gives the text's length. Only committed text is measured.
size_t DialogView::fieldIndexAt(int32_t x) {
  const std::u32string& text = field_->text();
  int32_t left = fieldInner().left - fieldScroll_;
  for (size_t i = 0; i < text.size(); ++i) {
    const int32_t advance = font_->advance(text[i], textSize_);
    if (x < left + advance / 2) return i;
    left += advance;
  }
  return text.size();
}

void DialogView::keepCaretVisible() {
  if (!field_ || !font_) return;
  const std::u32string shown = fieldDisplay();
  // One pixel narrower than the inner box, so the caret's column still fits at the right edge.
  const int32_t room = fieldInner().width() - units(1);
  const int32_t caretX =
      font_->width(std::u32string_view(shown).substr(0, fieldCaretInDisplay()), textSize_);
  const int32_t total = font_->width(shown, textSize_);
  // Scrolls just enough to bring the caret to the right edge, or back to the left edge: room 385,
  // caret at 500 and scroll 0 give scroll 115.
  if (caretX - fieldScroll_ > room) fieldScroll_ = caretX - room;
  if (caretX < fieldScroll_) fieldScroll_ = caretX;
  // No empty space after the text while some of it is hidden on the left.
  if (fieldScroll_ > 0 && total - fieldScroll_ < room) fieldScroll_ = std::max(0, total - room);
}

PixelRect DialogView::caretRect() const {
  // Empty when the box is not focused or layout has not run.
  if (!fieldFocused() || !font_) return {};
  const std::u32string shown = fieldDisplay();
  const int32_t x =
      fieldInner().left - fieldScroll_ +
      font_->width(std::u32string_view(shown).substr(0, fieldCaretInDisplay()), textSize_);
  // The caret is about one pixel per scale step wide and reaches one unit above and below the
  // text.
  return rectAt(x, fieldTextTop() - units(1),
                std::max(1, static_cast<int32_t>(std::lround(scale_))), textSize_ + 2 * units(1));
}

int32_t DialogView::reportVisibleLines() const {
  // Zero for dialogs without a report, whose rect stays empty.
  if (reportRect_.empty() || lineHeight_ <= 0) return 0;
  // At scale 1 a 14-line box gives (352 - 16) / 24 = 14.
  return (reportRect_.height() - 2 * reportPadding_) / lineHeight_;
}

void DialogView::scrollReport(int32_t lines) {
  // How far the top may go so the last page stays full; a report that fits does not scroll at all.
  const int32_t hidden = std::max(0, reportLineCount() - reportVisibleLines());
  reportTop_ = std::clamp(reportTop_ + lines, 0, hidden);
}

PixelRect DialogView::scrollTrack() const {
  // A 12-unit column inset 2 units from the report's right, top and bottom edges.
  const int32_t inset = units(2);
  return {reportRect_.right - inset - units(scrollbarUnits) + 1, reportRect_.top + inset,
          reportRect_.right - inset, reportRect_.bottom - inset};
}

PixelRect DialogView::scrollThumb() const {
  const PixelRect track = scrollTrack();
  const int32_t total = std::max(1, reportLineCount());
  const int32_t visible = reportVisibleLines();
  // The thumb's share of the track matches the share of lines shown, at least 24 units: 14 of 28
  // lines on a 348-pixel track give 174.
  const int32_t height = std::clamp(track.height() * visible / total, units(24), track.height());
  const int32_t hidden = std::max(1, total - visible);
  const int32_t top = track.top + (track.height() - height) * reportTop_ / hidden;
  return rectAt(track.left, top, track.width(), height);
}

bool DialogView::render(PixelBuffer& picture, const DialogTheme& theme) {
  if (!font_ || width_ <= 0) return false;
  // The picture is reallocated only when its size differs, so repeated draws reuse it.
  if (picture.width != width_ || picture.height != height_) {
    if (allocatePixels(picture, width_, height_) != PixelStatus::ok) return false;
  }
  // Background above the footer, the footer band below, then a one-unit separator along the
  // footer's top edge.
  fillRect(picture, {0, 0, width_ - 1, footerTop_ - 1}, theme.background);
  fillRect(picture, {0, footerTop_, width_ - 1, height_ - 1}, theme.footer);
  fillRect(picture, {0, footerTop_, width_ - 1, footerTop_ + units(1) - 1}, theme.separator);
  const PixelRect whole{0, 0, width_ - 1, height_ - 1};

  drawIcon(picture, iconRect_, icon_, theme);
  for (size_t i = 0; i < bodyLines_.size(); ++i) {
    const int32_t top =
        bodyY_ + static_cast<int32_t>(i) * lineHeight_ + (lineHeight_ - textSize_) / 2;
    font_->draw(picture, whole, bodyX_, top, bodyLines_[i], textSize_, theme.text);
  }
  if (field_) drawField(picture, theme);
  if (kind_ == Kind::error) drawReport(picture, theme);
  // Buttons are drawn last, over the rest.
  for (size_t i = 0; i < buttons_.size(); ++i) drawButton(picture, theme, static_cast<int32_t>(i));
  return true;
}

void DialogView::drawField(PixelBuffer& picture, const DialogTheme& theme) {
  const bool focused = fieldFocused();
  const double corner = units(cornerUnits);
  fillRoundRect(picture, fieldRect_, corner, theme.fieldBackground);
  strokeRoundRect(picture, fieldRect_, corner, units(1),
                  focused ? theme.accent : theme.fieldBorder);
  if (focused) {
    // The focused box's lower edge is drawn thicker in the accent, as desktops do.
    const int32_t thick = units(2);
    fillRect(picture,
             {fieldRect_.left + units(cornerUnits), fieldRect_.bottom - thick + 1,
              fieldRect_.right - units(cornerUnits), fieldRect_.bottom},
             theme.accent);
  }
  const PixelRect inner = fieldInner();
  const std::u32string shown = fieldDisplay();
  const size_t compositionStart = field_->caret();
  const size_t compositionEnd = compositionStart + field_->composition().size();
  const size_t convertingStart = compositionStart + field_->compositionCursor();
  const size_t convertingEnd = convertingStart + field_->compositionSelection();
  // The selection is highlighted only while the box is focused and nothing is being composed.
  const bool selecting = focused && field_->hasSelection() && !field_->composing();
  const int32_t top = fieldTextTop();
  const int32_t underline = top + textSize_ + units(1);
  // Characters are drawn one at a time from the scrolled origin and clipped to the inner box, so
  // those scrolled partly out are cut at its edges.
  int32_t x = inner.left - fieldScroll_;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int32_t advance = font_->advance(shown[i], textSize_);
    const PixelRect cell = rectAt(x, top - units(2), advance, textSize_ + units(4));
    // The highlight and underlines are limited horizontally to the inner box too.
    const PixelRect clippedCell{std::max(cell.left, inner.left), cell.top,
                                std::min(cell.right, inner.right), cell.bottom};
    const bool selected = selecting && i >= field_->selectionStart() && i < field_->selectionEnd();
    if (selected) fillRect(picture, clippedCell, theme.selection);
    const std::u32string_view character = std::u32string_view(shown).substr(i, 1);
    font_->draw(picture, inner, x, top, character, textSize_,
                selected ? theme.selectionText : theme.text);
    // Composed text is underlined one unit thick, the clause being converted two units.
    if (i >= compositionStart && i < compositionEnd) {
      const bool converting = i >= convertingStart && i < convertingEnd;
      const int32_t thickness = converting ? units(2) : units(1);
      fillRect(picture, {clippedCell.left, underline, clippedCell.right, underline + thickness - 1},
               theme.text);
    }
    x += advance;
  }
  // The caret is clipped horizontally like the text.
  if (focused) {
    const PixelRect caret = caretRect();
    fillRect(picture,
             {std::max(caret.left, inner.left), caret.top, std::min(caret.right, inner.right),
              caret.bottom},
             theme.text);
  }
}

void DialogView::drawReport(PixelBuffer& picture, const DialogTheme& theme) {
  // A focused report gets a two-unit accent border instead of one unit.
  const bool focused = focus_ == focusReport;
  const double corner = units(cornerUnits);
  fillRoundRect(picture, reportRect_, corner, theme.fieldBackground);
  strokeRoundRect(picture, reportRect_, corner, focused ? units(2) : units(1),
                  focused ? theme.accent : theme.fieldBorder);
  const PixelRect inner{reportRect_.left + reportPadding_, reportRect_.top + reportPadding_,
                        reportRect_.right - reportPadding_, reportRect_.bottom - reportPadding_};
  const int32_t visible = reportVisibleLines();
  // At most a box's worth of lines from reportTop_, fewer at the end.
  for (int32_t i = 0; i < visible && reportTop_ + i < reportLineCount(); ++i) {
    const int32_t top = inner.top + i * lineHeight_ + (lineHeight_ - textSize_) / 2;
    font_->draw(picture, inner, inner.left, top, reportLines_[static_cast<size_t>(reportTop_ + i)],
                textSize_, theme.text);
  }
  if (reportScrolls_) {
    const PixelRect thumb = scrollThumb();
    // The thumb is fully rounded, radius half its width; the track itself is not drawn.
    fillRoundRect(picture, thumb, thumb.width() / 2.0, theme.scrollThumb);
  }
}

void DialogView::drawButton(PixelBuffer& picture, const DialogTheme& theme, int32_t index) {
  const Button& button = buttons_[static_cast<size_t>(index)];
  const PixelRect& rect = button.rect;
  // The button Return presses wears the accent: the focused one, or the
  // default while the focus is elsewhere.
  const bool returnPresses = index == (focus_ >= 0 ? focus_ : defaultButton_);
  const bool accented = button.enabled && returnPresses;
  const bool hot = button.enabled && index == hover_;
  // Pressed shows only while the mouse is over the button it went down on, so dragging off shows
  // it raised.
  const bool down = hot && index == pressed_;
  uint32_t face = theme.buttonFace;
  uint32_t label = theme.text;
  if (!button.enabled) {
    face = theme.disabledFace;
    label = theme.disabledText;
  } else if (accented) {
    // An accented button lightens on hover, but not while held.
    face = hot && !down ? theme.accentHover : theme.accent;
    label = theme.accentText;
  } else if (down) {
    face = theme.buttonPressed;
  } else if (hot) {
    face = theme.buttonHover;
  }
  const double corner = units(cornerUnits);
  // Other buttons are a border-coloured fill with the face one unit inside; the accented one is a
  // single fill.
  fillRoundRect(picture, rect, corner, accented ? face : theme.buttonBorder);
  if (!accented) fillRoundRect(picture, grown(rect, -units(1)), corner - units(1), face);
  if (index == focus_) {
    const int32_t gap = units(2);
    // The focus ring lies two gaps outside the button, one gap thick.
    strokeRoundRect(picture, grown(rect, 2 * gap), corner + 2 * gap, gap, theme.focusRing);
  }
  const int32_t labelWidth = font_->width(button.label, textSize_);
  const int32_t x = rect.left + (rect.width() - labelWidth) / 2;
  const int32_t top = rect.top + (rect.height() - textSize_) / 2;
  font_->draw(picture, rect, x, top, button.label, textSize_, label);
  // The mnemonic's character is underlined at 0.92 of the text size below its top: 15 pixels for
  // 16-pixel text.
  if (button.underline >= 0) {
    const std::u32string_view before =
        std::u32string_view(button.label).substr(0, static_cast<size_t>(button.underline));
    const int32_t left = x + font_->width(before, textSize_);
    const int32_t width =
        font_->advance(button.label[static_cast<size_t>(button.underline)], textSize_);
    const int32_t y = top + static_cast<int32_t>(std::lround(textSize_ * 0.92));
    fillRect(picture,
             rectAt(left, y, width, std::max(1, static_cast<int32_t>(std::lround(scale_)))), label);
  }
}

}  // namespace quillo::ui

// The dialogs' behaviour without a window: editing the text box, the keys and
// clicks that answer, the report's scrolling, and the desktop's dark setting.
#include "ui/dialog_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_font.h"
#include "ui/utf8_text.h"

namespace quillo::ui {
namespace {

using Kind = DialogEvent::Kind;

// key builds a named-key press with optional Shift, and control builds Ctrl plus a letter, used
// below for Ctrl+C, Ctrl+X and Ctrl+A.
DialogEvent key(DialogKey k, bool shift = false) { return DialogEvent::pressed(k, shift); }
DialogEvent control(char letter) { return DialogEvent::letterPressed(letter, true); }

// Valid text, including a four-byte character, round-trips. In the invalid input, each rejected
// byte becomes its own U+FFFD: the truncated E6 97 gives two, the overlong C0 AF two, and the
// surrogate ED A0 80 three.
TEST(DialogText, Utf8RoundTripsAndReplacesWhatDoesNotDecode) {
  EXPECT_EQ(decodeUtf8("aé日𠮷"), (std::u32string{U'a', U'é', U'日', U'𠮷'}));
  EXPECT_EQ(encodeUtf8(decodeUtf8("aé日𠮷")), "aé日𠮷");
  // A stray continuation, a truncated sequence, an overlong slash, a surrogate.
  EXPECT_EQ(
      decodeUtf8("\x80x\xE6\x97y\xC0\xAF\xED\xA0\x80"),
      (std::u32string{0xFFFD, U'x', 0xFFFD, 0xFFFD, U'y', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
}

// One editing scenario. A limit of 0 means no limit, as the 0 cases accept any length. The
// expected caret counts characters, not bytes: "abあい" ends with the caret at 4.
struct EditCase {
  const char* name;
  const char* initial;
  int32_t maxCharacters;
  std::vector<DialogEvent> events;
  const char* text;
  size_t caret;
};

TEST(DialogTextBox, EditsWholeCharactersWithinTheLimit) {
  // Worked limits. With abcd at a limit of 4 and cd selected, pasting 日本語 has room for 4 - 4 + 2 =
  // 2 characters, giving ab日本. With only d selected, x replaces it and y finds no room. In a
  // committed composition, only the characters that fit are kept: a limit of 2 after "a" keeps
  // just 仮.
  const EditCase cases[] = {
      {"typing replaces the initial text, which starts selected",
       "名前",
       0,
       {DialogEvent::typed("ab"), DialogEvent::typed("あい")},
       "abあい",
       4},
      {"backspace takes a double-byte character whole",
       "aあ",
       0,
       {key(DialogKey::end), key(DialogKey::backspace)},
       "a",
       1},
      {"delete takes the character after the caret",
       "漢字",
       0,
       {key(DialogKey::home), key(DialogKey::deleteForward)},
       "字",
       0},
      {"typing stops at the limit in characters, not bytes",
       "",
       3,
       {DialogEvent::typed("日本"), DialogEvent::typed("語です"), DialogEvent::typed("!")},
       "日本語",
       3},
      {"a paste past the limit is cut to fit",
       "ab",
       5,
       {key(DialogKey::end), DialogEvent::pasted("日本語のテキスト")},
       "ab日本語",
       5},
      {"a paste keeps its first line only",
       "",
       0,
       {DialogEvent::pasted("一行目\r\n二行目")},
       "一行目",
       3},
      {"shift and the arrows select, typing replaces the selection",
       "abcde",
       0,
       {key(DialogKey::home), key(DialogKey::right, true), key(DialogKey::right, true),
        DialogEvent::typed("漢")},
       "漢cde",
       1},
      {"a selection makes room under the limit",
       "abcd",
       4,
       {key(DialogKey::end), key(DialogKey::left, true), key(DialogKey::left, true),
        DialogEvent::pasted("日本語")},
       "ab日本",
       4},
      {"at the limit further typing is dropped",
       "abcd",
       4,
       {key(DialogKey::end), key(DialogKey::left, true), DialogEvent::typed("x"),
        DialogEvent::typed("y")},
       "abcx",
       4},
      {"shift+home selects back to the start",
       "abc",
       0,
       {key(DialogKey::end), key(DialogKey::left), key(DialogKey::home, true),
        key(DialogKey::backspace)},
       "c",
       0},
      {"the composition then its commit",
       "",
       0,
       {DialogEvent::typed("a"), DialogEvent::composing("か", 1), DialogEvent::composing("かな", 2),
        key(DialogKey::backspace), key(DialogKey::left), DialogEvent::composing("", 0),
        DialogEvent::typed("仮名")},
       "a仮名",
       3},
      {"a composition replaces the selection",
       "xyz",
       0,
       {DialogEvent::composing("あ", 1), DialogEvent::typed("亜")},
       "亜",
       1},
      {"a commit past the limit is cut",
       "a",
       2,
       {key(DialogKey::end), DialogEvent::composing("かな", 2), DialogEvent::typed("仮名")},
       "a仮",
       2},
      {"an initial text over the limit is cut to it", "abcdef", 3, {}, "abc", 3},
      {"cut takes the selection away", "abc", 0, {control('x')}, "", 0},
      {"tabs become spaces, control characters go",
       "",
       0,
       {DialogEvent::typed("a\tb\x01"), DialogEvent::pasted("c\x7f")},
       "a bc",
       4},
  };
  // Each case gets a fresh view with no Cancel button. None of these events answers the dialog, so
  // finished must stay false.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    DialogView view =
        DialogView::textInput({"caption", "prompt", c.initial, c.maxCharacters, false});
    for (const DialogEvent& event : c.events) view.handle(event);
    EXPECT_EQ(view.text(), c.text);
    ASSERT_NE(view.field(), nullptr);
    EXPECT_EQ(view.field()->caret(), c.caret);
    EXPECT_FALSE(view.finished());
  }
}

// While a composition is open, Enter, Escape and a paste neither answer the dialog nor change the
// composition. Once typed text commits it, Enter answers OK with the committed text.
TEST(DialogTextBox, WhileComposingTheKeysAreTheInputMethods) {
  DialogView view = DialogView::textInput({"c", "p", "", 0, true});
  view.handle(DialogEvent::composing("にほん", 3));
  view.handle(key(DialogKey::enter));
  view.handle(key(DialogKey::escape));
  view.handle(DialogEvent::pasted("x"));
  EXPECT_FALSE(view.finished());
  EXPECT_EQ(view.field()->composition(), U"にほん");
  view.handle(DialogEvent::typed("日本"));
  EXPECT_FALSE(view.field()->composing());
  view.handle(key(DialogKey::enter));
  ASSERT_TRUE(view.finished());
  EXPECT_EQ(view.answer(), DialogButton::ok);
  EXPECT_EQ(view.text(), "日本");
}

// Ctrl+C puts the selection into a slot that takeCopiedText empties. The initial text starts
// selected, so the first copy is all of it, and a second take finds nothing. Ctrl+A selects
// everything again, so typing replaces it.
TEST(DialogTextBox, CopyHandsOverTheSelection) {
  DialogView view = DialogView::textInput({"c", "p", "日本語", 0, false});
  view.handle(control('c'));
  EXPECT_EQ(view.takeCopiedText(), "日本語");
  EXPECT_EQ(view.takeCopiedText(), std::nullopt);
  view.handle(key(DialogKey::end));
  view.handle(control('c'));  // nothing selected: nothing copied
  EXPECT_EQ(view.takeCopiedText(), std::nullopt);
  view.handle(control('a'));
  view.handle(DialogEvent::typed("x"));
  EXPECT_EQ(view.text(), "x");
}

// The view is held by value, so the loop below takes each case by non-const reference and feeds
// events to that case's own view.
struct AnswerCase {
  const char* name;
  DialogView view;
  std::vector<DialogEvent> events;
  std::optional<DialogButton> answer;  // none: still open
};

// Expected rules. Enter presses the default or focused button, and a default index past the last
// button means the last one. Escape and the close box choose Cancel if there is one, else No, else
// OK. A permission dialog defaults to No, and Left moves focus to Yes. A text box cancels on
// Escape even without a Cancel button. A report ignores Escape, and X or Alt+X exits.
TEST(DialogKeys, AnswerByTheDefaultFocusEscapeAndCloseRules) {
  const auto box = [](MessageButtons buttons, uint8_t defaultButton) {
    return DialogView::message({"c", "t", buttons, defaultButton, MessageIcon::none});
  };
  const auto text = [](bool cancellable) {
    return DialogView::textInput({"c", "p", "x", 0, cancellable});
  };
  const auto report = [](bool hasEdit, bool editEnabled) {
    return DialogView::errorReport({"c", "report", hasEdit, editEnabled});
  };
  // Tab and Shift+Tab wrap around. Tab from the default Cancel of yesNoCancel lands on Yes, and
  // Shift+Tab from OK lands on Cancel. In a text box, Tab goes from the field to OK and then to
  // Cancel.
  std::vector<AnswerCase> cases = {
      {"Return: OK", box(MessageButtons::ok, 0), {key(DialogKey::enter)}, DialogButton::ok},
      {"Return: the default Cancel",
       box(MessageButtons::okCancel, 1),
       {key(DialogKey::enter)},
       DialogButton::cancel},
      {"a default past the buttons is the last",
       box(MessageButtons::yesNo, 2),
       {key(DialogKey::enter)},
       DialogButton::no},
      {"Escape: OK of an OK box",
       box(MessageButtons::ok, 0),
       {key(DialogKey::escape)},
       DialogButton::ok},
      {"Escape: Cancel",
       box(MessageButtons::okCancel, 0),
       {key(DialogKey::escape)},
       DialogButton::cancel},
      {"Escape: No without Cancel",
       box(MessageButtons::yesNo, 0),
       {key(DialogKey::escape)},
       DialogButton::no},
      {"Escape: Cancel with Yes and No",
       box(MessageButtons::yesNoCancel, 0),
       {key(DialogKey::escape)},
       DialogButton::cancel},
      {"the close box: as Escape",
       box(MessageButtons::yesNoCancel, 0),
       {DialogEvent::closed()},
       DialogButton::cancel},
      {"arrows move among the buttons",
       box(MessageButtons::yesNoCancel, 0),
       {key(DialogKey::right), key(DialogKey::right), key(DialogKey::left), key(DialogKey::enter)},
       DialogButton::no},
      {"Tab then Space",
       box(MessageButtons::yesNoCancel, 2),
       {key(DialogKey::tab), key(DialogKey::space)},
       DialogButton::yes},
      {"shift+Tab goes back",
       box(MessageButtons::okCancel, 0),
       {key(DialogKey::tab, true), key(DialogKey::enter)},
       DialogButton::cancel},
      {"permission: Return says No",
       DialogView::permission("c", "t"),
       {key(DialogKey::enter)},
       DialogButton::no},
      {"permission: Yes only on purpose",
       DialogView::permission("c", "t"),
       {key(DialogKey::left), key(DialogKey::enter)},
       DialogButton::yes},
      {"permission: the close box says No",
       DialogView::permission("c", "t"),
       {DialogEvent::closed()},
       DialogButton::no},
      {"text: Return is OK", text(true), {key(DialogKey::enter)}, DialogButton::ok},
      {"text: Space in the box types", text(true), {key(DialogKey::space)}, std::nullopt},
      {"text: Escape cancels", text(true), {key(DialogKey::escape)}, DialogButton::cancel},
      {"text: Escape cancels without a Cancel button",
       text(false),
       {key(DialogKey::escape)},
       DialogButton::cancel},
      {"text: Tab to Cancel",
       text(true),
       {key(DialogKey::tab), key(DialogKey::tab), key(DialogKey::enter)},
       DialogButton::cancel},
      {"text: a letter types, it presses nothing",
       text(true),
       {DialogEvent::letterPressed('o', false)},
       std::nullopt},
      {"report: Return on Exit", report(true, false), {key(DialogKey::enter)}, DialogButton::exit},
      {"report: Escape leaves nothing", report(true, true), {key(DialogKey::escape)}, std::nullopt},
      {"report: X exits",
       report(true, true),
       {DialogEvent::letterPressed('x', false)},
       DialogButton::exit},
      {"report: Alt+X exits",
       report(false, false),
       {DialogEvent::letterPressed('x', false, true)},
       DialogButton::exit},
      {"report: Tab skips a greyed Edit",
       report(true, false),
       {key(DialogKey::tab), key(DialogKey::tab), key(DialogKey::space)},
       DialogButton::exit},
      {"report: the close box exits",
       report(true, true),
       {DialogEvent::closed()},
       DialogButton::exit},
  };
  for (AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const DialogEvent& event : c.events) c.view.handle(event);
    // answer() is read only when the dialog has finished, so an open dialog is never asked for its
    // answer.
    EXPECT_EQ(c.view.finished(), c.answer.has_value());
    if (c.answer && c.view.finished()) {
      EXPECT_EQ(c.view.answer(), *c.answer);
    }
  }
}

// An enabled Edit starts focused. Enter and E each request editing, but takeEditRequest reports
// true once and then false, so requests are a flag, not a count, and the report stays open. Ctrl+C
// copies the whole report with nothing selected.
TEST(DialogKeys, EditIsReportedAndTheReportStays) {
  DialogView enabled = DialogView::errorReport({"c", "report", true, true});
  EXPECT_EQ(enabled.focusedButton(), DialogButton::edit);
  enabled.handle(key(DialogKey::enter));
  enabled.handle(DialogEvent::letterPressed('e', false));
  EXPECT_TRUE(enabled.takeEditRequest());
  EXPECT_FALSE(enabled.takeEditRequest());
  EXPECT_FALSE(enabled.finished());
  enabled.handle(control('c'));
  EXPECT_EQ(enabled.takeCopiedText(), "report");

  // With Edit greyed, focus starts on Exit and E does nothing.
  DialogView greyed = DialogView::errorReport({"c", "report", true, false});
  EXPECT_EQ(greyed.focusedButton(), DialogButton::exit);
  greyed.handle(DialogEvent::letterPressed('e', false));
  EXPECT_FALSE(greyed.takeEditRequest());
  EXPECT_FALSE(greyed.finished());
}

// Mouse tests need the font because the view must be laid out to give the button and field
// rectangles that the clicks aim at.
class DialogMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = ipaGothic();
    if (!font_) GTEST_SKIP() << "needs the IPA Gothic font";
  }
  // Integer midpoints of a rectangle, used as the click points.
  static int32_t middleX(const PixelRect& r) { return (r.left + r.right) / 2; }
  static int32_t middleY(const PixelRect& r) { return (r.top + r.bottom) / 2; }
  // A click is a press and a release at the same point.
  void click(DialogView& view, int32_t x, int32_t y) {
    view.handle(DialogEvent::mouse(Kind::mouseDown, x, y));
    view.handle(DialogEvent::mouse(Kind::mouseUp, x, y));
  }
  DialogFont* font_ = nullptr;
};

// A press on No that is released 20 pixels left of it answers nothing, while a full click answers
// No. This is checked at scale 1 and at scale 2, so hit-testing follows the laid-out rectangles.
TEST_F(DialogMouse, AClickOnAButtonAnswersAndAPressTakenAwayDoesNot) {
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    DialogView view =
        DialogView::message({"c", "t", MessageButtons::yesNoCancel, 0, MessageIcon::question});
    view.layout(*font_, scale);
    const PixelRect no = view.buttonRect(DialogButton::no);
    ASSERT_FALSE(no.empty());
    view.handle(DialogEvent::mouse(Kind::mouseDown, middleX(no), middleY(no)));
    view.handle(DialogEvent::mouse(Kind::mouseUp, no.left - 20, middleY(no)));
    EXPECT_FALSE(view.finished());
    click(view, middleX(no), middleY(no));
    ASSERT_TRUE(view.finished());
    EXPECT_EQ(view.answer(), DialogButton::no);
  }
}

// A click on a greyed Edit gives no request and no answer, and it leaves focus on Exit.
TEST_F(DialogMouse, AGreyedEditIgnoresClicks) {
  DialogView view = DialogView::errorReport({"c", "report", true, false});
  view.layout(*font_, 1);
  const PixelRect edit = view.buttonRect(DialogButton::edit);
  click(view, middleX(edit), middleY(edit));
  EXPECT_FALSE(view.takeEditRequest());
  EXPECT_FALSE(view.finished());
  EXPECT_EQ(view.focusedButton(), DialogButton::exit);
}

// Worked positions. A press at 2 × 16 + 3 = 35 pixels into the text is nearest boundary 2, so
// nothing is selected yet. A drag to 64 - 5 = 59 pixels is nearest boundary 4 (64) rather than 3
// (48), so うえ is selected and X replaces it.
TEST_F(DialogMouse, ClicksPlaceTheCaretAndDragsSelect) {
  DialogView view = DialogView::textInput({"c", "p", "あいうえお", 0, true});
  view.layout(*font_, 1);
  const PixelRect field = view.fieldRect();
  const int32_t size = 16;  // the text's pixels at scale 1, a cell per kana
  const int32_t left = field.left + 7;
  // Between い and う, then dragged to the end of え (nearest boundary).
  view.handle(DialogEvent::mouse(Kind::mouseDown, left + 2 * size + 3, middleY(field)));
  EXPECT_EQ(view.field()->caret(), 2u);
  EXPECT_FALSE(view.field()->hasSelection());
  view.handle(DialogEvent::mouse(Kind::mouseMove, left + 4 * size - 5, middleY(field)));
  view.handle(DialogEvent::mouse(Kind::mouseUp, left + 4 * size - 5, middleY(field)));
  EXPECT_EQ(view.field()->selectionStart(), 2u);
  EXPECT_EQ(view.field()->selectionEnd(), 4u);
  view.handle(DialogEvent::typed("X"));
  EXPECT_EQ(view.text(), "あいXお");
  // Shift+click extends from the anchor.
  view.handle(DialogEvent::mouse(Kind::mouseDown, field.left + 2, middleY(field), true));
  view.handle(DialogEvent::mouse(Kind::mouseUp, field.left + 2, middleY(field), true));
  EXPECT_EQ(view.field()->selectionStart(), 0u);
  EXPECT_EQ(view.field()->selectionEnd(), 3u);
}

// Forty lines. The wheel at -2 moves the top to 6, three lines per notch, and +5 stops at 0.
// Shift+Tab moves focus from Exit to the report. PageDown gives 13, one less than the 14 visible
// lines implied by End stopping at 40 - 14. Down at the end stays put.
TEST_F(DialogMouse, ALongReportScrollsByWheelKeysAndNoFurther) {
  std::string text;
  for (int line = 1; line <= 40; ++line) text += "行 " + std::to_string(line) + "\n";
  DialogView view = DialogView::errorReport({"c", text, false, false});
  view.layout(*font_, 1);
  ASSERT_EQ(view.reportLineCount(), 40);
  view.handle(DialogEvent::wheelTurned(-2));
  EXPECT_EQ(view.reportTop(), 6);
  view.handle(DialogEvent::wheelTurned(5));
  EXPECT_EQ(view.reportTop(), 0);
  view.handle(key(DialogKey::tab, true));  // from Exit back to the report
  view.handle(key(DialogKey::pageDown));
  EXPECT_EQ(view.reportTop(), 13);
  view.handle(key(DialogKey::end));
  EXPECT_EQ(view.reportTop(), 40 - 14);
  view.handle(key(DialogKey::down));
  EXPECT_EQ(view.reportTop(), 40 - 14);
  EXPECT_FALSE(view.finished()) << "keys on the report answer nothing";
}

// The gtkTheme value counts as dark through a :dark variant. The settings text counts as dark
// through prefer-dark set to 1 (false is light), a quoted theme name ending in -dark even with
// CRLF lines, or ColorScheme=BreezeDark. Dark elsewhere, as in Name=Dark side, does not count.
TEST(DialogTheme, TheDesktopsDarkSettingIsFound) {
  struct Case {
    const char* gtkTheme;
    const char* settings;
    bool dark;
  };
  const Case cases[] = {
      {"", "", false},
      {"Adwaita:dark", "", true},
      {"Adwaita", "", false},
      {"", "[Settings]\ngtk-application-prefer-dark-theme = 1\n", true},
      {"", "[Settings]\ngtk-application-prefer-dark-theme=false\n", false},
      {"", "[Settings]\r\ngtk-theme-name=\"Yaru-dark\"\r\n", true},
      {"", "[General]\nColorScheme=BreezeDark\n", true},
      {"", "[General]\nColorScheme=BreezeLight\nName=Dark side\n", false},
  };
  for (const Case& c : cases) {
    // On failure, the message shows both inputs so the failing case can be told apart.
    EXPECT_EQ(desktopPrefersDark(c.gtkTheme, c.settings), c.dark) << c.gtkTheme << c.settings;
  }
}

}  // namespace
}  // namespace quillo::ui

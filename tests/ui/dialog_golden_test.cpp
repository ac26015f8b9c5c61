// The dialogs as drawn: every button set and icon, the text box with a
// selection and with a composition, the error report with Edit greyed and
// usable, dark and at high density, compared with golden pictures
// (tests/golden/README.md). Drawn with the installed IPA Gothic.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/golden.h"
#include "test_font.h"
#include "ui/dialog_view.h"

namespace quillo::ui {
namespace {

// Lays out each dialog with the installed IPA Gothic, renders it in the light or dark theme, and
// compares the pixels with a named golden picture. Each test builds a DialogView, may feed it
// events, and then calls matches.
class DialogPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null ipaGothic() skips the test, so a machine without the font reports a skip rather than
    // a picture mismatch.
    if (!ipaGothic()) GTEST_SKIP() << "needs the IPA Gothic font";
  }

  ::testing::AssertionResult matches(const char* golden, DialogView& view, double scale = 1,
                                     bool dark = false) {
    // Layout always runs before render, at the given scale (1 is base density, 2 twice). A view
    // the test already laid out, as the report below is, gets laid out again here at the same
    // scale.
    view.layout(*ipaGothic(), scale);
    PixelBuffer picture;
    // A false render result fails with "not drawn" instead of comparing an empty buffer.
    if (!view.render(picture, dark ? darkDialogTheme() : lightDialogTheme())) {
      return ::testing::AssertionFailure() << "not drawn";
    }
    // The bytes are read as 32-bit pixels, and the stride passed is the width, so rows are taken
    // as tightly packed.
    return test::matchesGolden(golden, reinterpret_cast<const uint32_t*>(picture.bytes.data()),
                               picture.width, picture.height, picture.width);
  }
};

TEST_F(DialogPictures, MessageBoxesWithEachButtonSetAndIcon) {
  struct Case {
    const char* golden;
    MessageBoxRequest request;
  };
  // The fourth field is the default button's index, as the answer tests show: okCancel with 1
  // makes Cancel the default. The warning text is long enough to wrap, and the no-icon text has an
  // empty line between its two lines.
  const Case cases[] = {
      {"dialog_ok_information",
       {"保存", "セーブしました。", MessageButtons::ok, 0, MessageIcon::information}},
      {"dialog_okcancel_question",
       {"確認", "ゲームを終了しますか？", MessageButtons::okCancel, 1, MessageIcon::question}},
      {"dialog_yesno_warning",
       {"警告",
        "セーブデータ「save01.dat」は壊れています。新しいデータで上書きしますか？"
        "この操作は取り消せません。",
        MessageButtons::yesNo, 1, MessageIcon::warning}},
      {"dialog_yesnocancel_error",
       {"エラー", "ファイルが見つかりません: data/bg/room.png\n続けますか？",
        MessageButtons::yesNoCancel, 0, MessageIcon::error}},
      {"dialog_ok_no_icon",
       {"お知らせ", "アイコンのない知らせ。\n\n二行目の前に空の行。", MessageButtons::ok, 0,
        MessageIcon::none}},
  };
  for (const Case& c : cases) {
    DialogView view = DialogView::message(c.request);
    EXPECT_TRUE(matches(c.golden, view));
  }
}

TEST_F(DialogPictures, DarkAtTwiceTheDensity) {
  DialogView view = DialogView::message({"確認", "外部のプログラムを起動しますか？",
                                         MessageButtons::yesNo, 1, MessageIcon::question});
  EXPECT_TRUE(matches("dialog_dark_2x", view, 2, true));
}

TEST_F(DialogPictures, TheTextBoxWithASelectionAndWithAComposition) {
  DialogView selected = DialogView::textInput(
      {"名前の入力", "主人公の名前を入力してください（8文字まで）", "山田", 8, true});
  // The initial 山田 starts selected, so End first moves the caret after it. Typing gives 山田太郎, and
  // Shift+Left selects 郎.
  selected.handle(DialogEvent::pressed(DialogKey::end));
  selected.handle(DialogEvent::typed("太郎"));
  selected.handle(DialogEvent::pressed(DialogKey::left, true));
  EXPECT_TRUE(matches("dialog_text_selection", selected));

  DialogView composing = DialogView::textInput({"コメント", "コメント:", "", 0, true});
  composing.handle(DialogEvent::typed("Quillo"));
  // The second composing event replaces the first composition's text, while the committed Quillo
  // stays before it.
  composing.handle(DialogEvent::composing("にほんごの", 5));
  composing.handle(DialogEvent::composing("日本語の", 0, 3));
  EXPECT_TRUE(matches("dialog_text_composition", composing));

  // At 1.5 times in the dark, with the text scrolled to keep the caret in view.
  DialogView scrolled = DialogView::textInput({"入力", "", "", 0, false});
  // The text is far wider than the field at scale 1.5, so the picture shows it scrolled sideways
  // to keep the caret visible.
  scrolled.handle(DialogEvent::typed(
      "とても長い文章を入力すると、入力欄は横に送られて、カーソルがいつも見えるようになります"));
  EXPECT_TRUE(matches("dialog_text_scrolled_dark", scrolled, 1.5, true));
}

TEST_F(DialogPictures, TheErrorReportWithEditGreyedAndUsable) {
  // The last two fields are whether Edit exists and whether it is enabled: here Edit is present
  // but greyed.
  DialogView greyed = DialogView::errorReport(
      {"スクリプトエラー", "エラー 100123: 変数 score は宣言されていません。\nmain.qs 12 行目",
       true, false});
  EXPECT_TRUE(matches("dialog_error_edit_greyed", greyed));

  std::string report = "実行時エラーが発生しました。\n";
  // Twenty-four frames plus the header make the report taller than its box, so the wheel has
  // something to scroll.
  for (int frame = 1; frame <= 24; ++frame) {
    report += "  呼び出し " + std::to_string(frame) + ": scene" + std::to_string(frame) +
              ".qs 行 " + std::to_string(frame * 7) + "\n";
  }
  DialogView usable = DialogView::errorReport({"スクリプトエラー", report, true, true});
  usable.layout(*ipaGothic(), 1);  // the wheel scrolls what is laid out
  // A negative turn scrolls down; the report scrolling test shows -2 moving the top line from 0 to
  // 6.
  usable.handle(DialogEvent::wheelTurned(-2));
  EXPECT_TRUE(matches("dialog_error_edit_enabled", usable));
}

}  // namespace
}  // namespace quillo::ui

// The message box, text-input and system commands, written as games and
// answered by the headless timeline: the dialogs the platform was asked for
// and the variables left behind show what the commands did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sjis.h"
#include "platform/dialogs.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;

void loadTimeline(ScriptRun& run, const std::string& timeline) {
  std::string error;
  ASSERT_TRUE(run.platform.loadTimelineText(timeline, error)) << error;
}

// Builds `times` back-to-back copies of `text`; a count of zero or less gives an empty string.
std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// ---- Message boxes ----

TEST(MessageBoxCommand, ArgumentsChooseTheButtonsTheDefaultAndTheIcon) {
  using B = MessageButtons;
  using I = MessageIcon;
  // defaultButton counts from 1, while the box stores an index from 0, so 3 becomes 2 and 2
  // becomes 1. Given with both okCancel and yesNoCancel, the box is Yes/No/Cancel. Icon 1 maps to
  // information, 2 to question and 4 to error.
  const struct {
    const char* arguments;
    MessageButtons buttons;
    uint8_t defaultButton;
    MessageIcon icon;
  } cases[] = {
      {"", B::ok, 0, I::none},
      {", resultText=s, resultNumber=n", B::ok, 0, I::none},
      {", okCancel=1", B::okCancel, 0, I::none},
      {", yesNoCancel=1", B::yesNoCancel, 0, I::none},
      {", okCancel=1, yesNoCancel=1", B::yesNoCancel, 0, I::none},
      {", yesNoCancel=1, defaultButton=3, icon=4", B::yesNoCancel, 2, I::error},
      // Any argument after yesNoCancel makes a Yes/No box, over okCancel too.
      {", icon=2", B::yesNo, 0, I::question},
      {", okCancel=1, defaultButton=2", B::yesNo, 1, I::none},
      {", okCancel=1, icon=1", B::yesNo, 0, I::information},
      {", noEffect=1", B::yesNo, 0, I::none},
      {", workText2=\"w\"", B::yesNo, 0, I::none},
      {", defaultButton=3", B::yesNo, 0, I::none},  // no third button: the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScriptRun run;
    // Every case shows one box with the same caption and text, so only the buttons, the default
    // and the icon vary.
    ASSERT_RUNS(run, std::string("var string s\nvar int n\n*SYSTEM_START\n"
                                 "messageBox caption=\"確認\", text=\"保存しますか？\"") +
                         c.arguments + "\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    ASSERT_EQ(run.platform.messageBoxes.size(), 1u);
    const auto& box = run.platform.messageBoxes[0];
    EXPECT_EQ(box.caption, "確認");
    EXPECT_EQ(box.text, "保存しますか？");
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.defaultButton, c.defaultButton);
    EXPECT_EQ(box.icon, c.icon);
  }
}

TEST(MessageBoxCommand, AnswersBecomeNumbersInIntegerAndFloatVariables) {
  // Answers count from 1 in button order: ok or yes is 1, no or the two-button cancel is 2, and
  // the three-button cancel is 3. Without an answer, the default button's number is stored.
  const struct {
    const char* arguments;
    const char* answer;  // "" for none: the default button answers
    int64_t stored;
  } cases[] = {
      {"", "", 1},
      {", okCancel=1", "ok", 1},
      {", okCancel=1", "cancel", 2},
      {", icon=2", "yes", 1},
      {", icon=2", "no", 2},
      {", defaultButton=2", "", 2},
      {", yesNoCancel=1", "no", 2},
      {", yesNoCancel=1", "cancel", 3},
      {", yesNoCancel=1, defaultButton=3", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + " answered " + c.answer);
    ScriptRun run;
    // Each run opens two boxes, so the answer line is given twice, once for each box.
    const std::string answer = *c.answer ? std::string("0 answer ") + c.answer + "\n" : "";
    loadTimeline(run, answer + answer);
    ASSERT_RUNS(run, std::string("var int n = -1\nvar float f = -1\n*SYSTEM_START\n") +
                         "messageBox text=\"?\", resultNumber=n" + c.arguments + "\n" +
                         "messageBox text=\"?\", resultNumber=f" + c.arguments + "\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.integer("n"), c.stored);
    EXPECT_EQ(run.floating("f"), static_cast<double>(c.stored));
  }
}

TEST(MessageBoxCommand, AStringNumberVariableIsReported) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string s = "old"
*SYSTEM_START
messageBox text="?", resultNumber=s
quit
)");
  // A string cannot take the answer number, so 101140 is reported and `s` is left unchanged.
  EXPECT_EQ(run.errors(), std::vector<int>{101140});
  EXPECT_EQ(run.text("s"), "old");
}

// ---- Text input ----

TEST(TextInputCommand, StoresTheTypedTextAsShiftJisWithinItsLimits) {
  // maximumLength counts characters, whatever their width, while the stored text is capped at 4096
  // Shift-JIS bytes. "a" plus 2048 "あ" would be 4097 bytes. The 2048th "あ" would take bytes 4096
  // and 4097, so it is dropped whole, leaving 4095 bytes.
  const struct {
    const char* what;
    std::string arguments;
    std::string timeline;
    std::string stored;  // Shift-JIS
  } cases[] = {
      {"typed text", "", "0 answer text 山田　太郎\n", sjisFromUtf8("山田　太郎")},
      {"no answer: OK with the initial text", ", defaultInput=\"名無し\"", "",
       sjisFromUtf8("名無し")},
      {"ok keeps the initial text", ", defaultInput=\"名無し\"", "0 answer ok\n",
       sjisFromUtf8("名無し")},
      {"a double-byte character counts as one", ", maximumLength=3", "0 answer text あいうえお\n",
       sjisFromUtf8("あいう")},
      {"so does a half-width one", ", maximumLength=3", "0 answer text ｱｲｳｴ\n",
       sjisFromUtf8("ｱｲｳ")},
      {"no Shift-JIS form", "", "0 answer text 😀x\n", "?x"},
      {"4096 bytes at most", "", "0 answer text " + repeated("a", 5000) + "\n",
       repeated("a", 4096)},
      {"never half a character", "", "0 answer text a" + repeated("あ", 2048) + "\n",
       "a" + repeated(sjisFromUtf8("あ"), 2047)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run;
    // Doubled because two text dialogs open in each run.
    loadTimeline(run, c.timeline + c.timeline);
    ASSERT_RUNS(run, R"(
var string typed
var int n
var float f
*SYSTEM_START
messageBox caption="名前", text="名前を入力してください", textInput=1, resultText=typed, resultNumber=n)" +
                         c.arguments + R"(
messageBox textInput=1, resultNumber=f)" +
                         c.arguments + "\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.text("typed"), c.stored);
    // Both boxes are confirmed with OK, so the number result is 1, as an int and as a float.
    EXPECT_EQ(run.integer("n"), 1);
    EXPECT_EQ(run.floating("f"), 1.0);
    ASSERT_EQ(run.platform.texts.size(), 2u);
    const TextRequest& request = run.platform.texts[0].request;
    EXPECT_EQ(request.caption, "名前");
    EXPECT_EQ(request.prompt, "名前を入力してください");
    EXPECT_FALSE(request.cancellable);
    // Text input goes to the text dialog alone and opens no message box.
    EXPECT_TRUE(run.platform.messageBoxes.empty());
  }
}

TEST(DialogCommands, ReturnMinusOneWhenThePlatformMakesNoDialog) {
  const char* commands[] = {
      "messageBox text=\"?\", resultNumber=n",
      "messageBox textInput=1, resultText=s, resultNumber=n",
      "systemCall function=10201, result=n",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ScriptRun run;
    // With dialogs refused, each command fails: its variables keep 7 and "old", and the script
    // resumes one frame later.
    run.platform.refuseDialogs();
    ASSERT_RUNS(run, std::string("var int n = 7\nvar string s = \"old\"\nvar int before\n"
                                 "var int after\n*SYSTEM_START\nbefore = $frameCounter\n") +
                         command + "\nafter = $frameCounter\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.integer("n"), 7);
    EXPECT_EQ(run.text("s"), "old");
    // The command failed, so the script went on only at the next frame.
    EXPECT_EQ(run.integer("after"), run.integer("before") + 1);
  }
}

TEST(DialogCommands, ShowTheCursorHiddenByTheGame) {
  // The cursor is hidden from frame 2 on; the dialog in frame 2 shows it again.
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "with a dialog" : "without");
    ScriptRun run;
    std::vector<bool> visibleAtFrameStart;
    run.platform.onFrame = [&](uint64_t) {
      visibleAtFrameStart.push_back(run.platform.cursorVisible());
    };
    ASSERT_RUNS(run,
                std::string("*SYSTEM_START\ninput cursorMode=0\nwait frames=1\n") +
                    (dialog ? "messageBox text=\"?\"\n" : "") + "wait frames=1\nquit\n",
                "", 5);
    // At least three frame starts must be recorded before the third is read.
    ASSERT_GE(visibleAtFrameStart.size(), 3u);
    EXPECT_EQ(visibleAtFrameStart[2], dialog);
  }
}

// ---- System command ----

TEST(SystemCallCommand, ReportsTheCommandSetLevelAndIgnoresOtherFunctions) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int level
var float levelFloat
var int untouched[3] = 9
*SYSTEM_START
systemCall function=1, result=level
systemCall function=1, result=levelFloat
systemCall function=1001, result=untouched[0], value1=untouched[1], value2=untouched[2]
systemCall function=1002, result=untouched[0], value1=untouched[1], value2=untouched[2]
systemCall function=4711, result=untouched[0]
systemCall result=untouched[0]
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Function 1 stores 502 in both number kinds. 1001, 1002, 4711 and a missing function leave
  // every variable at 9 and open no text dialog.
  EXPECT_EQ(run.integer("level"), 502);
  EXPECT_EQ(run.floating("levelFloat"), 502.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run.integer("untouched", i), 9);
  EXPECT_TRUE(run.platform.texts.empty());
}

TEST(SystemCallCommand, TheCommentDialogEditsTheCommentTheGameReadsBack) {
  const struct {
    const char* what;
    std::string timeline;
    int64_t okStored;
    std::string comment;  // UTF-8, as read back
  } cases[] = {
      {"ok keeps the typed text", "0 answer text 新しいコメント\n", 1, "新しいコメント"},
      {"cancel keeps the comment given", "0 answer cancel\n", 0, "前のコメント"},
      {"at most 256 characters", "0 answer text " + repeated("字", 300) + "\n", 1,
       repeated("字", 256)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run;
    // The timeline answers only the first dialog, so the second opens unanswered.
    loadTimeline(run, c.timeline);
    ASSERT_RUNS(run, R"(
var int ok = -1
var int again = -1
var string comment
*SYSTEM_START
systemCall function=10201, result=ok, comment="前のコメント"
systemCall function=10201, result=again
systemCall function=10205, result=comment
quit
)");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    // This dialog stores 1 for OK and 0 for cancel. 10205 reads the comment back as Shift-JIS,
    // which is converted before comparing; 300 typed characters are cut to 256.
    EXPECT_EQ(run.integer("ok"), c.okStored);
    EXPECT_EQ(run.integer("again"), 1);  // unanswered: OK with the comment it opened with
    EXPECT_EQ(sjisToUtf8(run.text("comment")), c.comment);
    ASSERT_EQ(run.platform.texts.size(), 2u);
    const TextRequest& first = run.platform.texts[0].request;
    EXPECT_EQ(first.caption, "コメント編集");
    EXPECT_EQ(first.initialText, "前のコメント");
    EXPECT_EQ(first.maxCharacters, 256);
    EXPECT_TRUE(first.cancellable);
    // Without a comment argument the dialog opens with the current comment.
    EXPECT_EQ(run.platform.texts[1].request.initialText, c.comment);
  }
}

TEST(SystemCallCommand, ResultVariablesOfAnotherKindAreReported) {
  const char* commands[] = {
      "systemCall function=1, result=s",
      "systemCall function=10205, result=n",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    ScriptRun run;
    ASSERT_RUNS(run,
                std::string("var string s\nvar int n\n*SYSTEM_START\n") + command + "\nquit\n");
    // Function 1 needs a number variable and 10205 a string, so swapping them is reported as
    // 101140.
    EXPECT_EQ(run.errors(), std::vector<int>{101140});
  }
}

}  // namespace
}  // namespace quillo

// The message text display as games use it: story text queued by the script
// and drawn into the message layer a character at a time, with delays, click
// waits, keys that advance or fast-forward, Japanese line breaking, newlines
// and page clears. The default font has a fixed pitch: with the default
// charSize 20 a double-byte character advances the pen by 20 pixels and a
// single-byte one by 10; lines are charHeight 20 apart.
#include "graphics/message_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "graphics/layer.h"
#include "objects/object_tree.h"
#include "support/bitmap_file.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;

constexpr uint32_t opaqueWhite = 0xFFFFFFFF;

// The script with a message layer "msg" of width × height opaque white pixels
// set up before `body`; `declarations` come before the start label.
std::string messageGame(ScriptRun& run, int32_t width, int32_t height,
                        const std::string& declarations, const std::string& body) {
  test::writeBitmap(run.game.path() / "msg.bmp", width, height,
                    std::vector<uint32_t>(static_cast<size_t>(width * height), opaqueWhite));
  return declarations +
         "\n*SYSTEM_START\n"
         "layer name=\"msg\", order=1, file=\"msg.bmp\"\n"
         "messageSettings layer=\"msg\"\n" +
         body;
}

void loadTimeline(ScriptRun& run, const std::string& timeline) {
  std::string error;
  ASSERT_TRUE(run.platform.loadTimelineText(timeline, error)) << error;
}

// The message state as each frame starts: the clock the frame's pass runs at,
// and the pen and click wait the previous frame left.
struct FrameSample {
  uint32_t time = 0;
  int32_t penX = 0;
  int32_t penY = 0;
  uint8_t waitingForClick = 0;
};

std::vector<FrameSample>& recordFrames(ScriptRun& run, std::vector<FrameSample>& frames) {
  run.platform.onFrame = [&run, &frames](uint64_t) {
    const TextState& state = run.engine.message;
    frames.push_back({run.platform.millis(), state.penX, state.penY, state.waitingForClick});
  };
  return frames;
}

Layer* messageLayer(ScriptRun& run) {
  ObjectNode* node = findNode(run.engine, run.engine.objects.layers, "W0/msg", findPlain);
  return node ? node->layer : nullptr;
}

TEST(MessageText, StoryLinesMoveThePenByEachCharacterAndLine) {
  const struct {
    const char* story;
    int64_t penX, penY;
  } cases[] = {
      {"> あaい\n", 50, 0},
      {"> あい\n> う\n", 20, 20},  // the second line of a block starts a new line
      {"> {12}あ\n", 40, 0},       // a value is shown as its text
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run,
                messageGame(run, 200, 100, "var int x\nvar int y",
                            std::string(c.story) + "messageInformation result=x, penX=1\n"
                                                   "messageInformation result=y, penY=1\nquit\n"),
                "", 10);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.story;
    EXPECT_EQ(run.integer("x"), c.penX) << c.story;
    EXPECT_EQ(run.integer("y"), c.penY) << c.story;
  }
}

TEST(MessageText, CharactersWaitTheirDelayFromTheOneBefore) {
  // The first block (which leaves the pen at 20) empties the queue, so that
  // the second takes the time of its first character as the reference.
  // Double-byte characters wait the whole delay, single-byte ones half of it,
  // each counted from the time the one before was due; the block's first
  // character is drawn at once.
  ScriptRun run;
  std::vector<FrameSample> frames;
  recordFrames(run, frames);
  ASSERT_RUNS(run,
              messageGame(run, 400, 100, "",
                          "> あ\nmessageSettings charDelay=40\n"
                          "> ああa\nwait frames=2\nquit\n"),
              "", 30);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Frame i's pass runs at frames[i].time; frames[i + 1] holds the pen after it.
  size_t first = 0;
  while (first + 1 < frames.size() && frames[first + 1].penX < 40) ++first;
  ASSERT_LT(first + 1, frames.size());
  ASSERT_EQ(frames[first + 1].penX, 40);
  const uint32_t start = frames[first].time;
  for (size_t i = first; i + 1 < frames.size(); ++i) {
    const uint32_t elapsed = frames[i].time - start;
    const int32_t expected = 40 + (elapsed >= 40 ? 20 : 0) + (elapsed >= 60 ? 10 : 0);
    EXPECT_EQ(frames[i + 1].penX, expected) << "at " << elapsed << " ms";
  }
  EXPECT_EQ(frames.back().penX, 70);
}

TEST(MessageText, TheRunsFirstBlockTypesToo) {
  // The first block of a run has no cleared queue before it; it must still
  // time its characters from its first one, not from the clock's zero.
  ScriptRun run;
  std::vector<FrameSample> frames;
  recordFrames(run, frames);
  ASSERT_RUNS(
      run,
      messageGame(run, 400, 100, "",
                  "messageSettings charDelay=100\nwait frames=30\n> ああ\nwait frames=2\nquit\n"),
      "", 45);
  std::vector<int32_t> pens;
  for (const FrameSample& frame : frames) {
    if (pens.empty() || pens.back() != frame.penX) pens.push_back(frame.penX);
  }
  EXPECT_EQ(pens, (std::vector<int32_t>{0, 20, 40}));
}

TEST(MessageText, AClickWaitHoldsTheScriptUntilAnAdvanceKey) {
  const struct {
    const char* input;  // at frame 20; empty: none
    int64_t releasedAt;
  } cases[] = {
      {"keydown 13", 21},      // Enter
      {"mousedown left", 21},  // the left mouse button
      {"keydown 32", -1},      // not an advance key
      {"", -1},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    if (*c.input) loadTimeline(run, std::string("20 ") + c.input + "\n");
    std::vector<FrameSample> frames;
    recordFrames(run, frames);
    ASSERT_RUNS(run,
                messageGame(run, 200, 100, "var int released = -1",
                            "messageSettings messageMode=1, autoClickWait=1\n"
                            "> あい\nreleased = $frameCounter\nquit\n"),
                "", 40);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.input;
    EXPECT_EQ(run.integer("released"), c.releasedAt) << c.input;
    // The block is shown at once and then waits at its click wait.
    ASSERT_GE(frames.size(), 20u);
    EXPECT_EQ(frames[5].penX, 40) << c.input;
    EXPECT_EQ(frames[19].waitingForClick, 1) << c.input;
  }
}

TEST(MessageText, HoldingCtrlShowsEachPieceAtOnceButStopsAtEveryClickWait) {
  // A long delay that only fast-forwarding gets past; the click wait in the
  // middle of the block costs one frame.
  ScriptRun run;
  loadTimeline(run, "0 keydown 17\n");
  std::vector<FrameSample> frames;
  recordFrames(run, frames);
  ASSERT_RUNS(run,
              messageGame(run, 400, 100, "var int released = -1",
                          "messageSettings messageMode=1, charDelay=1000\n"
                          "text text=\"あいう\"\nmessageSettings clickWait=1\n"
                          "text text=\"えお\"\nendMessage\n"
                          "released = $frameCounter\nquit\n"),
              "", 20);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Frame 1 queues up to the click wait, which ends its pass; frame 2 ends
  // the block; frame 3 shows up to the click wait, frame 4 the rest.
  // (frames[i] holds the pen after frame i.)
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[2].penX, 0);
  EXPECT_EQ(frames[3].penX, 60);
  EXPECT_EQ(run.engine.message.penX, 100);
  EXPECT_EQ(run.integer("released"), 4);
}

TEST(MessageText, ABlockIsEmptiedOnceShownEvenWithAKeyHeld) {
  // Skipping through the story must not keep the old blocks queued: each is
  // emptied once shown, so that a long skip never fills the queue.
  const struct {
    int mode;
    const char* timeline;
  } cases[] = {{0, "0 keydown 17\n"}, {1, "0 keydown 17\n"}, {1, ""}};
  for (const auto& c : cases) {
    ScriptRun run;
    if (*c.timeline) loadTimeline(run, c.timeline);
    ASSERT_RUNS(run,
                messageGame(run, 200, 100, "var string queued = \"-\"",
                            "messageSettings messageMode=" + std::to_string(c.mode) +
                                "\n> あ\nqueued = $messageText\n"
                                "loop 100\n  > " +
                                std::string(90, 'x') +
                                "\n  messageSettings clearPage=1\nend\n"
                                "quit\n"),
                "", 400);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.mode << c.timeline;
    EXPECT_EQ(run.text("queued"), "") << c.mode << c.timeline;
  }
}

TEST(MessageText, AnAdvanceKeyShowsThePieceAtOnceAndTheNextOneWaitsAgain) {
  // Enter at frame 5 fast-forwards up to the click wait; Enter at frame 10
  // leaves it, and the character after it waits its whole delay from then.
  ScriptRun run;
  loadTimeline(run, "5 keydown 13\n6 keyup 13\n10 keydown 13\n11 keyup 13\n");
  std::vector<FrameSample> frames;
  recordFrames(run, frames);
  ASSERT_RUNS(run,
              messageGame(run, 400, 100, "",
                          "messageSettings messageMode=1, charDelay=1000\n"
                          "text text=\"あいう\"\nmessageSettings clickWait=1\n"
                          "text text=\"えお\"\nendMessage\nquit\n"),
              "", 100);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  ASSERT_GE(frames.size(), 90u);
  EXPECT_EQ(frames[4].penX, 20);  // only the first character so far
  EXPECT_EQ(frames[5].penX, 20);  // the key acts from the next frame on
  EXPECT_EQ(frames[6].penX, 60);
  EXPECT_EQ(frames[6].waitingForClick, 1);
  // frames[i] holds the pen after frame i and the time of frame i + 1's pass.
  const uint32_t leftClickWait = frames[10].time;  // frame 11 shows what follows it
  for (size_t i = 10; i + 1 < frames.size(); ++i) {
    const int32_t expected = frames[i].time - leftClickWait >= 1000 ? 80 : 60;
    EXPECT_EQ(frames[i + 1].penX, expected) << "after frame " << i + 1;
  }
}

TEST(MessageText, EachCharacterKeepsTheStyleItWasQueuedWith) {
  // The style changes to 40 × 40 between two texts (as the text style
  // command would change it). The character after a "！？" pair is shown
  // with its own style: a 40-pixel cell that no longer fits the line.
  const struct {
    const char* before;
    const char* after;
    int32_t width;
    int32_t penX, penY;
  } cases[] = {
      {"あ", "あ", 200, 60, 0},
      {"ああ！？", "い", 102, 40, 40},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    run.platform.onFrame = [&run](uint64_t frame) {
      if (frame != 2) return;
      run.engine.message.style.charSize = 40;
      run.engine.message.style.charHeight = 40;
    };
    ASSERT_RUNS(
        run,
        messageGame(run, c.width, 100, "",
                    std::string("text text=\"") + c.before + "\"\nwait frames=1\ntext text=\"" +
                        c.after + "\"\nendMessage\nquit\n"),
        "", 10);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.before;
    EXPECT_EQ(run.engine.message.penX, c.penX) << c.before;
    EXPECT_EQ(run.engine.message.penY, c.penY) << c.before;
  }
}

TEST(MessageText, LinesBreakByTheJapaneseRules) {
  // The pen keeps 2 pixels from the right edge: after "ああ" (pen at 40) a
  // layer 82 wide leaves room for exactly one character, 102 for three.
  const struct {
    int32_t width;
    const char* text;
    int64_t penX, penY;
  } cases[] = {
      {82, "ああ、、", 20, 20},  // no room left at all: even a "、" moves down
      {82, "ああ、", 60, 0},     // room for one: a "、" hangs at the end of the line
      {82, "ああっ", 60, 0},     // so does a small kana
      {82, "ああい", 20, 20},    // any other character moves down
      {82, "ああa", 10, 20},     // and so does a single-byte one
      {102, "ああい", 60, 0},    // room for three: no break
      {102, "ああ「", 20, 20},   // but an opening bracket starts the next line
      {102, "ああ！？", 80, 0},  // "！？" stays together on this line
      {102, "ああ！い", 20, 20},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run,
                messageGame(run, c.width, 100, "var int x\nvar int y",
                            std::string("> ") + c.text +
                                "\nmessageInformation result=x, penX=1\n"
                                "messageInformation result=y, penY=1\nquit\n"),
                "", 10);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.text;
    EXPECT_EQ(run.integer("x"), c.penX) << c.text;
    EXPECT_EQ(run.integer("y"), c.penY) << c.text;
  }
}

TEST(MessageText, TextBelowTheLastLineIsDroppedAndTheBlockStillEnds) {
  // Two characters fit a line (the second wraps) and the layer is 45 high.
  // A character is dropped when the line it goes on, measured with the next
  // entry's height, would reach the bottom: "う" followed by "え" is, but a
  // last "う" is measured with the block end, which has no height, and is
  // kept (the layer refuses to draw it, but the pen moves). A page clear
  // afterwards starts the next block at the top again.
  const struct {
    const char* text;
    int64_t penX, penY;
  } cases[] = {
      {"あいうえ", 0, 40},
      {"あいう", 20, 40},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run,
                messageGame(run, 62, 45, "var int got[4]",
                            std::string("> ") + c.text +
                                "\nmessageInformation result=got[0], penX=1\n"
                                "messageInformation result=got[1], penY=1\n"
                                "messageSettings clearPage=1\n> か\n"
                                "messageInformation result=got[2], penX=1\n"
                                "messageInformation result=got[3], penY=1\nquit\n"),
                "", 10);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.text;
    EXPECT_EQ(run.integer("got", 0), c.penX) << c.text;
    EXPECT_EQ(run.integer("got", 1), c.penY) << c.text;
    EXPECT_EQ(run.integer("got", 2), 20) << c.text;
    EXPECT_EQ(run.integer("got", 3), 0) << c.text;
  }
}

TEST(MessageText, APageClearEmptiesTheWholeLayer) {
  ScriptRun run;
  ASSERT_RUNS(run,
              messageGame(run, 60, 40, "",
                          "> あい\nmessageSettings clearPage=1\nendMessage\nwait frames=1\nquit\n"),
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* layer = messageLayer(run);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->pixels.width, 60);
  ASSERT_EQ(layer->pixels.height, 40);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 60; ++x) ASSERT_EQ(layer->pixels.pixel(x, y), 0u) << x << "," << y;
  }
}

TEST(MessageText, TextWithoutAMessageLayerIsPassedOver) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int x = -1
*SYSTEM_START
> あいう
messageInformation result=x, penX=1
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("x"), 0);
}

TEST(MessageQueue, TheQueueLimitsAreReported) {
  // 8000 bytes are queued first; a story text may bring the total to 8190
  // bytes, a value text to 8189, and a value text is at most 1024 bytes.
  const std::string fourThousand(4000, 'a');
  const std::string prefix =
      "text text=\"" + fourThousand + "\"\ntext text=\"" + fourThousand + "\"\n";
  const struct {
    std::string lines;
    std::vector<int> errors;
  } cases[] = {
      {prefix + "text text=\"" + std::string(190, 'b') + "\"\n", {}},
      {prefix + "text text=\"" + std::string(191, 'b') + "\"\n", {102000}},
      {prefix + "valueText value=\"" + std::string(189, 'b') + "\"\n", {}},
      {prefix + "valueText value=\"" + std::string(190, 'b') + "\"\n", {102000}},
      {"valueText value=\"" + std::string(1024, 'b') + "\"\n", {}},
      {"valueText value=\"" + std::string(1025, 'b') + "\"\n", {102030}},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run, "*SYSTEM_START\n" + c.lines + "quit\n");
    EXPECT_EQ(run.errors(), c.errors) << c.lines.size();
  }
}

TEST(MessageQueue, ValueTextsAreShownAsTextWithUnprintableBytesAsSpaces) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string shown
var string codes
*SYSTEM_START
valueText value=-12
valueText value=1.5
valueText value="x" + $character[9] + $character[177] + "あ"
shown = $messageText
codes = $messageCodes
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("shown"), "-121.500000x  " + sjisFromUtf8("あ"));
  EXPECT_EQ(run.text("codes"), std::string(14, '1') + "2");
}

TEST(MessageQueue, TheBuffersCanBeReadAndOverwrittenWithoutChangingTheirLengths) {
  // "xy" is written over the three queued bytes; the next text still goes
  // after them, behind the terminating zero.
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string got[4]
*SYSTEM_START
text text="aあ"
got[0] = $messageText
got[1] = $messageCodes
$messageText = "xy"
$messageCodes = "9"
text text="z"
got[2] = $messageText
got[3] = $messageCodes
messageSettings finishBlock=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("got", 0), "a" + sjisFromUtf8("あ"));
  EXPECT_EQ(run.text("got", 1), "12");
  EXPECT_EQ(run.text("got", 2), "xy");
  EXPECT_EQ(run.text("got", 3), "9");
  // finishBlock empties the queue.
  EXPECT_EQ(messageWindowText(run.engine, 0), "");
  EXPECT_EQ(run.engine.message.opCount, 0);
}

TEST(MessageQueue, AnUnknownCodeIsReported) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
text text="ab"
$messageCodes = "1Z"
endMessage
quit
)",
              "", 5);
  EXPECT_EQ(run.errors(), std::vector<int>{900010});
}

TEST(MessageQueue, SettingsAndBlockEndsQueueTheirCodes) {
  // In message mode a click wait ends the settings command at once, and the
  // block end adds the automatic codes; otherwise it only closes the block.
  const struct {
    const char* lines;
    const char* codes;
  } cases[] = {
      {"messageSettings clickWait=1, newline=1, clearPage=1, newlineAlternate=1, "
       "clearPageAlternate=1",
       "CRPrp"},
      {"messageSettings messageMode=1\n"
       "messageSettings clickWait=1, newline=1, clearPage=1",
       "C"},
      {"messageSettings messageMode=1, autoClickWait=1, autoNewline=1, autoPageClear=1\n"
       "text text=\"a\"\nendMessage",
       "1CRPE"},
      {"messageSettings autoClickWait=1, autoNewline=1, autoPageClear=1\ntext "
       "text=\"a\"\nendMessage",
       "1E"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    std::vector<std::string> seen;
    run.platform.onFrame = [&](uint64_t) { seen.emplace_back(messageWindowText(run.engine, 1)); };
    ASSERT_RUNS(run, std::string("*SYSTEM_START\n") + c.lines + "\nwait frames=1\nquit\n", "", 5);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.lines;
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1], c.codes) << c.lines;
  }
}

TEST(MessageSettings, KeysTargetAndQueries) {
  ScriptRun run;
  test::writeBitmap(run.game.path() / "a.bmp", 4, 4, std::vector<uint32_t>(16, opaqueWhite));
  ASSERT_RUNS(run, R"(
var int got[7]
*SYSTEM_START
got[6] = -5
layer name="a", order=1, file="a.bmp"
layer name="b", order=2, file="a.bmp"
messageSettings layer="a", messageMode=1, advanceKey1=0, advanceKey2=32, skipKey1=16
messageSettings layer="b", autoNewline=1, autoPageClear=0, autoClickWait=1
messageInformation result=got[0], messageMode=1
messageInformation result=got[1], autoNewline=1
messageInformation result=got[2], autoPageClear=1
messageInformation result=got[3], autoClickWait=1
messageInformation result=got[4], waitingForClick=1
messageInformation result=got[5], penX=1, messageMode=1
messageInformation result=got[6]
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const int64_t expected[] = {1, 1, 0, 1, 0, 1, -5};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(run.integer("got", i), expected[i]) << i;
  const TextState& state = run.engine.message;
  EXPECT_EQ(state.advanceKeys, (std::array<int32_t, 4>{1023, 32, 1023, 1023}));
  EXPECT_EQ(state.skipKeys, (std::array<int32_t, 4>{16, 1023, 1023, 1023}));
  const ObjectNode* a = findNode(run.engine, run.engine.objects.layers, "W0/a", findPlain);
  const ObjectNode* b = findNode(run.engine, run.engine.objects.layers, "W0/b", findPlain);
  ASSERT_TRUE(a && b && a->layer && b->layer);
  EXPECT_EQ(a->layer->isTextTarget, 0);
  EXPECT_EQ(b->layer->isTextTarget, 1);
  EXPECT_EQ(state.target, b);
}

TEST(MessageSettings, AMissingLayerIsReported) {
  ScriptRun run;
  ASSERT_RUNS(run, "*SYSTEM_START\nmessageSettings layer=\"missing\"\nquit\n");
  EXPECT_EQ(run.errors(), std::vector<int>{101250});
  EXPECT_EQ(run.engine.message.target, nullptr);
}

}  // namespace
}  // namespace quillo

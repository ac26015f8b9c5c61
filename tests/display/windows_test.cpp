// The windows as games see them: the window commands, the window procedure's
// reactions to what the platform reports (closing, minimising, maximising,
// drops), and what both leave for the script to read.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "display/window_requests.h"
#include "files/settings_files.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "support/script_run.h"
#include "support/text_template.h"

namespace quillo {
namespace {

using test::ScriptRun;
// Used below to put each case's close modes in place of the @MAIN and @SUB markers of one shared
// script text.
constexpr auto fill = test::fillTemplate;

// A plain layer under W0 with its pixels, made before the script's first frame.
void addLayer(Engine& engine, const std::string& name, int32_t width, int32_t height,
              const std::vector<uint32_t>& pixels) {
  // The node goes under W0, so a script names the layer by its bare name, as in shape="disc"
  // further down.
  ObjectNode* node = createNode(engine, engine.objects.layers, "W0/" + name, false, 10);
  ASSERT_NE(node, nullptr);
  // Width and height go on the record before its pixels are allocated at that size.
  Layer* layer = newLayerRecord(engine, *node);
  layer->width = width;
  layer->height = height;
  // A failed assertion here returns from this helper only. The caller goes on, though the test is
  // already marked failed.
  ASSERT_TRUE(allocateLayerPixels(engine, layer->pixels, layer->pixelShare, width, height));
  for (int32_t y = 0; y < height; ++y) {
    // `pixels` is read row by row at y * width + x, so it must hold width * height entries.
    for (int32_t x = 0; x < width; ++x) layer->pixels.setPixel(x, y, pixels[y * width + x]);
  }
}

// Each timeline line gives a frame and the event the platform reports then, as "5 close", or "5
// close @1" aimed at window 1. A text that will not load fails the test with the loader's error.
void loadTimeline(ScriptRun& run, const std::string& timeline) {
  std::string error;
  ASSERT_TRUE(run.platform.loadTimelineText(timeline, error)) << error;
}

// Modes, as the cases show them: 0 sets $closeRequest for the script, 1 asks a yes/no question, 2
// ends the run, and 3, used on the sub window, closes that window alone. The mode of the window
// whose close box was pressed decides.
TEST(WindowClose, EachCloseModeDecidesWhatTheCloseBoxDoes) {
  // The script runs until frame 10 unless the close at frame 5 ends the run
  // first; `frames` is the last frame it saw.
  const std::string script = R"(
var int frames
var int request
var int mainExists
var int subExists
*SYSTEM_START
window window=1, title="Sub", closeMode=@SUB
window window=0, closeMode=@MAIN
loop
  frames = $frameCounter
  if $closeRequest != 0
    request = $closeRequest
    $closeRequest = 0
  end
  windowInformation window=0, result=mainExists, exists=1
  windowInformation window=1, result=subExists, exists=1
  if frames >= 10
    quit
  end
  wait frames=1
end
)";
  // `frames` is 10 when the run goes on and 4 when the close at frame 5 ends it first. `request`
  // is what the script copied from $closeRequest, and `questions` is how many message boxes the
  // platform showed.
  struct Case {
    std::string name;
    std::string timeline;
    int mainMode, subMode;
    int64_t frames, request, mainExists, subExists;
    size_t questions;
  };
  // Tracing "leave it to the script, any window": the close at frame 5 hits window 1, whose mode
  // is 0. So `request` becomes 1 even though the main window would ask, no box appears, and both
  // windows still exist at frame 10.
  const std::vector<Case> cases = {
      {"ask, answered no: the run goes on", "5 close\n5 answer no\n", 1, 1, 10, 0, 1, 1, 1},
      {"ask, answered yes: the run ends", "5 close\n5 answer yes\n", 1, 1, 4, 0, 1, 1, 1},
      {"leave it to the script", "5 close\n", 0, 1, 10, 1, 1, 1, 0},
      {"leave it to the script, any window", "5 close @1\n", 1, 0, 10, 1, 1, 1, 0},
      {"quit at once", "5 close\n", 2, 1, 4, 0, 1, 1, 0},
      {"quit at once from another window", "5 close @1\n", 1, 2, 4, 0, 1, 1, 0},
      {"close the window alone", "5 close @1\n", 1, 3, 10, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    // The timeline is loaded before the run starts, so the frame-5 events are already queued when
    // the script begins.
    loadTimeline(run, c.timeline);
    ASSERT_RUNS(
        run,
        fill(fill(script, "@MAIN", std::to_string(c.mainMode)), "@SUB", std::to_string(c.subMode)),
        "", 20);
    // None of the close modes raises a script error; they act through the run, the windows or a
    // question box.
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.integer("frames"), c.frames);
    EXPECT_EQ(run.integer("request"), c.request);
    EXPECT_EQ(run.integer("mainExists"), c.mainExists);
    EXPECT_EQ(run.integer("subExists"), c.subExists);
    // Whichever way the question was answered, the loop must not be left paused afterwards.
    EXPECT_EQ(run.engine.loop.pauseFlag, 0);
    ASSERT_EQ(run.platform.messageBoxes.size(), c.questions);
    if (c.questions != 0) {
      const auto& question = run.platform.messageBoxes[0];
      // The question box uses the game's caption and a fixed question text with yes and no
      // buttons.
      EXPECT_EQ(question.caption, "Test");
      EXPECT_EQ(question.text, "終了します。よろしいですか？");
      EXPECT_EQ(question.buttons, MessageButtons::yesNo);
      // The mouse cursor is shown for the question so the player can answer it.
      EXPECT_TRUE(run.platform.cursorVisible());
    }
  }
}

// Every event in the timeline lands before the script's reads: the minimise, maximise and
// deactivate at frame 2, the menu and double click at frame 3. The plain full-screen flag is then
// read after the maximise at 5 and again after the restore at 7.
TEST(WindowEvents, MinimiseMaximiseAndMenusLeaveRequestsForTheScript) {
  ScriptRun run;
  // With this flag set, the caption double click at frame 3 becomes $fullScreenRequest = 1, the
  // third entry of `requests`.
  run.engine.display.captionDoubleClickFullScreen = 1;
  // This starts as true, so a hook that never ran at frame 4 would fail the check below.
  bool subMaximised = true;
  // The hook runs once per frame with the frame number. Frame 4 comes after the maximise of window
  // 1 at frame 2.
  run.platform.onFrame = [&](uint64_t frame) {
    if (frame == 4) subMaximised = run.platform.window(1)->maximised;
  };
  loadTimeline(run,
               "2 minimise\n"
               "2 maximise @1\n"
               "2 deactivate\n"
               "3 systemmenu 30001\n"
               "3 captiondoubleclick\n"
               "5 maximise\n"
               "7 restore\n");
  ASSERT_RUNS(run, R"(
var int requests[4]
var int menu
var int active
var int minimised
var int plain[2]
*SYSTEM_START
window window=1, title="Sub"
window window=0, allowMinimize=0
wait frames=3
requests[0] = $minimizeRequest
requests[1] = $maximizeRequest
requests[2] = $fullScreenRequest
requests[3] = $closeRequest
menu = $menuCommand
windowInformation window=0, result=active, active=1
windowInformation window=0, result=minimised, minimized=1
wait frames=2
windowInformation window=0, result=plain[0], fullScreenPlain=1
wait frames=2
windowInformation window=0, result=plain[1], fullScreenPlain=1
quit
)",
              "", 20);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The last entry is $closeRequest: nothing in the timeline closes a window, so it stays 0.
  const int64_t requests[] = {1, 2, 1, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(run.integer("requests", k), requests[k]) << k;
  EXPECT_EQ(run.integer("menu"), 30001);
  // The deactivate at frame 2 leaves the main window inactive when the script asks at frame 3.
  EXPECT_EQ(run.integer("active"), 0);
  // A window that may not be minimised or maximised is restored at once.
  EXPECT_EQ(run.integer("minimised"), 0);
  EXPECT_FALSE(subMaximised);
  // Maximising the main window is its plain full screen; restoring leaves it.
  EXPECT_EQ(run.integer("plain", 0), 1);
  EXPECT_EQ(run.integer("plain", 1), 0);
}

TEST(WindowEvents, ADropOfFilesAndAFolderIsReadByIndex) {
  ScriptRun run;
  // Each path is quoted, so "/tmp/b c.png" stays a single name despite its space. The folder keeps
  // its trailing slash.
  loadTimeline(run, R"(2 drop "/tmp/a.txt" "/tmp/b c.png" "/tmp/セーブ/d.dat" "/tmp/saves/")");
  ASSERT_RUNS(run, R"(
var int count
var int lowered
var string names[4]
var string outOfReach
*SYSTEM_START
loop
  if $droppedFileCount != 0
    break
  end
  wait frames=1
end
count = $droppedFileCount
loop count
  names[$loopIteration - 1] = $droppedFile[$loopIteration - 1]
end
$droppedFileCount = 0
lowered = $droppedFileCount
outOfReach = $droppedFile[0]
quit
)",
              "", 10);
  // The script polls until the drop arrives, then copies every name by index before lowering the
  // count.
  EXPECT_EQ(run.integer("count"), 4);
  EXPECT_EQ(run.integer("lowered"), 0);
  EXPECT_EQ(run.text("names", 0), "/tmp/a.txt");
  EXPECT_EQ(run.text("names", 1), "/tmp/b c.png");
  // A name with Japanese characters reaches the script as Shift JIS bytes, not as the UTF-8 given
  // to the platform.
  EXPECT_EQ(run.text("names", 2), sjisFromUtf8("/tmp/セーブ/d.dat"));
  EXPECT_EQ(run.text("names", 3), "/tmp/saves/");
  // With the count lowered to 0 the names are out of reach.
  EXPECT_EQ(run.errors(), std::vector<int>{107010});
}

// Window 2 is never opened, yet every query still writes a zero or empty result and raises no
// error.
TEST(WindowInformation, AWindowNeverCreatedAnswersNothingForEveryProperty) {
  // Fifteen selectors, one per entry of the n, f and s arrays declared below.
  const std::vector<std::string> selectors = {"exists",
                                              "alpha",
                                              "visible",
                                              "active",
                                              "title",
                                              "x",
                                              "y",
                                              "width",
                                              "height",
                                              "clientWidth",
                                              "clientHeight",
                                              "monitor",
                                              "fullScreenDirect",
                                              "fullScreenPlain",
                                              "minimized"};
  // The start values 7, 7.5 and "x" differ from the expected results. A query that left its result
  // untouched would therefore fail the checks.
  std::string script =
      "var int n[15] = 7\nvar float f[15] = 7.5\nvar string s[15] = \"x\"\n*SYSTEM_START\n";
  // Each selector is asked three times, once per result type. For k = 5 the first line is
  // "windowInformation window=2, result=n[5], x=1".
  for (size_t k = 0; k < selectors.size(); ++k) {
    for (const char* variable : {"n", "f", "s"}) {
      script += "windowInformation window=2, result=" + std::string(variable) + "[" +
                std::to_string(k) + "], " + selectors[k] + "=1\n";
    }
  }
  script += "quit\n";
  ScriptRun run;
  ASSERT_RUNS(run, script);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  for (size_t k = 0; k < selectors.size(); ++k) {
    SCOPED_TRACE(selectors[k]);
    EXPECT_EQ(run.integer("n", static_cast<int64_t>(k)), 0);
    EXPECT_EQ(run.floating("f", static_cast<int64_t>(k)), 0.0);
    EXPECT_EQ(run.text("s", static_cast<int64_t>(k)), "");
  }
}

TEST(WindowCommand, PropertiesRoundTripThroughTheQuery) {
  ScriptRun run;
  // This holds window 1's description as the platform saw it once frame 1 had ended.
  std::optional<WindowDesc> sub;  // as the script left it in frame 1
  run.platform.onFrame = [&](uint64_t frame) {
    // The hook at frame 2 sees everything the script did in frame 1 before its one-frame wait.
    if (frame == 2) sub = run.platform.window(1)->desc;
  };
  ASSERT_RUNS(run, R"(
var int facts[12]
var float one
var string title
var int mainX
var int mainY
*SYSTEM_START
window window=1, title="サブ", alpha=100, x=30, y=40, width=200, height=100
windowInformation window=1, result=title, title=1
windowInformation window=1, result=facts[0], alpha=1
windowInformation window=1, result=facts[1], visible=1
windowInformation window=1, result=facts[2], x=1
windowInformation window=1, result=facts[3], y=1
windowInformation window=1, result=facts[4], width=1, height=1
windowInformation window=1, result=facts[5], clientHeight=1
window window=1, visible=0, width=300
windowInformation window=1, result=facts[6], visible=1
windowInformation window=1, result=facts[7], clientWidth=1
window window=1, minimize=2
windowInformation window=1, result=facts[8], minimized=1
window window=1, minimize=0
windowInformation window=1, result=facts[9], minimized=1
windowInformation window=1, result=one, exists=1
windowInformation window=0, result=mainX, x=1
windowInformation window=0, result=mainY, y=1
window window=1, stacking=1
window window=0, sizingBorder=1
wait frames=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("title"), sjisFromUtf8("サブ"));
  // facts[4] asked for width and height together and got 200, the width. facts[6] is 0 after
  // visible=0, facts[8] and facts[9] follow minimize=2 and minimize=0.
  const int64_t facts[] = {100, 1, 30, 40, 200, 100, 0, 300, 1, 0};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(run.integer("facts", k), facts[k]) << "fact " << k;
  // Asking `exists` into a float variable gives 1.0.
  EXPECT_EQ(run.floating("one"), 1.0);
  // The main window starts centred on the work area (1920 x 1040 headless).
  EXPECT_EQ(run.integer("mainX"), 960 - 320);
  // The centre of the 1920 x 1040 area is (960, 520). With the window 640 x 480, its corner lands
  // at (640, 280).
  EXPECT_EQ(run.integer("mainY"), 520 - 240);
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->title, "サブ");
  // visible=0 hid the sub window, but the later minimize=0 restored it and showed it again.
  EXPECT_TRUE(sub->visible) << "restoring shows the window again";
  // stacking=1 left the sub window topmost.
  EXPECT_TRUE(sub->topmost);
  // The sizing border came: the size logic learns the frame it had (3 + 3 by
  // 26 + 3 pixels headless) and re-centres the window.
  const Display& display = run.engine.display;
  // 3 + 3 = 6 across and 26 + 3 = 29 down.
  EXPECT_EQ(std::pair(display.oldFrameWidth, display.oldFrameHeight), std::pair(6, 29));
  EXPECT_EQ(display.recentrePending, 1);
  EXPECT_EQ(run.engine.config.sizingBorder, 1);
}

// Each line raises one error and ends the script there, so `after` is never set.
TEST(WindowCommand, ReportsWhatAWindowCannotTake) {
  struct Case {
    std::string line;
    int error;
  };
  // A close mode of 3, which a sub window takes, is refused on window 0. A path with a slash that
  // leads nowhere gets its own error, apart from the plain names that match no layer.
  const std::vector<Case> cases = {
      {"window window=1, alpha=100", 101320},
      {"window window=0, stacking=3", 101310},
      {"window window=0, closeMode=3", 101310},
      {"hideWindow window=0", 101330},
      {"window window=0, rootLayerSet=\"missing\"", 101250},
      {"window window=0, shape=\"missing\"", 101250},
      {"window window=0, dragLayer=\"missing\"", 101250},
      {"window window=0, rootLayerSet=\"nothing/here\"", 100230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptRun run;
    ASSERT_RUNS(run, "var int after\n*SYSTEM_START\n" + c.line + "\nafter = 1\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error});
    EXPECT_EQ(run.integer("after"), 0);
  }
}

// A root layer set of size 0 x 0 stops the game with a message box, not a script error, and the
// root set is left unassigned.
TEST(WindowCommand, AnEmptyRootSetStopsTheGame) {
  ScriptRun run;
  run.platform.onFrame = [&](uint64_t frame) {
    if (frame == 1) {
      // The set is created in frame 1, before the script's first line runs.
      ASSERT_NE(createLayerSet(run.engine, "W0/empty", 0, 0, 5), nullptr);
    }
  };
  ASSERT_RUNS(run, R"(
var int after
*SYSTEM_START
window window=0, rootLayerSet="empty"
after = 1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  ASSERT_EQ(run.platform.messageBoxes.size(), 1u);
  EXPECT_EQ(run.platform.messageBoxes[0].caption, "");
  EXPECT_EQ(run.platform.messageBoxes[0].text,
            "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
  EXPECT_EQ(run.integer("after"), 0);
  // The game stops inside frame 1, so the counter never advances.
  EXPECT_EQ(run.engine.loop.frameCounter, 1u);
  EXPECT_EQ(run.engine.display.windows[0].rootLayerSet, nullptr);
}

TEST(WindowCommand, ALayerShapesTheMainWindowUnlessItNeedsTooManyRectangles) {
  // A disc of radius 3 on black, and a row of 2000 separate dots.
  std::vector<uint32_t> disc(81, 0);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 9) disc[y * 9 + x] = 0xFFFFFF;
    }
  }
  std::vector<uint32_t> dots(4000, 0);
  // Stepping by 2 over 4000 pixels colours 2000 dots. That is one rectangle past the 1999 a window
  // can take.
  for (size_t x = 0; x < dots.size(); x += 2) dots[x] = 0xFFFFFF;
  ScriptRun run;
  std::optional<std::vector<WindowRect>> shapeAfterBoth;
  // The layers are made at frame 1 and the shape is read at frame 2, after both commands ran.
  run.platform.onFrame = [&](uint64_t frame) {
    if (frame == 1) {
      addLayer(run.engine, "disc", 9, 9, disc);
      addLayer(run.engine, "dots", 4000, 1, dots);
    }
    // Both commands ran in frame 1.
    if (frame == 2) shapeAfterBoth = run.platform.window(0)->shape;
  };
  ASSERT_RUNS(run, R"(
var int before
var int after
*SYSTEM_START
window window=0, shape="disc"
before = $frameCounter
window window=0, shape="dots"
after = $frameCounter
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const std::vector<WindowRect> round = {{4, 1, 5, 2}, {2, 2, 7, 3}, {2, 3, 7, 4}, {1, 4, 8, 5},
                                         {2, 5, 7, 6}, {2, 6, 7, 7}, {4, 7, 5, 8}};
  // The refused dots shape leaves the disc's rectangles on the window.
  EXPECT_EQ(shapeAfterBoth, round);
  // Too many rectangles end the task's pass: it goes on in the next frame.
  EXPECT_EQ(run.integer("after") - run.integer("before"), 1);
}

TEST(DrawingDevice, AGpuMethodDrawsThroughTheGpuOrFallsBackToTheCpuWithAMessage) {
  const std::string fallback = "GPU描画が出来ませんでした。CPU描画に移行します。";
  struct Case {
    std::string name;
    // Values 0 and 1 ask for the GPU, while 2 and 3 keep drawing on the CPU.
    uint32_t method;  // word 8 of the engine settings file
    bool gpuRefused;
    bool mainAsks;  // the main window asks the platform for the GPU
    bool gpu;       // ... and draws through it; later windows ask only then
  };
  const std::vector<Case> cases = {
      {"gpu-full", 0, false, true, true},
      {"gpu", 1, false, true, true},
      {"gpu on a system without one", 1, true, true, false},
      {"cpu-smooth", 2, false, false, false},
      {"cpu-sharp", 3, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    // The words start zeroed, so only the drawing method differs between cases.
    SettingsWords words{};
    words[8] = c.method;
    const auto bytes = settingsFileBytes(words);
    // The file is written into the game folder before the run, so startup reads the method from
    // it.
    std::ofstream(run.game.path() / engineSettingsFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    run.platform.refuseAcceleratedDrawing(c.gpuRefused);
    bool mainAsked = false;
    bool mainGpu = false;
    bool subAsked = false;
    // Window 1 exists by frame 3, since the script creates it in frame 1 before waiting.
    run.platform.onFrame = [&](uint64_t frame) {
      if (frame != 3) return;
      const Display& display = run.engine.display;
      mainAsked = run.platform.window(display.windows[0].handle)->desc.accelerated;
      mainGpu = run.platform.drawsAccelerated(display.windows[0].handle);
      subAsked = run.platform.window(display.windows[1].handle)->desc.accelerated;
    };
    ASSERT_RUNS(run, R"(
*SYSTEM_START
window window=1, title="Sub", width=64, height=32
wait frames=3
quit
)",
                "", 10);
    EXPECT_EQ(mainAsked, c.mainAsks);
    EXPECT_EQ(mainGpu, c.gpu);
    // A later window asks for the GPU only when the main window actually draws through it.
    EXPECT_EQ(subAsked, c.gpu);
    EXPECT_EQ(run.engine.settings.gpuDevice, c.gpu ? 1 : 0);
    std::vector<std::string> messages;
    for (const auto& box : run.platform.messageBoxes) {
      EXPECT_EQ(box.caption, "");
      messages.push_back(box.text);
    }
    // The fallback message appears only when the GPU was asked for and refused.
    EXPECT_EQ(messages, c.mainAsks && !c.gpu ? std::vector{fallback} : std::vector<std::string>{});
  }
}

TEST(DrawingDevice, AResetDevicePresentsThePictureAgainUnchanged) {
  ScriptRun run;
  loadTimeline(run, "5 device-reset\n");
  // Entry f holds the main window's present count when frame f began; entry 0 only fills the slot
  // before frame 1.
  std::vector<int> presents(1);  // index = frame: presents before it started
  std::optional<Picture> before;
  run.platform.onFrame = [&](uint64_t frame) {
    const WindowId main = run.engine.display.windows[0].handle;
    presents.push_back(run.platform.presentCount(main));
    // The picture presented before the reset, kept to compare with the final one.
    if (frame == 5) before = run.platform.lastPresented(main);
  };
  ASSERT_RUNS(run, "*SYSTEM_START\nwait frames=8\nquit\n", "", 10);
  // At least eight entries are needed for the indexes read below.
  ASSERT_GE(presents.size(), 8u);
  // A still picture is presented once; the reset at frame 5 presents it again.
  EXPECT_EQ(presents[5], presents[3]);
  EXPECT_EQ(presents[6], presents[5] + 1);
  EXPECT_EQ(presents[7], presents[6]);
  // The reset is fully handled by the end of the run.
  EXPECT_EQ(run.engine.display.deviceResetPending, 0);
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(run.engine.display.finalPicture.has_value());
  // The reset presents the same pixels, not a redrawn picture.
  EXPECT_EQ(run.engine.display.finalPicture->pixels, before->pixels);
}

TEST(SystemSettings, TheScreenSaverBlockIsKeptAndHandedToThePlatform) {
  ScriptRun run;
  // Only changes are recorded, so three entries mean the pair changed exactly twice.
  std::vector<std::pair<int, bool>> seen;  // blockScreenSaver, the platform's block; as it changed
  // The hook reads both the engine's setting and the platform's state each frame.
  run.platform.onFrame = [&](uint64_t) {
    const std::pair<int, bool> now{run.engine.display.blockScreenSaver,
                                   run.platform.screenSaverBlocked()};
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  };
  ASSERT_RUNS(run, R"(
*SYSTEM_START
wait frames=1
systemSettings blockScreenSaver=0
wait frames=1
systemSettings blockScreenSaver=1
wait frames=1
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Blocked from the start, as the main window appears.
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, true}, {0, false}, {1, true}}));

  // A screen-saver build is the screen saver, and never holds itself back.
  test::RecordingPlatform platform;
  Engine engine{platform};
  engine.startup.screenSaverBuild = 1;
  // The platform starts out blocked, so the expectation below shows the call lifted it rather than
  // never set it.
  platform.setScreenSaverBlocked(true);
  // The engine stores the requested 1, but a screen-saver build hands the platform no block.
  setScreenSaverBlock(engine, 1);
  EXPECT_EQ(engine.display.blockScreenSaver, 1);
  EXPECT_FALSE(platform.screenSaverBlocked());
}

TEST(Shutdown, ACursorTheGameHidIsShownAgain) {
  ScriptRun run;
  bool hidden = false;
  // `hidden` latches once the cursor has been hidden in any frame.
  run.platform.onFrame = [&](uint64_t) { hidden = hidden || !run.platform.cursorVisible(); };
  // cursorMode=0 hides the cursor; quitting must show it again.
  ASSERT_RUNS(run, "*SYSTEM_START\ninput cursorMode=0\nwait frames=3\nquit\n", "", 10);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(run.platform.cursorVisible());
}

}  // namespace
}  // namespace quillo

// The main window's screen modes: how the picture fits each, the direct full
// screen and its display mode, the plain full screen of a maximised window,
// the windowed size logic and the monitor the window is on.
#include "display/screen_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "display/display_setup.h"
#include "graphics/layer.h"
#include "support/layer_scene.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;
using ScreenState = HeadlessPlatform::ScreenState;

// What the main window and the platform's window look like at one moment.
struct MainWindow {
  // The engine's screen size; picture is the size the game is scaled to inside it.
  PictureSize screen;  // the client area the engine believes in
  PictureSize picture;
  PictureSize client;  // the platform's client area
  uint8_t direct = 0;
  uint8_t plain = 0;
  ScreenState platformScreen;
  bool framed = false;
  bool resizable = false;
};

// framed and resizable read false when the platform has no record of the window.
MainWindow mainWindowOf(const ScriptRun& run) {
  const Display& display = run.engine.display;
  const WindowId handle = display.windows[0].handle;
  const WindowRect client = run.platform.clientRect(handle);
  const auto* window = run.platform.window(handle);
  return {{display.screenWidth, display.screenHeight},
          {display.clientWidth, display.clientHeight},
          {client.width(), client.height()},
          display.fullScreenDirect,
          display.fullScreenPlain,
          run.platform.screenState(handle),
          window != nullptr && window->desc.framed,
          window != nullptr && window->desc.resizable};
}

// Runs the script and keeps the main window as it is when each of `frames`
// starts (after the events of that frame, before its commands).
std::vector<MainWindow> runAndWatch(ScriptRun& run, const std::string& script,
                                    std::string_view project, std::vector<uint64_t> frames,
                                    uint64_t frameLimit = 12) {
  std::vector<MainWindow> seen;
  // Entries arrive in the order frames run, at most one per listed frame. A listed frame that is
  // never reached adds nothing, which the tests catch by checking seen.size().
  run.platform.onFrame = [&](uint64_t frame) {
    if (std::ranges::find(frames, frame) != frames.end()) seen.push_back(mainWindowOf(run));
  };
  // EXPECT rather than ASSERT, so the caller still gets what was seen when the run fails.
  EXPECT_TRUE(run.run(script, project, frameLimit)) << test::compileErrors(run.compiled);
  return seen;
}

void loadTimeline(ScriptRun& run, const std::string& timeline) {
  std::string error;
  ASSERT_TRUE(run.platform.loadTimelineText(timeline, error)) << error;
}

// Worked scales for 640 x 480 into 1920 x 1080. fitInside uses 1080 / 480 = 2.25, giving 1440 x
// 1080. fillAndCrop uses 1920 / 640 = 3, giving 1920 x 1440. Into 1280 x 1024, fillAndCrop scales
// by 1024 / 480, and 640 times that is 1365.33, truncated to 1365.
TEST(PictureFitting, EachFitModeGivesItsRectangle) {
  struct Case {
    PictureSize game;
    PictureSize area;  // also the monitor
    FitMode mode;
    PictureSize picture;
  };
  const std::vector<Case> cases = {
      {{640, 480}, {1920, 1080}, FitMode::unscaled, {640, 480}},
      {{640, 480}, {1920, 1080}, FitMode::fitInside, {1440, 1080}},
      {{640, 480}, {1920, 1080}, FitMode::fillAndCrop, {1920, 1440}},
      {{640, 480}, {1920, 1080}, FitMode::stretch, {1920, 1080}},
      {{640, 480}, {1280, 1024}, FitMode::unscaled, {640, 480}},
      {{640, 480}, {1280, 1024}, FitMode::fitInside, {1280, 960}},
      {{640, 480}, {1280, 1024}, FitMode::fillAndCrop, {1365, 1024}},
      {{640, 480}, {1280, 1024}, FitMode::stretch, {1280, 1024}},
      {{800, 600}, {1920, 1080}, FitMode::fitInside, {1440, 1080}},
      {{800, 600}, {1920, 1080}, FitMode::fillAndCrop, {1920, 1440}},
      {{800, 600}, {1920, 1080}, FitMode::stretch, {1920, 1080}},
      {{800, 600}, {1920, 1080}, FitMode::unscaled, {800, 600}},
      // An unscaled game larger than the monitor is shown at half the monitor's size.
      {{2560, 1600}, {1920, 1080}, FitMode::unscaled, {960, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.game.width << "x" << c.game.height << " into " << c.area.width << "x"
                 << c.area.height << ", mode " << static_cast<int>(c.mode));
    // The area is passed both as the space to fit into and as the monitor.
    EXPECT_EQ(fittedPictureSize(c.mode, c.game, c.area, c.area), c.picture);
  }
}

// The monitor is 16:9. A 1024 x 576 mode is lower than the game's 600 rows, so 1280 x 720 is the
// first that fits. The 4:3 picture inside it is 960 x 720.
TEST(DirectFullScreen, TakesTheSmallestModeOfTheMonitorsAspectOrTheMonitorItself) {
  // An 800 x 600 game on a 1920 x 1080 monitor at 32 bits.
  const std::string script = R"(
var int direct
*SYSTEM_START
window window=0, fullScreen=1
windowInformation window=0, result=direct, fullScreenDirect=1
wait frames=2
quit
)";
  const DisplayMode mode720{1280, 720, 32};
  struct Case {
    std::string name;
    uint8_t changeDisplayMode;
    // nullopt leaves the platform's own mode list in place; an empty vector means the platform
    // offers no modes at all.
    std::optional<std::vector<DisplayMode>> modes;  // none: the platform's own list
    FullScreenKind kind;
    DisplayMode mode;
    PictureSize screen;
    PictureSize picture;
  };
  // In the second case, 1280 x 720 at 16 bits is skipped for its depth, so 1600 x 900 is taken and
  // the picture is 900 * 4 / 3 = 1200 wide. Without a mode change, the window goes borderless at
  // the monitor's 1920 x 1080 with a 1440 x 1080 picture.
  const std::vector<Case> cases = {
      {"1024 x 576 is too low, 1280 x 720 fits",
       1,
       std::nullopt,
       FullScreenKind::exclusive,
       mode720,
       {1280, 720},
       {960, 720}},
      {"a mode of the desktop's depth only",
       1,
       std::vector<DisplayMode>{{1280, 720, 16}, {1600, 900, 32}, {1920, 1080, 32}},
       FullScreenKind::exclusive,
       {1600, 900, 32},
       {1600, 900},
       {1200, 900}},
      {"the setting off keeps the monitor's resolution",
       0,
       std::nullopt,
       FullScreenKind::borderless,
       {},
       {1920, 1080},
       {1440, 1080}},
      {"a platform without modes covers the monitor",
       1,
       std::vector<DisplayMode>{},
       FullScreenKind::borderless,
       {},
       {1920, 1080},
       {1440, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    run.engine.display.changeDisplayMode = c.changeDisplayMode;
    if (c.modes) run.platform.setDisplayModes(*c.modes);
    // Frame 3 is watched so the two waited frames have passed before the window is read.
    const std::vector<MainWindow> seen = runAndWatch(run, script, "size = 800, 600", {3});
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.integer("direct"), 1);
    ASSERT_EQ(seen.size(), 1u);
    const MainWindow& main = seen[0];
    EXPECT_EQ(main.platformScreen.fullScreen, c.kind);
    EXPECT_EQ(main.platformScreen.mode, c.mode);
    EXPECT_EQ(main.screen, c.screen);
    EXPECT_EQ(main.client, c.screen);
    EXPECT_EQ(main.picture, c.picture);
    // Both the exclusive and the borderless full screen drop the window frame.
    EXPECT_FALSE(main.framed);
  }
}

// When the mode change fails, the window stays framed and windowed at the game size and the direct
// flag reads 0.
TEST(DirectFullScreen, AFailedChangeLeavesTheWindowAsItWas) {
  const std::string script = R"(
var int direct
*SYSTEM_START
window window=0, fullScreen=1
windowInformation window=0, result=direct, fullScreenDirect=1
wait frames=1
quit
)";
  struct Case {
    std::string name;
    std::vector<DisplayMode> modes;
    bool refuse;
    std::vector<std::string> messages;
    std::vector<int> errors;
  };
  // When no mode fits, only a message box appears and no error code is raised. When the system
  // refuses, error 105210 is raised and no message box appears.
  const std::vector<Case> cases = {
      // No mode of the monitor's aspect, and none of the monitor's own size either.
      {"no mode fits",
       {{640, 480, 32}, {1280, 1024, 32}},
       false,
       {"PC環境が 1920 x 1080 解像度でのフルスクリーンに対応していません。"},
       {}},
      {"the system refuses", {{1280, 720, 32}}, true, {}, {105210}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    run.platform.setDisplayModes(c.modes);
    if (c.refuse) run.platform.refuseModeChanges();
    const std::vector<MainWindow> seen = runAndWatch(run, script, "size = 800, 600", {2});
    EXPECT_EQ(run.errors(), c.errors);
    std::vector<std::string> messages;
    for (const auto& box : run.platform.messageBoxes) messages.push_back(box.text);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(run.integer("direct"), 0);
    ASSERT_EQ(seen.size(), 1u);
    const MainWindow& main = seen[0];
    EXPECT_EQ(main.platformScreen.fullScreen, FullScreenKind::off);
    EXPECT_EQ(main.screen, (PictureSize{800, 600}));
    EXPECT_EQ(main.picture, (PictureSize{800, 600}));
    EXPECT_EQ(main.client, (PictureSize{800, 600}));
    EXPECT_TRUE(main.framed);
  }
}

// Frame 2 shows the player's 1000 x 750 as the picture. At frame 4 the 1024 x 576 mode holds a 768
// x 576 picture (576 * 4 / 3). At frame 6 the window is back at 640 x 480 rather than the player's
// size.
TEST(DirectFullScreen, LeavingPutsTheWindowBackAtTheGameSize) {
  ScriptRun run;
  // The player made the window larger before going full screen.
  loadTimeline(run, "1 resize 1000 750\n");
  const std::vector<MainWindow> seen = runAndWatch(run, R"(
*SYSTEM_START
wait frames=1
window window=0, fullScreen=1
wait frames=2
window window=0, fullScreen=0
wait frames=2
quit
)",
                                                   "", {2, 4, 6});
  EXPECT_EQ(run.errors(), std::vector<int>{});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].picture, (PictureSize{1000, 750}));
  EXPECT_EQ(seen[1].direct, 1);
  // 1024 x 576 holds the 640 x 480 game.
  EXPECT_EQ(seen[1].client, (PictureSize{1024, 576}));
  EXPECT_EQ(seen[1].picture, (PictureSize{768, 576}));
  const MainWindow& after = seen[2];
  EXPECT_EQ(after.direct, 0);
  EXPECT_EQ(after.platformScreen.fullScreen, FullScreenKind::off);
  EXPECT_TRUE(after.framed);
  EXPECT_EQ(after.screen, (PictureSize{640, 480}));
  EXPECT_EQ(after.picture, (PictureSize{640, 480}));
  EXPECT_EQ(after.client, (PictureSize{640, 480}));
}

// The 800 x 600 colour layer is added at frame 1, before the script switches to full screen.
TEST(DirectFullScreen, ThePictureIsCentredOnBlack) {
  ScriptRun run;
  const uint32_t colour = 0xFF2050A0;
  run.platform.onFrame = [&](uint64_t frame) {
    if (frame == 1)
      test::fillLayer(*test::addLayer(run.engine, "W0/bg", 1, 0, 0, 800, 600).layer, colour);
  };
  ASSERT_RUNS(run, R"(
*SYSTEM_START
window window=0, fullScreen=1
wait frames=2
quit
)",
              "size = 800, 600", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // 960 x 720 in the 1280 x 720 mode: 160 pixels of black on either side.
  EXPECT_EQ(run.engine.display.presentOffsetX, 160);
  EXPECT_EQ(run.engine.display.presentOffsetY, 0);
  const std::optional<Picture>& shown = run.engine.display.finalPicture;
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->width, 1280);
  ASSERT_EQ(shown->height, 720);
  // Indexes with the fixed width 1280, which the asserts just above guarantee.
  const auto pixel = [&](int x, int y) { return shown->pixels[static_cast<size_t>(y) * 1280 + x]; };
  for (const int y : {0, 360, 719}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(pixel(0, y), 0u);
    EXPECT_EQ(pixel(159, y), 0u);
    EXPECT_EQ(pixel(160, y), colour);
    EXPECT_EQ(pixel(1119, y), colour);
    EXPECT_EQ(pixel(1120, y), 0u);
  }
}

// The window is maximised at frame 3 and restored at frame 6; both frames are read after their
// events.
TEST(PlainFullScreen, TheMaximisedWindowFitsThePictureAndRestoringPutsTheSizesBack) {
  ScriptRun run;
  loadTimeline(run, "3 maximise\n6 restore\n");
  const std::vector<MainWindow> seen = runAndWatch(run, R"(
*SYSTEM_START
wait frames=8
quit
)",
                                                   "", {3, 6});
  ASSERT_EQ(seen.size(), 2u);
  // The work area (1920 x 1040 headless) less the frame: 1914 x 1011.
  const MainWindow& maximised = seen[0];
  EXPECT_EQ(maximised.plain, 1);
  EXPECT_EQ(maximised.screen, (PictureSize{1914, 1011}));
  // The 4:3 picture for 1011 rows is 1011 * 4 / 3 = 1348 wide.
  EXPECT_EQ(maximised.picture, (PictureSize{1348, 1011}));
  const MainWindow& restored = seen[1];
  EXPECT_EQ(restored.plain, 0);
  EXPECT_EQ(restored.screen, (PictureSize{640, 480}));
  EXPECT_EQ(restored.picture, (PictureSize{640, 480}));
  EXPECT_EQ(restored.client, (PictureSize{640, 480}));
  // The sizing border the maximise added is gone again.
  EXPECT_TRUE(maximised.resizable);
  EXPECT_FALSE(restored.resizable);
}

// Aspect worked examples: 1000 x 600 takes its width from the height, 600 * 4 / 3 = 800; 700 x 700
// takes its height from the width, 700 * 3 / 4 = 525. 2400 x 1800 is first cut to the 1920 x 1080
// monitor and then gives 1080 * 4 / 3 = 1440.
TEST(WindowedSize, TheMainWindowKeepsTheGamesAspect) {
  ScriptRun run;
  loadTimeline(run,
               "2 resize 1000 600\n"     // too wide: the width follows the height
               "3 resize 700 700\n"      // too high: the height follows the width
               "4 resize 2400 1800\n");  // larger than the monitor: cut to it first
  const std::vector<MainWindow> seen = runAndWatch(run, R"(
*SYSTEM_START
wait frames=6
quit
)",
                                                   "", {2, 3, 4});
  const std::vector<PictureSize> sizes = {{800, 600}, {700, 525}, {1440, 1080}};
  ASSERT_EQ(seen.size(), sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(seen[k].client, sizes[k]);
    EXPECT_EQ(seen[k].screen, sizes[k]);
    EXPECT_EQ(seen[k].picture, sizes[k]);
  }
}

// Events marked @1 go to window 1, the sub window the script makes. The main window stays plainly
// full screen with the same sizes and stays on monitor 0.
TEST(WindowedSize, AnotherWindowMovedOrSizedChangesNothingOfThePicture) {
  ScriptRun run;
  loadTimeline(run,
               "3 maximise\n"
               "4 move 50 60 @1\n"
               "4 resize 300 300 @1\n");
  const std::vector<MainWindow> seen = runAndWatch(run, R"(
*SYSTEM_START
window window=1, title="Sub", width=200, height=100
wait frames=6
quit
)",
                                                   "", {3, 5});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].plain, 1);
  EXPECT_EQ(seen[1].plain, 1);
  EXPECT_EQ(seen[1].screen, seen[0].screen);
  EXPECT_EQ(seen[1].picture, seen[0].picture);
  EXPECT_EQ(run.engine.display.monitorIndex, 0);
}

// When the desktop is smaller than the game, the client area becomes half the desktop, not half
// the game, and the aspect is not kept: 1024 x 768 gives 512 x 384.
TEST(StartupScreen, ADesktopTooSmallForTheGameOpensTheWindowAtHalfItsSize) {
  // A 1280 x 720 game; the desktop's work area is all of it.
  struct Case {
    PictureSize desktop;
    PictureSize client;
  };
  const std::vector<Case> cases = {
      {{1920, 1080}, {1280, 720}},
      {{1280, 720}, {1280, 720}},  // exactly the game size is large enough
      {{1024, 768}, {512, 384}},
      {{1600, 700}, {800, 350}},  // too low only: both sides are halved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.desktop.width << "x" << c.desktop.height);
    ScriptRun run;
    run.platform.setMonitors({{0, 0, c.desktop.width, c.desktop.height}});
    run.platform.setWorkArea({0, 0, c.desktop.width, c.desktop.height});
    std::optional<MainWindow> seen;
    WindowRect outer;
    run.platform.onFrame = [&](uint64_t frame) {
      if (frame != 2) return;
      seen = mainWindowOf(run);
      outer = run.platform.outerRect(run.engine.display.windows[0].handle);
    };
    ASSERT_RUNS(run, "*SYSTEM_START\nwait frames=3\nquit\n", "size = 1280, 720", 10);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->client, c.client);
    EXPECT_EQ(seen->screen, c.client);
    EXPECT_EQ(seen->picture, c.client);
    // The game keeps its size; the client area is centred on the desktop.
    EXPECT_EQ(run.engine.display.windows[0].width, 1280);
    EXPECT_EQ(run.engine.display.windows[0].height, 720);
    // The outer left edge is checked to be centred on the client width; for 1024 x 768 that is
    // (1024 - 512) / 2 = 256.
    EXPECT_EQ(outer.left, (c.desktop.width - c.client.width) / 2);
    ASSERT_TRUE(run.engine.display.finalPicture.has_value());
    EXPECT_EQ(run.engine.display.finalPicture->width, c.client.width);
    EXPECT_EQ(run.engine.display.finalPicture->height, c.client.height);
  }
}

// Rates from 60 up are stored as they are; 59 and 0 both become -1.
TEST(DisplayProbe, ADesktopSlowerThan60HertzHasNoRefreshRate) {
  const std::pair<int, int32_t> cases[] = {{60, 60}, {75, 75}, {144, 144}, {59, -1}, {0, -1}};
  for (const auto& [hertz, stored] : cases) {
    test::RecordingPlatform platform;
    platform.setRefreshRate(hertz);
    Engine engine{platform};
    probeDisplay(engine);
    EXPECT_EQ(engine.display.refreshRate, stored) << hertz << " Hz";
  }
}

TEST(Monitors, TheMainWindowFollowsTheMonitorItMovesTo) {
  ScriptRun run;
  // Monitor rectangles are left, top, right, bottom: the second spans x 1920 to 3200, which is why
  // $monitorWidth reads 1280 after the window moves to x 2200.
  run.platform.setMonitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
  loadTimeline(run, "3 move 2200 100\n");
  std::optional<HeadlessPlatform::SizeLimits> limits[2];
  run.platform.onFrame = [&](uint64_t frame) {
    // frame / 4 maps frame 2 to slot 0 and frame 4 to slot 1.
    if (frame == 2 || frame == 4) {
      limits[frame / 4] = run.platform.screenState(run.engine.display.windows[0].handle).sizeLimits;
    }
  };
  ASSERT_RUNS(run, R"(
var int monitor[2]
var int width[2]
*SYSTEM_START
windowInformation window=0, result=monitor[0], monitor=1
width[0] = $monitorWidth
wait frames=3
windowInformation window=0, result=monitor[1], monitor=1
width[1] = $monitorWidth
quit
)",
              "", 10);
  EXPECT_EQ(run.integer("monitor", 0), 0);
  EXPECT_EQ(run.integer("width", 0), 1920);
  EXPECT_EQ(run.integer("monitor", 1), 1);
  EXPECT_EQ(run.integer("width", 1), 1280);
  // From a quarter of the game size to the largest 4:3 picture on the monitor.
  EXPECT_EQ(limits[0], (HeadlessPlatform::SizeLimits{160, 120, 1440, 1080}));
  EXPECT_EQ(limits[1], (HeadlessPlatform::SizeLimits{160, 120, 1280, 960}));
}

}  // namespace
}  // namespace quillo

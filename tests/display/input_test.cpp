// Input as scripts see it, frame by frame from a headless timeline: the key
// state machines for keys, mouse buttons, the wheel and joysticks, the window
// rules, the writable counters, the cursor's auto-hide and the input command,
// and the drag of a window by its drag layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "graphics/layer.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "support/layer_scene.h"
#include "support/script_run.h"
#include "support/text_template.h"

namespace quillo {
namespace {

using test::ScriptRun;

void loadTimeline(ScriptRun& run, const std::string& timeline) {
  std::string error;
  ASSERT_TRUE(run.platform.loadTimelineText(timeline, error)) << error;
}

// Runs a script that stores `expression` into values[frame] every frame up to
// `lastFrame`, after the `setup` lines; returns values[first..last].
std::vector<int64_t> recordPerFrame(ScriptRun& run, const std::string& expression, int first,
                                    int last, const std::string& setup = "") {
  const std::string script =
      test::fillTemplate(test::fillTemplate(test::fillTemplate(R"(
var int values[64]
*SYSTEM_START
@SETUP
loop
  values[$frameCounter] = @EXPRESSION
  if $frameCounter >= @LAST
    quit
  end
  wait frames=1
end
)",
                                                               "@SETUP", setup),
                                            "@EXPRESSION", expression),
                         "@LAST", std::to_string(last));
  EXPECT_TRUE(run.run(script, "", static_cast<uint64_t>(last) + 5))
      << test::compileErrors(run.compiled);
  std::vector<int64_t> values;
  for (int frame = first; frame <= last; ++frame) values.push_back(run.integer("values", frame));
  return values;
}

// A layer under W0 at (0, 0) with its pixels (0xAARRGGBB), made before the
// script's first frame.
void addPixels(Engine& engine, const std::string& name, int32_t width, int32_t height,
               const std::vector<uint32_t>& pixels) {
  ObjectNode& node = test::addLayer(engine, "W0/" + name, 10, 0, 0, width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) node.layer->pixels.setPixel(x, y, pixels[y * width + x]);
  }
}

TEST(InputKeys, CountersFollowKeysButtonsAndTheWheelByTheWindowRules) {
  // The main window is active from frame 2, once its first frame was shown.
  struct Case {
    const char* name;
    std::string timeline;
    std::string expression;
    int first, last;
    std::vector<int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"a key held three frames",
       "3 keydown 65\n6 keyup 65\n",
       "$keyCounter[65]",
       3,
       7,
       {1, 2, 3, -1, -2}},
      {"the same key through its mapped number",
       "3 keydown 65\n6 keyup 65\n",
       "$168",
       3,
       7,
       {1, 2, 3, -1, -2}},
      // Code 0 reads 0 by number; the key map's entries past the sampled keys name it.
      {"any keyboard key",
       "3 keydown 13\n4 keydown 32\n5 keyup 13\n6 keyup 32\n",
       "$254",
       3,
       7,
       {1, 2, 3, -1, -2}},
      {"code 0 by number", "3 keydown 13\n", "$keyCounter[0]", 3, 3, {0}},
      {"a wheel notch forward is down for one frame",
       "2 mousemove 10 10\n4 wheel 120\n",
       "$keyCounter[5]",
       4,
       5,
       {1, -1}},
      {"a wheel notch back", "2 mousemove 10 10\n4 wheel -120\n", "$keyCounter[6]", 4, 5, {1, -1}},
      {"movement is down on the frame it happened",
       "4 mousemove 10 10\n",
       "$keyCounter[7]",
       4,
       5,
       {1, -1}},
      {"a click outside the window starts no press",
       "2 mousemove -5 -5\n3 mousedown left\n5 mouseup left\n",
       "$keyCounter[1]",
       3,
       5,
       {-3, -4, -5}},
      {"a button held while leaving stays held",
       "2 mousemove 10 10\n3 mousedown right\n4 mousemove -5 -5\n6 mouseup right\n",
       "$keyCounter[2]",
       3,
       6,
       {1, 2, 3, -1}},
      {"a wheel turn outside the window is not seen",
       "2 mousemove 700 10\n4 wheel 120\n",
       "$keyCounter[5]",
       4,
       5,
       {-4, -5}},
      {"a key held while the game loses the focus is released",
       "3 keydown 65\n5 deactivate\n",
       "$keyCounter[65]",
       3,
       6,
       {1, 2, -1, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    loadTimeline(run, c.timeline);
    EXPECT_EQ(recordPerFrame(run, c.expression, c.first, c.last), c.expected);
  }
}

TEST(InputMouse, PositionsInAScaledPictureMapBackToGamePixels) {
  // A 640 x 480 game. In the direct full screen of a 1920 x 1080 monitor the
  // screen becomes 1024 x 576 with the picture 768 x 576 at x = 128. A HiDPI
  // window reports its client area in device pixels: twice the game size.
  struct Case {
    const char* name;
    std::string setup;
    std::string timeline;
    int64_t x, y, outsidePicture, outsideWindow;
  };
  const std::vector<Case> cases = {
      {"the centre of a full screen", "window window=0, fullScreen=1", "5 mousemove 512 288\n", 320,
       240, 0, 0},
      {"the black bar beside the picture", "window window=0, fullScreen=1", "5 mousemove 64 575\n",
       -53, 479, 1, 0},
      {"a HiDPI window", "", "2 resize 1280 960\n5 mousemove 1279 481\n", 639, 240, 0, 0},
      {"outside a HiDPI window", "", "2 resize 1280 960\n5 mousemove 1280 0\n", 640, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    loadTimeline(run, c.timeline);
    const std::string script = test::fillTemplate(R"(
var int x
var int y
*SYSTEM_START
@SETUP
loop
  x = $mouseX
  y = $mouseY
  if $frameCounter >= 6
    quit
  end
  wait frames=1
end
)",
                                                  "@SETUP", c.setup);
    ASSERT_RUNS(run, script, "", 10);
    EXPECT_EQ(run.integer("x"), c.x);
    EXPECT_EQ(run.integer("y"), c.y);
    EXPECT_EQ(run.engine.display.windows[0].outsidePicture, c.outsidePicture);
    EXPECT_EQ(run.engine.display.windows[0].outsideWindow, c.outsideWindow);
  }
}

TEST(InputKeys, PressCountsLastKeyAndClickAreKeptAndWritable) {
  ScriptRun run;
  loadTimeline(run, R"(2 mousemove 10 10
3 keydown 65
4 keyup 65
5 keydown 65
6 keyup 65
6 mousedown middle
)");
  const std::string script = R"(
var int presses
var int key
var int click
var int downNegative
var int downPositive
var int upPositive
var int upNegative
*SYSTEM_START
loop
  if $frameCounter == 5
    $keyCounter[65] = -5
    downNegative = $keyCounter[65]
    $keyCounter[65] = 7
    downPositive = $keyCounter[65]
  end
  if $frameCounter == 7
    presses = $302
    key = $lastKey
    click = $mouseClick
    $mouseClick = 0
    $keyCounter[65] = 5
    upPositive = $keyCounter[65]
    $keyCounter[65] = -5
    upNegative = $keyCounter[65]
    $302 = 40
    quit
  end
  wait frames=1
end
)";
  ASSERT_RUNS(run, script, "", 12);
  EXPECT_EQ(run.integer("presses"), 2);
  EXPECT_EQ(run.integer("key"), 65);
  EXPECT_EQ(run.integer("click"), 4);
  EXPECT_EQ(run.engine.display.input.mouseClick, 0);
  EXPECT_EQ(run.integer("downNegative"), 0);
  EXPECT_EQ(run.integer("downPositive"), 7);
  EXPECT_EQ(run.integer("upPositive"), 0);
  EXPECT_EQ(run.integer("upNegative"), -5);
  EXPECT_EQ(run.engine.display.keys.pressCount[65], 40u);
}

TEST(InputJoysticks, OnlyTheExactCentreIsNeutralAndALostStickKeepsItsState) {
  // Joystick 0 leans right by one step, centres, leans right again and is
  // unplugged; joystick 1's second button is held throughout.
  const std::string timeline = R"(0 joystick 0 32768 32767 0
0 joystick 1 32767 32767 0x2
4 joystick 0 32767 32767 0
6 joystick 0 40000 0 0
8 joystick 0 unplugged
)";
  const std::string setup = "inputSwitches joystick=1";
  struct Case {
    const char* name;
    std::string expression;
    std::vector<int64_t> expected;  // frames 2..9
  };
  const std::vector<Case> cases = {
      {"right", "$269[0]", {1, 2, -1, -2, 1, 2, 3, 4}},
      {"left", "$268[0]", {-1, -2, -3, -4, -5, -6, -7, -8}},
      {"up", "$266[0]", {-1, -2, -3, -4, 1, 2, 3, 4}},
      {"button 2 of joystick 1", "$270[33]", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"its press count", "$404[33]", {1, 1, 1, 1, 1, 1, 1, 1}},
      {"the code of that button", "$537[33]", {425, 425, 425, 425, 425, 425, 425, 425}},
      {"the code of joystick 1's right", "$536[1]", {423, 423, 423, 423, 423, 423, 423, 423}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run;
    loadTimeline(run, timeline);
    EXPECT_EQ(recordPerFrame(run, c.expression, 2, 9, setup), c.expected);
    EXPECT_EQ(run.engine.display.input.joystickConnected[0], 0);  // unplugged at frame 8
    EXPECT_EQ(run.engine.display.input.joystickConnected[1], 1);
  }
}

TEST(InputCursor, HidesAfterTheIdleDelayAndShowsOnMovement) {
  ScriptRun run;
  loadTimeline(run, "10 keydown 65\n11 keyup 65\n200 mousemove 5 5\n");
  struct Sample {
    uint32_t time;
    bool visible;
  };
  std::vector<Sample> samples(1);  // index = frame; what the frame before left
  run.platform.onFrameStarted = [&](uint64_t) {
    samples.push_back({run.platform.millis(), run.platform.cursorVisible()});
  };
  ASSERT_RUNS(run, "*SYSTEM_START\nloop\n  wait frames=1\nend\n", "", 210);
  size_t hidden = 0;
  for (size_t frame = 1; frame < samples.size() && !hidden; ++frame) {
    if (!samples[frame].visible) hidden = frame - 1;  // the frame that hid it
  }
  ASSERT_GT(hidden, 10u);
  // The delay runs from the frame time the key was seen at; the hiding frame
  // is the first whose time is past it.
  const uint32_t pressed = samples[10].time;
  EXPECT_GT(samples[hidden].time - pressed + 17, 2500u);
  EXPECT_LE(samples[hidden - 1].time - pressed, 2500u + 17);
  EXPECT_FALSE(samples[200].visible);
  EXPECT_TRUE(samples[201].visible);  // frame 200 saw the movement
}

TEST(InputCursor, TheInputCommandSetsModeShapeWarpAndALayerCursor) {
  ScriptRun run;
  const std::string script = R"(
var int warpedMouseX
*SYSTEM_START
input cursorMode=0
wait frames=1
input cursorMode=2, cursorShape=11, warpX=100, warpY=50
warpedMouseX = $mouseX
wait frames=1
input cursorLayer="cur", hotSpotX=2, hotSpotY=1
wait frames=1
quit
)";
  std::vector<bool> visible;
  int x = 0;
  int y = 0;
  run.platform.onFrameStarted = [&](uint64_t frame) {
    if (frame == 1) addPixels(run.engine, "cur", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    visible.push_back(run.platform.cursorVisible());
    run.platform.mousePosition(run.engine.display.windows[0].handle, x, y);
  };
  ASSERT_RUNS(run, script, "", 6);
  // visible[n]: after frame n. A mode takes effect at the next input step.
  ASSERT_GE(visible.size(), 4u);
  EXPECT_TRUE(visible[1]);
  EXPECT_FALSE(visible[2]);
  EXPECT_TRUE(visible[3]);
  EXPECT_EQ(run.integer("warpedMouseX"), 100);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  const auto& cursor = run.platform.imageCursor();
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->width, 4);
  EXPECT_EQ(cursor->height, 2);
  EXPECT_EQ(cursor->hotX, 2);
  EXPECT_EQ(cursor->hotY, 1);
  EXPECT_EQ(cursor->pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(run.engine.display.input.layerCursorBuffer.size(), 4u * 2 * 4 + 1024);
}

TEST(InputCursor, ASystemShapeReplacesTheLayerCursor) {
  ScriptRun run;
  ASSERT_RUNS(run, "*SYSTEM_START\ninput cursorShape=11\nquit\n", "", 3);
  EXPECT_EQ(run.platform.systemCursor(), CursorShape::hand);
  EXPECT_FALSE(run.platform.imageCursor().has_value());
}

TEST(InputDrag, OnlyANonBlackPixelOfTheDragLayerDragsTheWindow) {
  ScriptRun run;
  // Black (alpha does not count), then two pixels that are not black.
  loadTimeline(run, R"(3 mousemove 1 0
4 mousedown left
5 mouseup left
6 mousemove 2 0
7 mousedown left
8 mouseup left
)");
  run.platform.onFrameStarted = [&](uint64_t frame) {
    if (frame == 1) addPixels(run.engine, "grip", 4, 1, {0xFF000000, 0xFF000000, 0x010000, 0xFF});
  };
  const std::string script = R"(
*SYSTEM_START
wait frames=1
window window=0, dragLayer="grip"
loop
  if $frameCounter >= 10
    quit
  end
  wait frames=1
end
)";
  ASSERT_RUNS(run, script, "", 14);
  const auto& drags = run.platform.drags();
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].window, 0);  // the main window, the first one made
  EXPECT_EQ(drags[0].x, 2);
  EXPECT_EQ(drags[0].y, 0);
}

TEST(InputDrag, AClickAfterTheDragLayersGroupWentIsNoError) {
  ScriptRun run;
  loadTimeline(run, "3 mousemove 0 0\n4 mousedown left\n5 mouseup left\n");
  run.platform.onFrameStarted = [&](uint64_t frame) {
    if (frame != 1) return;
    ObjectNode* set = createNode(run.engine, run.engine.objects.layers, "W0/set", true, 20);
    ASSERT_NE(set, nullptr);
    newLayerRecord(run.engine, *set);
    ObjectNode& grip = test::addLayer(run.engine, "W0/set/grip", 10, 0, 0, 2, 1);
    grip.layer->pixels.setPixel(0, 0, 0xFFFFFFFF);
  };
  const std::string script = R"(
var int frames
*SYSTEM_START
wait frames=1
window window=0, dragLayer="set/grip"
deleteLayer name="set/"
loop
  frames = $frameCounter
  if frames >= 8
    quit
  end
  wait frames=1
end
)";
  ASSERT_RUNS(run, script, "", 12);
  EXPECT_EQ(run.integer("frames"), 8);
  EXPECT_TRUE(run.errors().empty());
  EXPECT_TRUE(run.platform.drags().empty());
}

}  // namespace
}  // namespace quillo

// The main loop, the frame and its pacing.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>

#include "common/stop_check.h"

namespace quillo {

struct Engine;

// A message the engine posts to its own windows; the main loop serves these
// before the platform's events.
struct PostedMessage {
  enum class Kind : uint8_t { close, quit, command } kind = Kind::close;
  int window = 0;
  int value = 0;  // quit: exit code; command: menu command identifier
};

struct FrameLoop {
  uint8_t running = 1;
  // The run's end is asked for. An atomic: the sound thread reads it too.
  std::atomic<uint8_t> quitFlag{0};
  uint8_t closeRequested = 0;  // the run's end has posted its close to the main window
  uint8_t pauseFlag = 0;
  uint8_t threadedGameLoop = 0;
  uint64_t frameCounter = 0;
  uint64_t passCounter = 0;
  int32_t rerunFlag = 0;
  int32_t frameRate = 60;
  int32_t frameSkip = 1;
  uint32_t periodCarry = 0;  // 16.16 fixed-point milliseconds; the low 16 bits carry over
  uint32_t frameReference = 0;
  uint32_t frameTime = 0;
  uint8_t skipDrawing = 0;
  uint8_t firstFrameShown = 0;
  uint32_t secondStart = 0;
  int32_t logicFramesThisSecond = 0;
  int32_t drawnFramesThisSecond = 0;
  int32_t logicFramesLastSecond = 0;
  int32_t drawnFramesLastSecond = 0;
  uint8_t desktopRedrawCountdown = 0;
  int32_t styleCountdown = 0;
  int32_t displayCountdown = 0;
  uint8_t popupMenuRequest = 0;
  int32_t popupMenuX = 0;
  int32_t popupMenuY = 0;
  uint8_t runWhileInactive = 1;
  uint8_t timeFrozen = 0;
  uint32_t freezeStart = 0;
  std::array<uint32_t, 4> timerBase{};
  std::array<uint8_t, 4> timerRunning{1, 1, 1, 1};
  std::array<uint32_t, 4> timerStopTime{};

  std::deque<PostedMessage> postedMessages;
  int exitCode = 0;         // the quit message's value
  uint64_t frameLimit = 0;  // end the run after this many frames; 0 = no limit
  // A wall-clock limit for runs that must end (headless --timeout): once it
  // has passed the run ends, also from inside a script that never yields.
  // The epoch (the default) means no limit.
  std::chrono::steady_clock::time_point deadline{};
  uint8_t timedOut = 0;  // the run ended at the deadline
};

// Runs until the quit message arrives; returns its value.
int mainLoop(Engine& engine);
// One frame; non-zero when the engine must stop.
int frame(Engine& engine);
// Frame pacing; 1 when the next frame may skip its drawing.
int pace(Engine& engine);
// Virtual-machine passes of a frame: repeats `pass` while it asks for a rerun.
// Returns 1 when the engine must stop.
int runMachinePasses(Engine& engine, void (*pass)(Engine&));
void requestClose(Engine& engine);
void resetFrameReference(Engine& engine);
// Sets every pacing time stamp to now.
void resetPacingClock(Engine& engine);
void freezeBookkeeping(Engine& engine);
// Stops script timer `timer` (0-3) with run 0, or runs a stopped one again with
// run 1 so that the stopped interval does not count; other values, and the
// state the timer already has, change nothing.
void switchScriptTimer(Engine& engine, int timer, uint8_t run);
// Holds a command while time is frozen, then runs it; 1 when the run must stop.
int waitWhileFrozen(Engine& engine, int (*handler)(Engine&));
// Serves posted messages and platform events; false once the quit message was taken.
bool drainMessages(Engine& engine);
// True, with timedOut and quitFlag set, once the run's deadline has passed.
bool deadlinePassed(Engine& engine);
// True, with quitFlag set, once the system asked the program to end (a
// signal): the run then ends as the game's own quit would, without asking the
// player.
bool endAskedBySystem(Engine& engine);
// True, with quitFlag set, once the run must end from outside: the system
// asked, or the deadline passed.
bool runMustEnd(Engine& engine);

// The stop check that long decoders and loaders ask between their steps: a
// termination signal or the deadline. It only reads, so any thread may ask;
// the caller that sees its work stopped calls runMustEnd to end the run.
StopCheck runStopCheck(const Engine& engine);

}  // namespace quillo

/*
 * Runs the game frame by frame until a quit message ends it. Each turn of mainLoop serves
 * engine-posted messages and platform events, checks the system's termination request and the
 * time-out, and runs one frame. A frame runs the task-tree passes, draws and presents the windows,
 * and paces itself to the frame rate. A quit request closes the window through a posted close
 * message; the quit message it leads to clears running and sets the exit code. Script timers are
 * shifted by the time the window spent inactive or stopped, so they leave that time out.
 */
#include "core/frame_loop.h"

#include "core/engine.h"
#include "display/display_setup.h"
#include "display/input_state.h"
#include "display/presentation.h"
#include "graphics/graphics_tables.h"
#include "media/media_hosts.h"
#include "sound/sound_service.h"
#include "vm/machine.h"

namespace quillo {

namespace {

// In milliseconds: a lateness of this much or more is set to zero rather than made up by skipping
// frames.
constexpr uint32_t forgottenOverrun = 250;  // a stall this long is not caught up

void serveMessage(Engine& engine, const PostedMessage& message) {
  switch (message.kind) {
    case PostedMessage::Kind::close:
      // A close the engine asked for goes past the close question. Without the
      // window there is nothing left to close, and the run ends at once.
      if (!closeWindow(engine, message.window)) {
        // A quit with value 0 then ends the loop with exit code 0.
        engine.loop.postedMessages.push_back({PostedMessage::Kind::quit, 0, 0});
      }
      break;
    case PostedMessage::Kind::quit:
      engine.loop.running = 0;
      engine.loop.exitCode = message.value;
      break;
    case PostedMessage::Kind::command:
      break;  // menu commands reach the script with the menus
  }
}

// Serves what the engine posted; false once the quit message was taken.
bool servePostedMessages(Engine& engine) {
  FrameLoop& loop = engine.loop;
  while (!loop.postedMessages.empty()) {
    const PostedMessage message = loop.postedMessages.front();
    // Popped before serving, so messages posted while serving are taken in this same loop.
    loop.postedMessages.pop_front();
    serveMessage(engine, message);
    if (!loop.running) return false;
  }
  return true;
}

}  // namespace

// Posted messages are served before the platform's events and again after each event, so a quit
// posted by the window procedure ends the drain at once.
bool drainMessages(Engine& engine) {
  if (!servePostedMessages(engine)) return false;
  Event event;
  while (engine.platform.pollEvent(event)) {
    windowProcedure(engine, event);
    if (!servePostedMessages(engine)) return false;
  }
  return engine.loop.running != 0;
}

int mainLoop(Engine& engine) {
  FrameLoop& loop = engine.loop;
  while (true) {
    // The return value is not needed here, because running is checked straight after.
    drainMessages(engine);
    if (!loop.running) break;
    endAskedBySystem(engine);
    if (loop.quitFlag) {
      // A report with quit made while a message was served, outside a frame,
      // still has to close the window; after that only messages are served.
      if (!loop.closeRequested) {
        requestClose(engine);
      } else {
        // The close is already posted; this waits without busy-looping until the quit message
        // clears running.
        engine.platform.sleep(1);
      }
      continue;
    }
    sampleMouse(engine);
    const bool mustStop = frame(engine) != 0;
    const bool limitReached = loop.frameLimit != 0 && loop.frameCounter >= loop.frameLimit;
    // Each of these ends the run through the same close path that a script's quit takes.
    if (mustStop || limitReached || deadlinePassed(engine)) requestClose(engine);
  }
  return loop.exitCode;
}

bool deadlinePassed(Engine& engine) {
  FrameLoop& loop = engine.loop;
  // A default time_point means that no deadline was set.
  if (loop.deadline == std::chrono::steady_clock::time_point{}) return false;
  if (std::chrono::steady_clock::now() < loop.deadline) return false;
  loop.timedOut = 1;
  loop.quitFlag = 1;
  return true;
}

bool endAskedBySystem(Engine& engine) {
  if (!engine.platform.terminationRequested()) return false;
  engine.loop.quitFlag = 1;
  return true;
}

// The two checks are ORed in order, so the deadline is not read once the system has asked to end.
bool runMustEnd(Engine& engine) { return endAskedBySystem(engine) || deadlinePassed(engine); }

// Only reads and sets no flags, so it can be asked from any thread. The engine must outlive the
// StopCheck.
StopCheck runStopCheck(const Engine& engine) {
  return {[](const void* context) {
            const Engine& engine = *static_cast<const Engine*>(context);
            const auto deadline = engine.loop.deadline;
            return engine.platform.terminationRequested() ||
                   (deadline != std::chrono::steady_clock::time_point{} &&
                    std::chrono::steady_clock::now() >= deadline);
          },
          &engine};
}

int runMachinePasses(Engine& engine, void (*pass)(Engine&)) {
  FrameLoop& loop = engine.loop;
  do {
    // Cleared before each pass, so only a pass that sets it again causes another one.
    loop.rerunFlag = 0;
    ++loop.passCounter;
    pass(engine);
    if (loop.quitFlag) return 1;
  } while (loop.rerunFlag != 0);
  return 0;
}

int frame(Engine& engine) {
  FrameLoop& loop = engine.loop;
  ++loop.frameCounter;
  // Counted and announced even for paused frames.
  engine.platform.frameStarted(loop.frameCounter);
  tendSoundService(engine);
  // A paused frame tends sound and nothing else, with no pacing or drawing.
  if (loop.pauseFlag) return 0;
  if (loop.quitFlag) return 1;
  if (loop.displayCountdown != 0) --loop.displayCountdown;
  if (loop.desktopRedrawCountdown != 0) --loop.desktopRedrawCountdown;  // nothing to redraw here
  // Once the countdown reaches zero, the window stops being resizable unless the configuration
  // asks for a sizing border.
  if (loop.styleCountdown != 0 && --loop.styleCountdown == 0 && !engine.config.sizingBorder) {
    engine.platform.setWindowResizable(engine.display.windows[0].handle, false);
  }
  sampleInput(engine);
  freezeBookkeeping(engine);

  if (runMachinePasses(engine, runTaskTree) != 0) return 1;
  updateLayers(engine);

  // A frame flagged for skipping by the previous pace, or one with a movie playing, runs logic but
  // does not compose or present.
  const bool draw = !loop.skipDrawing && !moviePlaying(engine);
  if (draw && !composeWindows(engine)) return 1;
  // The main window is first shown after the first composition, so it never appears without
  // content.
  if (!loop.firstFrameShown) {
    loop.firstFrameShown = 1;
    showMainWindowAtStart(engine);
  }
  const int nextSkips = pace(engine);
  updateMenuStrip(engine);
  if (draw) {
    if (!presentWindows(engine)) return 1;
    ++loop.drawnFramesThisSecond;
    resetDirtyAreas(engine);
  }
  if (loop.popupMenuRequest != 0) {
    const int chosen =
        trackPopupMenu(engine, loop.popupMenuRequest, loop.popupMenuX, loop.popupMenuY);
    loop.popupMenuRequest = 0;
    loop.postedMessages.push_back({PostedMessage::Kind::command, 0, chosen});
  }
  // Pace's answer applies to the next frame, not this one.
  loop.skipDrawing = static_cast<uint8_t>(nextSkips);
  return loop.quitFlag;
}

int pace(Engine& engine) {
  FrameLoop& loop = engine.loop;
  Platform& platform = engine.platform;
  // The frame period in 16.16 fixed point. At 60 fps step is 1092266; carrying the fraction gives
  // periods of 16 or 17 ms that average 1000/60.
  const uint32_t step = (1000u * 65536u) / static_cast<uint32_t>(loop.frameRate);
  const uint32_t now = platform.millis();
  loop.frameTime = now;
  loop.periodCarry = (loop.periodCarry & 0xFFFF) + step;
  const uint32_t period = loop.periodCarry >> 16;
  // Unsigned subtraction keeps this right when millis() wraps around.
  const uint32_t elapsed = now - loop.frameReference;

  int result = 0;
  if (elapsed < period) {
    platform.sleep(period - elapsed);
    // The reference moves by exactly one period rather than to the wake-up time, so sleep
    // overshoot does not add up into drift.
    loop.frameReference += period;
    loop.frameTime = platform.millis();
  } else {
    uint32_t over = elapsed - period;
    if (over >= forgottenOverrun) over = 0;
    // A skip is asked for only when frame skipping is on and the frame is at least three periods
    // late, for example 50 ms late at 16 ms.
    result = (over >= 3 * period && loop.frameSkip != 0) ? 1 : 0;
    loop.frameTime = loop.frameReference = now + over;
  }

  // Whole-second boundaries of the frame time publish this second's logic and drawn frame counts.
  if (loop.secondStart / 1000 != loop.frameTime / 1000) {
    loop.logicFramesLastSecond = loop.logicFramesThisSecond;
    loop.drawnFramesLastSecond = loop.drawnFramesThisSecond;
    loop.drawnFramesThisSecond = 0;
    loop.secondStart = loop.frameTime;
    loop.logicFramesThisSecond = 0;
  }
  ++loop.logicFramesThisSecond;
  return result;
}

void requestClose(Engine& engine) {
  engine.loop.quitFlag = 1;
  engine.loop.closeRequested = 1;
  engine.display.windows[0].closeMode = 2;  // whatever the script chose: the run ends
  engine.loop.postedMessages.push_back({PostedMessage::Kind::close, 0, 0});
}

// Unlike resetPacingClock, leaves the per-second counting alone.
void resetFrameReference(Engine& engine) { engine.loop.frameReference = engine.platform.millis(); }

void resetPacingClock(Engine& engine) {
  FrameLoop& loop = engine.loop;
  const uint32_t now = engine.platform.millis();
  loop.frameReference = loop.frameTime = loop.secondStart = now;
}

void freezeBookkeeping(Engine& engine) {
  FrameLoop& loop = engine.loop;
  // With runWhileInactive nothing freezes, and a freeze in progress is dropped without shifting
  // the timers.
  if (loop.runWhileInactive) {
    loop.timeFrozen = 0;
    return;
  }
  const bool active = engine.display.windows[0].active != 0;
  if (!active && !loop.timeFrozen) {
    loop.timeFrozen = 1;
    loop.freezeStart = engine.platform.millis();
  } else if (active && loop.timeFrozen) {
    // The frozen span is added to each running timer's base; after 5000 ms inactive, each base
    // grows by 5000, so reading from the base leaves out that span.
    const uint32_t delta = engine.platform.millis() - loop.freezeStart;
    for (size_t k = 0; k < loop.timerBase.size(); ++k) {
      if (loop.timerRunning[k]) loop.timerBase[k] += delta;
    }
    loop.timeFrozen = 0;
    loop.freezeStart = 0;
  }
}

void switchScriptTimer(Engine& engine, int timer, uint8_t run) {
  FrameLoop& loop = engine.loop;
  const auto k = static_cast<size_t>(timer);
  // An out-of-range timer, a negative one included since it converts to a huge size_t, is ignored.
  if (k >= loop.timerBase.size()) return;
  const uint32_t now = engine.platform.millis();
  if (run == 0 && loop.timerRunning[k]) {
    loop.timerRunning[k] = 0;
    loop.timerStopTime[k] = now;
  } else if (run == 1 && !loop.timerRunning[k]) {
    // The stopped span is added to the base, as on return from a freeze. Asking for the state a
    // timer already has changes nothing.
    loop.timerBase[k] += now - loop.timerStopTime[k];
    loop.timerStopTime[k] = 0;
    loop.timerRunning[k] = 1;
  }
}

int waitWhileFrozen(Engine& engine, int (*handler)(Engine&)) {
  FrameLoop& loop = engine.loop;
  // Polls every 10 ms, keeping sound and messages served, until freezeBookkeeping sees the window
  // active again; a run that must end returns 1 without calling handler.
  while (loop.timeFrozen) {
    freezeBookkeeping(engine);
    publishSoundHold(engine);
    reportSoundFailure(engine);
    drainMessages(engine);
    if (!loop.running || runMustEnd(engine) || loop.quitFlag) return 1;
    engine.platform.sleep(10);
  }
  return handler(engine);
}

}  // namespace quillo

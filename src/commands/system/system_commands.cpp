/*
 * Carries out the small system commands. Each one fetches its arguments into engine.vm.args and
 * returns -1 if that fails, then copies the given values into the current task, the loop, the
 * display or the switch state. An absent argument leaves its setting as it was. Values are cut to
 * their low byte or low 32 bits before they are stored. Every command returns 0 except after a
 * failed fetch, a wait that was just set, or, in systemSettings, a raised quit flag.
 */
#include "commands/system/system_commands.h"

#include "core/engine.h"
#include "display/window_requests.h"
#include "scriptdata/command_args.h"

namespace quillo {

namespace {

// Keeps the low 8 bits, so 256 stores as 0 and -1 as 255.
uint8_t lowByte(int64_t value) { return static_cast<uint8_t>(value); }
// Keeps the low 32 bits; read back as int32_t, 0x100000005 becomes 5 and 0xFFFFFFFF becomes -1.
uint32_t lowWord(int64_t value) { return static_cast<uint32_t>(value); }

}  // namespace

// wait [frames], [milliseconds]: pauses the running task; with neither (or
// both 0) the task goes on.
int waitCommand(Engine& engine) {
  if (fetchArguments(engine, slot::wait) != 0) return -1;
  const Arguments& args = engine.vm.args;
  ScriptTask& task = *engine.vm.currentTask;
  // Frames win: with both given and frames nonzero, the milliseconds are ignored, and -1 is
  // returned right after the count is set.
  if (const int64_t frames = args.value(arg::wait::frames, 0); frames != 0) {
    task.waitFrames = static_cast<int32_t>(lowWord(frames));
    return -1;
  }
  if (const int64_t milliseconds = args.value(arg::wait::milliseconds, 0); milliseconds != 0) {
    // The deadline is the platform clock plus the low 32 bits of the request, e.g. millis() 1000
    // and 250 gives waitUntil 1250.
    task.waitUntil = engine.platform.millis() + lowWord(milliseconds);
    return -1;
  }
  return 0;
}

// systemSettings [blockScreenSaver], [runWhileInactive], [gameWidth, gameHeight],
// [timer1-4]
int systemSettingsCommand(Engine& engine) {
  if (fetchArguments(engine, slot::systemSettings) != 0) return -1;
  const Arguments& args = engine.vm.args;
  // find gives null for an absent argument, so the screen-saver block changes only when the
  // argument is given.
  if (const FetchedArgument* block = args.find(arg::systemSettings::blockScreenSaver)) {
    setScreenSaverBlock(engine, lowByte(block->value));
  }
  // Only the active window can say whether it may run while inactive.
  if (const FetchedArgument* run = args.find(arg::systemSettings::runWhileInactive);
      run && engine.display.windows[0].active) {
    engine.loop.runWhileInactive = lowByte(run->value);
  }
  // A missing size reads as 0 and fails the positive test below, so a resize needs both sizes
  // given and both positive after the cut to 32 bits.
  const auto width = static_cast<int32_t>(lowWord(args.value(arg::systemSettings::gameWidth, 0)));
  const auto height = static_cast<int32_t>(lowWord(args.value(arg::systemSettings::gameHeight, 0)));
  if (width > 0 && height > 0) {
    setGameSize(engine, width, height);
    // In full screen only the picture is refitted to the new game size; otherwise the screen
    // itself takes that size.
    if (fullScreenOn(engine)) {
      refitFullScreenPicture(engine, width, height);
    } else {
      setScreenSize(engine, width, height);
    }
  }
  static constexpr uint8_t timers[] = {arg::systemSettings::timer1, arg::systemSettings::timer2,
                                       arg::systemSettings::timer3, arg::systemSettings::timer4};
  // Index k (0-3) selects timers[k]; each given argument switches its timer with the low byte of
  // its value.
  for (int k = 0; k < 4; ++k) {
    if (const FetchedArgument* run = args.find(timers[k])) {
      switchScriptTimer(engine, k, lowByte(run->value));
    }
  }
  // Checked after every setting has run; -1 is returned whenever the quit flag is set by now.
  return engine.loop.quitFlag ? -1 : 0;
}

// inputSwitches [keyboard], [joystick], [mouse]: which input devices the frame samples.
int inputSwitchesCommand(Engine& engine) {
  if (fetchArguments(engine, slot::inputSwitches) != 0) return -1;
  const Arguments& args = engine.vm.args;
  SwitchState& switches = engine.vm.switches;
  if (const FetchedArgument* keyboard = args.find(arg::inputSwitches::keyboard)) {
    switches.keyboardSampling = lowByte(keyboard->value);
  }
  if (const FetchedArgument* joystick = args.find(arg::inputSwitches::joystick)) {
    switches.joystickSampling = lowByte(joystick->value);
  }
  if (const FetchedArgument* mouse = args.find(arg::inputSwitches::mouse)) {
    // Turning the mouse off hides the cursor, turning it on shows it again.
    const uint8_t sampling = lowByte(mouse->value);
    // Only a change between exactly 1 and 0 touches the cursor; repeating the current value, or
    // any other value, only stores the sampling byte.
    if (switches.mouseSampling == 1 && sampling == 0) {
      switches.cursorRequest = 2;
      switches.cursorShown = 0;
    } else if (switches.mouseSampling == 0 && sampling == 1) {
      switches.cursorRequest = 1;
      switches.cursorShown = 1;
    }
    switches.mouseSampling = sampling;
  }
  return 0;
}

// commandSwitches commandN=...: argument n + 1 switches the missing-object
// errors of command n.
int commandSwitchesCommand(Engine& engine) {
  if (fetchArguments(engine, slot::commandSwitches) != 0) return -1;
  const Arguments& args = engine.vm.args;
  auto& switches = engine.vm.switches.missingObjectErrors;
  // Argument number n lands at index n - 1 of missingObjectErrors, e.g. argument 5 sets index 4;
  // numbers from maxArgumentNumber up are never read.
  for (int n = arg::commandSwitches::command1; n < maxArgumentNumber; ++n) {
    if (const FetchedArgument* value = args.find(n)) {
      switches[static_cast<size_t>(n - 1)] = lowByte(value->value);
    }
  }
  return 0;
}

}  // namespace quillo

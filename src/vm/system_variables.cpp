/*
 * Computes system variable values at read time from engine state, and sends writes to the few
 * writable integers on to the subsystems that keep them. The sys enum and the input range's end
 * are generated from one definition list, so the numbers follow that list. systemInteger tests the
 * mouse ranges, then the input range, then a switch; systemFloat and systemString each use their
 * own switch. Numbers they do not handle read as 0, 0.0 or the empty string. Call and return
 * parameters come from the current task's current call frame; task parameters come from the task's
 * own arrays.
 */
#include "vm/system_variables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <numbers>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "devtools/directx_version.h"
#include "display/input_state.h"
#include "display/screen_facts.h"
#include "display/window_events.h"
#include "files/settings_state.h"
#include "graphics/message_text.h"
#include "objects/object_tree.h"
#include "objects/object_tree_state.h"
#include "sound/sound_path.h"

namespace quillo {
namespace {

// The numbers scripts use for the engine's values, under the names scripts
// know them by.
namespace sys {
// Each single entry of the list becomes an enumerator with its number; range entries produce no
// name.
enum : uint32_t {
#define SYSTEM_VARIABLE(number, name, type, elements, writable) name = number,
#define SYSTEM_VARIABLE_RANGE(first, last, type, elements, writable)
#include "scriptdata/system_variables.def"
#undef SYSTEM_VARIABLE
#undef SYSTEM_VARIABLE_RANGE
};

// The input state runs from the key counters to the table's last number.
constexpr uint32_t firstInput = keyCounter;
// Takes the maximum over every entry, using a range's last number, so the bound follows the list
// with no edit here.
constexpr uint32_t lastInput = std::max({
#define SYSTEM_VARIABLE(number, name, type, elements, writable) uint32_t{number},
#define SYSTEM_VARIABLE_RANGE(first, last, type, elements, writable) uint32_t{last},
#include "scriptdata/system_variables.def"
#undef SYSTEM_VARIABLE
#undef SYSTEM_VARIABLE_RANGE
});
}  // namespace sys

// Local calendar fields of a time: year, month, day, day of the week (0 =
// Sunday), hour, minute, second, millisecond.
std::array<int64_t, 8> calendarFields(int64_t unixMillis) {
  // Division truncates toward zero, so -1500 gives seconds -1 and millis -500; the correction
  // turns that into -2 s and 500 ms, keeping the millisecond field in 0-999.
  int64_t seconds = unixMillis / 1000;
  int64_t millis = unixMillis % 1000;
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // If the conversion fails, every field reads 0.
  if (!localtime_r(&time, &local)) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec,  millis};
}

int64_t dateTime(Engine& engine, int64_t element) {
  // Elements 0-7 read the wall clock now, and 8-15 the same eight fields of the start time;
  // element 9 gives the start month (9 % 8 = 1). Any other element reads 0.
  if (element < 0 || element >= 16) return 0;
  const int64_t when =
      element < 8 ? engine.platform.wallClockMillis() : engine.vm.variables.startCalendarMillis;
  return calendarFields(when)[element % 8];
}

// Milliseconds on script timer `timer` (0-3); a stopped timer stands at its stop time.
int64_t timerElapsed(Engine& engine, int timer) {
  const FrameLoop& loop = engine.loop;
  // The timer index must be 0-3; both callers keep to that.
  const uint32_t now =
      loop.timerRunning[timer] ? engine.platform.millis() : loop.timerStopTime[timer];
  // The unsigned subtraction stays right across a wrap of the millisecond counter: base 0xFFFFFF00
  // and now 0x100 give 0x200, 512 ms, and the result is never negative.
  return static_cast<uint32_t>(now - loop.timerBase[timer]);
}

// The current call frame's first set holds the parameters it was called with,
// the second the values the last return handed back into it.
const ParameterSet* callParameters(const Engine& engine, bool returned) {
  const ScriptTask* task = engine.vm.currentTask;
  // callDepth indexes the frame array directly. A depth outside the array, or a frame not yet
  // made, yields null, and the readers then give 0 or empty.
  if (!task || task->callDepth >= maxStackDepth) return nullptr;
  const CallFrame* frame = task->callFrames[task->callDepth].get();
  if (!frame) return nullptr;
  return returned ? &frame->second : &frame->first;
}

// Parameters are numbered from 1 in scripts, so element e of a parameter
// variable is parameter e (its array index e - 1) and element 0 names none.
// -1 for an element that names no parameter of a set of `count`.
int parameterIndex(int64_t element, int count) {
  // With count 3, element 3 gives index 2, but element 4 gives -1 even though the arrays hold 16
  // slots. Callers pass maxParameters as the count for task parameters, which makes all of 1-16
  // readable.
  if (element < 1 || element > count || element > maxParameters) return -1;
  return static_cast<int>(element - 1);
}

int64_t callInteger(const Engine& engine, bool returned, int64_t element) {
  const ParameterSet* set = callParameters(engine, returned);
  if (!set) return 0;
  const int index = parameterIndex(element, set->count);
  return index < 0 ? 0 : set->integers[index];
}

// Element 0 is the set's count, element e whether parameter e was given.
int64_t callGiven(const Engine& engine, bool returned, int64_t element) {
  const ParameterSet* set = callParameters(engine, returned);
  if (!set) return 0;
  // Element 0 reports the count even when the set is empty.
  if (element == 0) return set->count;
  const int index = parameterIndex(element, set->count);
  return index < 0 ? 0 : set->given[index];
}

double callFloat(const Engine& engine, bool returned, int64_t element) {
  const ParameterSet* set = callParameters(engine, returned);
  if (!set) return 0;
  const int index = parameterIndex(element, set->count);
  return index < 0 ? 0 : set->floats[index];
}

std::string_view callString(const Engine& engine, bool returned, int64_t element) {
  const ParameterSet* set = callParameters(engine, returned);
  if (!set) return {};
  const int index = parameterIndex(element, set->count);
  return index < 0 ? std::string_view() : std::string_view(set->strings[index]);
}

int64_t loopIteration(const Engine& engine) {
  const ScriptTask* task = engine.vm.currentTask;
  // Reads the innermost open loop's iteration; outside any loop it reads 0.
  if (!task || task->loopDepth == 0 || task->loopDepth > maxStackDepth) return 0;
  return task->loopIteration[task->loopDepth - 1];
}

int64_t commandLineCount(const Engine& engine) {
  const std::string& count = engine.startup.commandArgs[0];
  int64_t value = 0;
  // commandArgs[0] holds the count as text. When it does not start with a number, from_chars
  // leaves value at 0; "12abc" reads as 12.
  std::from_chars(count.data(), count.data() + count.size(), value);
  return value;
}

int64_t mousePosition(const Engine& engine, uint32_t number, uint32_t first, bool vertical) {
  // Two numbers name the main window, the next three windows 2-4.
  const uint32_t window = number - first < 2 ? 0 : number - first - 1;
  const WindowRecord& record = engine.display.windows[window];
  return vertical ? record.mouseY : record.mouseX;
}

}  // namespace

int64_t systemInteger(Engine& engine, uint32_t number, int64_t element) {
  // Each mouse range spans five numbers. These ranges are tested before the input range, so they
  // win if they ever fall inside it.
  if (number >= sys::mouseX && number <= sys::mouseX + 4) {
    return mousePosition(engine, number, sys::mouseX, false);
  }
  if (number >= sys::mouseY && number <= sys::mouseY + 4) {
    return mousePosition(engine, number, sys::mouseY, true);
  }
  if (number >= sys::firstInput && number <= sys::lastInput) {
    return inputStateVariable(engine, number, element);
  }
  const ScriptTask* task = engine.vm.currentTask;
  switch (number) {
    case sys::dateTime:
      return dateTime(engine, element);
    case sys::timer:
      // Element 0 is the raw millisecond clock; elements 1-4 are script timers 0-3, and anything
      // else reads 0.
      if (element == 0) return engine.platform.millis();
      return element >= 1 && element <= 4 ? timerElapsed(engine, static_cast<int>(element - 1)) : 0;
    case sys::osCode:
      return engine.startup.osCode;
    case sys::graphicsLevel:
      return directXVersion(engine);
    case sys::soundEnabled:
      return engine.config.soundEnabled;
    case sys::totalMemory:
      return static_cast<int64_t>(engine.platform.memoryStatus().totalBytes);
    case sys::memoryLoad:
      return engine.platform.memoryStatus().loadPercent;
    case sys::availableMemory:
      return static_cast<int64_t>(engine.platform.memoryStatus().availableBytes);
    case sys::readOnlyData:
      return engine.startup.readOnlyDataFolder;
    case sys::debugMode:
      return engine.config.debugMode;
    case sys::commandLineCount:
      return commandLineCount(engine);
    case sys::droppedFileCount:
      return droppedFileCount(engine);
    case sys::loopIteration:
      return loopIteration(engine);
    case sys::nineHundredNinetyNine:
      return 999;
    case sys::callInteger:
    case sys::returnedInteger:
      return callInteger(engine, number == sys::returnedInteger, element);
    case sys::callGiven:
    case sys::returnedGiven:
      return callGiven(engine, number == sys::returnedGiven, element);
    case sys::taskInteger: {
      // Task parameters are not limited by a count: elements 1-16 are all readable, even when no
      // task command filled them.
      const int index = parameterIndex(element, maxParameters);
      return task && index >= 0 ? task->integerParameters[index] : 0;
    }
    case sys::dataFormatVersion:
      return dataFormatVersion;
    case sys::frameCounter:
      return static_cast<int64_t>(engine.loop.frameCounter);
    case sys::passCounter:
      return static_cast<int64_t>(engine.loop.passCounter);
    case sys::timer1:
      return timerElapsed(engine, 0);
    case sys::saveFolderChoice:
      return saveFolderChoice(engine);
    case sys::gpuComposition:
      return gpuCompositionOn(engine);
    case sys::desktopBitDepth:
      return desktopBitDepth(engine);
    case sys::monitorWidth:
      return monitorWidth(engine);
    case sys::monitorHeight:
      return monitorHeight(engine);
    case sys::maximizeRequest:
      return windowRequest(engine, WindowRequest::maximize);
    case sys::minimizeRequest:
      return windowRequest(engine, WindowRequest::minimize);
    case sys::closeRequest:
      return windowRequest(engine, WindowRequest::close);
    case sys::fullScreenRequest:
      return windowRequest(engine, WindowRequest::fullScreen);
    case sys::engineSettingsWord:
      return settingsScriptFlag(engine);
    case sys::systemCount:
      return engine.data.format.systemCount;
    case sys::taskCount:
      return taskRootEntryCount(engine);
    case sys::menuCommand:
      return menuCommand(engine);
    default:
      return 0;
  }
}

void storeSystemInteger(Engine& engine, uint32_t number, int64_t element, int64_t value) {
  // Only the input range and the numbers listed below are stored. An assignment to any other
  // number is dropped here.
  if (number >= sys::firstInput && number <= sys::lastInput) {
    storeInputStateVariable(engine, number, element, value);
    return;
  }
  switch (number) {
    case sys::droppedFileCount:
      setDroppedFileCount(engine, value);
      break;
    case sys::maximizeRequest:
      setWindowRequest(engine, WindowRequest::maximize, value);
      break;
    case sys::minimizeRequest:
      setWindowRequest(engine, WindowRequest::minimize, value);
      break;
    case sys::closeRequest:
      setWindowRequest(engine, WindowRequest::close, value);
      break;
    case sys::fullScreenRequest:
      setWindowRequest(engine, WindowRequest::fullScreen, value);
      break;
    case sys::menuCommand:
      setMenuCommand(engine, value);
      break;
    default:
      break;
  }
}

double systemFloat(Engine& engine, uint32_t number, int64_t element) {
  switch (number) {
    case sys::pi:
      // Every number other than pi, the call and return floats and the task floats reads as 0.0.
      return std::numbers::pi;
    case sys::callFloat:
    case sys::returnedFloat:
      return callFloat(engine, number == sys::returnedFloat, element);
    case sys::taskFloat: {
      const ScriptTask* task = engine.vm.currentTask;
      const int index = parameterIndex(element, maxParameters);
      return task && index >= 0 ? task->floatParameters[index] : 0;
    }
    default:
      return 0;
  }
}

bool systemString(Engine& engine, uint32_t number, int64_t element, std::string& out) {
  const Startup& startup = engine.startup;
  switch (number) {
    case sys::commandLine:
      // Word 0 is the program; commandArgs[0] holds the count.
      out = element >= 0 && element + 1 < static_cast<int64_t>(startup.commandArgs.size())
                ? startup.commandArgs[element + 1]
                : std::string();
      return true;
    case sys::droppedFile:
      // This is the only case that returns false; every other number, including unknown ones,
      // returns true.
      if (droppedFileName(engine, element, out)) return true;
      reportError(engine, error::indexOutOfRange, 1);
      return false;
    case sys::callString:
    case sys::returnedString:
      out = callString(engine, number == sys::returnedString, element);
      return true;
    case sys::taskString: {
      const ScriptTask* task = engine.vm.currentTask;
      const int index = parameterIndex(element, maxParameters);
      out = task && index >= 0 ? task->stringParameters[index] : std::string();
      return true;
    }
    case sys::exeFolder:
      out = startup.exeFolder;
      return true;
    case sys::dataFolder:
      out = startup.dataFolder;
      return true;
    case sys::saveFolder:
      out = saveDataFolder(engine);
      return true;
    case sys::appDataFolder:
      out = startup.appDataFolder;
      return true;
    case sys::documentsFolder:
      out = startup.documentsFolder;
      return true;
    case sys::messageText:
    case sys::messageCodes:
      // The message window text is read with selector 0 and its codes with selector 1.
      out = messageWindowText(engine, number == sys::messageText ? 0 : 1);
      return true;
    case sys::taskName:
      // The dispatcher keeps the running task's node; its name is the task's.
      out = engine.vm.currentTaskNode ? engine.vm.currentTaskNode->name : std::string();
      return true;
    case sys::character: {
      // The byte goes into a NUL-terminated buffer, so byte 0 gives the empty string.
      const char byte = static_cast<char>(element & 0xFF);
      // Only the low byte is kept, so element 0x141 gives 0x41. assign takes a count of 0 for byte
      // 0 and 1 otherwise.
      out.assign(byte == 0 ? 0 : 1, byte);
      return true;
    }
    case sys::layerPath:
      out = currentLayerPath(engine);
      return true;
    case sys::soundPath:
      out = currentSoundPath(engine);
      return true;
    case sys::menuPath:
      out = currentMenuPath(engine);
      return true;
    // taskPath and unknown numbers clear out and still return true.
    case sys::taskPath:  // tasks are always named from the root
    default:
      out.clear();
      return true;
  }
}

}  // namespace quillo

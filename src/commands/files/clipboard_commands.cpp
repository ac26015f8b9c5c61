#include "commands/files/clipboard_commands.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "files/field_file.h"
#include "scriptdata/command_args.h"
#include "storage/file_lookup.h"
#include "vm/variables.h"

namespace quillo {

namespace {

// A paste takes at most this many bytes of the clipboard's Shift-JIS text.
constexpr size_t pasteByteLimit = 1024;

// The first pasteByteLimit bytes of `text` without single-byte control
// characters (line ends, tabs, ...). A double-byte character is kept whole or,
// when its second byte lies past the limit or the text, dropped.
std::string pastedText(std::string_view text) {
  const size_t limit = std::min(text.size(), pasteByteLimit);
  std::string kept;
  kept.reserve(limit);
  for (size_t i = 0; i < limit;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (isLeadByte(byte)) {
      if (i + 1 >= limit) break;
      kept.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (byte >= 0x20) kept.push_back(text[i]);
    ++i;
  }
  return kept;
}

// 0 when the write went through or was skipped silently (an element outside
// the variable); -1 when it was reported (a variable of another kind).
int commandResult(Engine& engine, int written) {
  return written != 0 && engine.loop.quitFlag ? -1 : 0;
}

// Stores the file's fields into elements 0, 1, 2, ... of the string variable.
// A one-dimensional array too short for them grows to hold them all; any other
// variable keeps its shape and takes the fields that fit. The fields are
// counted before anything is made, so that the element limit and the budget
// refuse a growth at once, and then go from the file's bytes straight into the
// elements, each text asking the budget as it is stored.
int storeFields(Engine& engine, uint32_t number, std::span<const uint8_t> file) {
  const auto& table = engine.vm.variables.table;
  if (number >= table.size()) return 0;
  const Variable& variable = table[number];
  if (variable.type == stringValue && variable.dimensionCount == 1 && number >= firstUserVariable) {
    const int64_t count = storedFieldCount(file);
    if (count > variable.elementCount && resizeVector(engine, number, count) != 0) return -1;
  }
  int result = 0;
  int64_t element = 0;
  visitFields(file, [&](std::string_view field) {
    const int written = writeString(engine, number, element++, field);
    if (written != 0) result = commandResult(engine, written);
    return written == 0;
  });
  return result;
}

}  // namespace

// copyToClipboard copy, text: puts the text on the clipboard, in UTF-8. A
// system without a clipboard leaves it at that.
int copyToClipboardCommand(Engine& engine) {
  if (fetchArguments(engine, slot::copyToClipboard) != 0) return -1;
  const Arguments& args = engine.vm.args;
  if (!args.given(arg::copyToClipboard::copy) || !args.given(arg::copyToClipboard::text)) return 0;
  std::string_view text = args.text(arg::copyToClipboard::text);
  text = text.substr(0, text.find('\0'));  // the engine's texts end at their first NUL
  engine.platform.setClipboardText(sjisToUtf8(text));
  return 0;
}

// pasteFromClipboard paste, result: stores the start of the clipboard's text
// in the result variable; -1, without a report, when the clipboard holds no text.
int pasteFromClipboardCommand(Engine& engine) {
  if (fetchArguments(engine, slot::pasteFromClipboard) != 0) return -1;
  const Arguments& args = engine.vm.args;
  if (!args.given(arg::pasteFromClipboard::paste)) return 0;
  const std::optional<std::string> clipboard = engine.platform.clipboardText();
  if (!clipboard) return -1;
  const FetchedArgument* result = args.find(arg::pasteFromClipboard::result);
  if (!result) return 0;
  // Characters without a Shift-JIS form arrive as '?'.
  std::string sjis;
  utf8ToSjis(*clipboard, sjis);
  return commandResult(engine, writeString(engine, static_cast<uint32_t>(result->refVariable),
                                           result->refElement, pastedText(sjis)));
}

// fieldFile file, count, load, result: with load, stores the file's fields into
// the string array `result`; with count, stores their count there.
int fieldFileCommand(Engine& engine) {
  if (fetchArguments(engine, slot::fieldFile) != 0) return -1;
  namespace field = arg::fieldFile;
  const Arguments& args = engine.vm.args;
  const std::string name = replaceAsciiChar(args.text(field::file), '/', '\\');
  FileBlock file;
  if (!loadRequiredFile(engine, name, file)) return -1;
  const FetchedArgument* result = args.find(field::result);
  if (!result) return 0;
  const auto number = static_cast<uint32_t>(result->refVariable);

  if (args.given(field::load) && storeFields(engine, number, file) != 0) return -1;
  if (args.given(field::count)) {
    const int64_t count = countFields(file);
    const auto& table = engine.vm.variables.table;
    const bool isFloat = number < table.size() && table[number].type == floatValue;
    const int written =
        isFloat ? writeFloat(engine, number, result->refElement, static_cast<double>(count))
                : writeNumber(engine, number, result->refElement, count);
    return commandResult(engine, written);
  }
  return 0;
}

// frameRate framesPerSecond, frameSkip: a new rate starts a fresh one-second
// window of the frame counters, so that they never mix two rates.
int frameRateCommand(Engine& engine) {
  if (fetchArguments(engine, slot::frameRate) != 0) return -1;
  const Arguments& args = engine.vm.args;
  FrameLoop& loop = engine.loop;
  if (const FetchedArgument* rate = args.find(arg::frameRate::framesPerSecond)) {
    // The catalogue's check keeps it at 1 or more; the cap keeps it a positive
    // 32-bit number, so that pacing never divides by zero.
    loop.frameRate =
        static_cast<int32_t>(std::min<int64_t>(rate->value, std::numeric_limits<int32_t>::max()));
    loop.logicFramesLastSecond = loop.logicFramesThisSecond;
    loop.drawnFramesLastSecond = loop.drawnFramesThisSecond;
    loop.logicFramesThisSecond = 0;
    loop.drawnFramesThisSecond = 0;
    loop.secondStart = engine.platform.millis();
  }
  if (const FetchedArgument* skip = args.find(arg::frameRate::frameSkip)) {
    loop.frameSkip = static_cast<int32_t>(skip->value);  // the check looked at the low word
  }
  return 0;
}

}  // namespace quillo

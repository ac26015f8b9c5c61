#include "commands/system/dialog_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/sjis.h"
#include "core/engine.h"
#include "platform/dialogs.h"
#include "scriptdata/command_args.h"
#include "vm/arguments.h"
#include "vm/variables.h"

namespace quillo {

namespace {

// A typed text is kept up to this many bytes of Shift-JIS.
constexpr size_t typedTextByteLimit = 4096;
constexpr int32_t commentCharacterLimit = 256;
// What function 1 of the system command reports: the level of the command set
// this engine runs.
constexpr int64_t commandSetLevel = 502;

std::string_view untilNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The comment the comment dialog edits (Shift-JIS).
std::string& commentText(Engine& engine) { return engine.vm.comment; }

// The player needs the cursor to answer.
void prepareForDialog(Engine& engine) {
  engine.vm.switches.cursorShown = 1;
  engine.platform.setCursorVisible(true);
}

// Argument 15 makes a Yes/No/Cancel box. Otherwise any argument numbered after
// it (the default button and the icon among them) makes a Yes/No box, also
// over argument 14, which alone makes an OK/Cancel box.
MessageButtons buttonsFor(const Arguments& args) {
  namespace box = arg::messageBox;
  if (args.given(box::yesNoCancel)) return MessageButtons::yesNoCancel;
  for (int number = box::yesNoCancel + 1; number < maxArgumentNumber; ++number) {
    if (args.given(number)) return MessageButtons::yesNo;
  }
  return args.given(box::okCancel) ? MessageButtons::okCancel : MessageButtons::ok;
}

int buttonCount(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::ok:
      return 1;
    case MessageButtons::okCancel:
    case MessageButtons::yesNo:
      return 2;
    case MessageButtons::yesNoCancel:
      return 3;
  }
  return 1;
}

// OK 1, Cancel 2 in the OK boxes; Yes 1, No 2, Cancel 3 in the Yes boxes.
int64_t answerCode(MessageButtons buttons, MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::ok:
    case MessageAnswer::yes:
      return 1;
    case MessageAnswer::no:
      return 2;
    case MessageAnswer::cancel:
      return buttons == MessageButtons::yesNo || buttons == MessageButtons::yesNoCancel ? 3 : 2;
  }
  return 1;
}

// A typed text as the engine keeps it: Shift-JIS (a character without a
// Shift-JIS form becomes '?'), at most `maxCharacters` characters (a
// double-byte character counts as one; 0 or less: any number) and at most
// typedTextByteLimit bytes, never cut inside a character.
std::string keptText(std::string_view utf8, int64_t maxCharacters) {
  std::string sjis;
  utf8ToSjis(utf8, sjis);
  size_t end = 0;
  for (int64_t characters = 0;
       end < sjis.size() && (maxCharacters <= 0 || characters < maxCharacters); ++characters) {
    const bool doubleByte =
        isLeadByte(static_cast<unsigned char>(sjis[end])) && end + 1 < sjis.size();
    const size_t next = end + (doubleByte ? 2 : 1);
    if (next > typedTextByteLimit) break;
    end = next;
  }
  sjis.resize(end);
  return sjis;
}

// Stores into the variable element the argument names, when the script gave
// it. False when the write was refused with a report (a variable of another
// kind); an element outside the variable is skipped silently.
bool storeNumber(Engine& engine, const FetchedArgument* target, int64_t value) {
  if (target == nullptr) return true;
  const int written =
      writeNumber(engine, static_cast<uint32_t>(target->refVariable), target->refElement, value);
  return written == 0 || !engine.loop.quitFlag;
}

bool storeText(Engine& engine, const FetchedArgument* target, std::string_view sjis) {
  if (target == nullptr) return true;
  const int written =
      writeString(engine, static_cast<uint32_t>(target->refVariable), target->refElement, sjis);
  return written == 0 || !engine.loop.quitFlag;
}

int textInput(Engine& engine, TextRequest request) {
  namespace box = arg::messageBox;
  const Arguments& args = engine.vm.args;
  request.initialText = sjisToUtf8(untilNul(args.text(box::defaultInput)));
  request.maxCharacters = static_cast<int32_t>(std::clamp<int64_t>(
      args.value(box::maximumLength, 0), 0, std::numeric_limits<int32_t>::max()));
  const std::optional<TextAnswer> answer = engine.platform.askText(request);
  if (!answer) return -1;
  if (!answer->ok) return 0;  // closed without OK: the variables keep their values
  const bool stored =
      storeNumber(engine, args.find(box::resultNumber), 1) &&
      storeText(engine, args.find(box::resultText), keptText(answer->text, request.maxCharacters));
  return stored ? 0 : -1;
}

// The comment dialog: OK keeps the typed text as the comment and stores 1,
// Cancel keeps the comment it opened with and stores 0.
int editComment(Engine& engine) {
  namespace call = arg::systemCall;
  const Arguments& args = engine.vm.args;
  std::string& comment = commentText(engine);
  if (args.given(call::comment)) comment = untilNul(args.text(call::comment));
  prepareForDialog(engine);
  TextRequest request;
  request.caption = "コメント編集";
  request.initialText = sjisToUtf8(comment);
  request.maxCharacters = commentCharacterLimit;
  request.cancellable = true;
  const std::optional<TextAnswer> answer = engine.platform.askText(request);
  if (!answer) return -1;
  if (answer->ok) comment = keptText(answer->text, commentCharacterLimit);
  return storeNumber(engine, args.find(call::result), answer->ok ? 1 : 0) ? 0 : -1;
}

}  // namespace

// messageBox caption, text, ...: a message box, or with textInput the
// text-input dialog; the answer goes into resultNumber (and the typed text into
// resultText). -1 when the platform can make no dialog.
int messageBoxCommand(Engine& engine) {
  if (fetchArguments(engine, slot::messageBox) != 0) return -1;
  namespace box = arg::messageBox;
  const Arguments& args = engine.vm.args;
  const std::string caption = sjisToUtf8(untilNul(args.text(box::caption)));
  const std::string text = sjisToUtf8(untilNul(args.text(box::text)));
  prepareForDialog(engine);
  if (args.given(box::textInput)) {
    TextRequest request;
    request.caption = caption;
    request.prompt = text;
    return textInput(engine, std::move(request));
  }

  MessageBoxRequest request;
  request.caption = caption;
  request.text = text;
  request.buttons = buttonsFor(args);
  // The catalogue keeps the default button in 1..3 and the icon in 0..4; a
  // default past the box's buttons falls back to the first, as the system's does.
  const int64_t defaultButton = args.value(box::defaultButton, 1) - 1;
  request.defaultButton =
      defaultButton < buttonCount(request.buttons) ? static_cast<uint8_t>(defaultButton) : 0;
  request.icon = static_cast<MessageIcon>(args.value(box::icon, 0));
  const std::optional<MessageAnswer> answer = engine.platform.showMessageBox(request);
  if (!answer) return -1;
  return storeNumber(engine, args.find(box::resultNumber), answerCode(request.buttons, *answer))
             ? 0
             : -1;
}

// systemCall function, result, ...: 1 the command-set level, 10201 the comment
// dialog, 10205 the comment. 1001 and 1002 call into an extension library that
// this platform never loads: like any other function, they do nothing.
int systemCallCommand(Engine& engine) {
  if (fetchArguments(engine, slot::systemCall) != 0) return -1;
  namespace call = arg::systemCall;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(call::result);
  switch (args.value(call::function, 0)) {
    case 1:
      return storeNumber(engine, result, commandSetLevel) ? 0 : -1;
    case 10201:
      return editComment(engine);
    case 10205:
      return storeText(engine, result, commentText(engine)) ? 0 : -1;
    default:
      return 0;
  }
}

}  // namespace quillo

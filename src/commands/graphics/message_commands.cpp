#include "commands/graphics/message_commands.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/graphics/layer_lookup.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "graphics/message_text.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "vm/command_helpers.h"
#include "vm/expressions.h"
#include "vm/script_task.h"
#include "vm/variables.h"

namespace quillo {

namespace {

namespace settingsArg = arg::messageSettings;

constexpr int32_t noKey = 1023;
// A story text may bring the queued bytes up to 8190; a value text up to 8189.
constexpr int64_t storyTextLimit = messageQueueSize - 1;
constexpr int64_t valueTextLimit = messageQueueSize - 3;
constexpr size_t maxValueTextLength = 1024;

int reportQueueFull(Engine& engine) {
  reportError(engine, error::messageQueueFull, 1);
  return -1;
}

// A value as the message shows it: an integer in decimal, a real as "%f".
void formatNumber(int64_t value, std::string& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.assign(digits, end);
}
void formatReal(double value, std::string& out) {
  char digits[512];  // "%f" of the largest double takes 316 bytes
  const int length = std::snprintf(digits, sizeof digits, "%f", value);
  out.assign(digits, static_cast<size_t>(std::max(length, 0)));
}

// Control characters and bytes that are no printable single-byte character
// become spaces; double-byte characters stay as they are.
void replaceUnprintable(std::string& text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (isLeadByte(byte) && at + 1 < text.size()) {
      ++at;
    } else if (byte < 32 || byte > 126) {
      text[at] = ' ';
    }
  }
}

// The two words of the command's argument section that the compiler leaves
// there for the task to report; nothing when the body ends before them.
void copyBlockWords(const ScriptBody& body, int32_t command, ScriptTask& task) {
  const uint64_t at = body.firstArgument[static_cast<size_t>(command)];
  if (at + 8 > body.file.size()) return;
  std::memcpy(&task.blockWordA, body.file.data() + at, 4);
  std::memcpy(&task.blockWordB, body.file.data() + at + 4, 4);
}

// Argument 0: the message layer. False after a report.
bool setMessageLayer(Engine& engine, std::string_view name) {
  const NamedLayer named = findNamedLayer(engine, name, nullptr);
  if (named.failed) return false;
  if (!named.node || !named.node->layer) {
    reportError(engine, error::layerNotFound, 1,
                {commandName(engine, slot::messageSettings), named.path});
    return false;
  }
  TextState& state = engine.message;
  if (state.target && state.target->layer) state.target->layer->isTextTarget = 0;
  state.target = named.node;
  named.node->layer->isTextTarget = 1;
  return true;
}

// Arguments first..first + 3: a key set; 0 stands for no key.
void setKeys(const Arguments& args, int first, std::array<int32_t, 4>& keys) {
  for (int k = 0; k < 4; ++k) {
    if (const FetchedArgument* key = args.find(first + k)) {
      keys[static_cast<size_t>(k)] = key->value == 0 ? noKey : static_cast<int32_t>(key->value);
    }
  }
}

}  // namespace

// text "...": queues the story text, one entry per character.
int textCommand(Engine& engine) {
  if (fetchArguments(engine, slot::text) != 0) return -1;
  const std::span<const uint8_t> text = engine.vm.args.raw(arg::text::text);
  TextState& state = engine.message;
  if (state.textLength + std::ssize(text) >= storyTextLimit || !queueMessageText(state, text)) {
    return reportQueueFull(engine);
  }
  return 0;
}

// valueText value: queues the value as text.
int valueTextCommand(Engine& engine) {
  if (fetchArguments(engine, slot::valueText) != 0) return -1;
  Arguments& args = engine.vm.args;
  const uint8_t position = args.position[arg::valueText::value];
  if (position == 0) return 0;
  FetchedArgument& argument = args.at[position];
  // The argument's text buffer, which a raw fetch leaves unused, holds the
  // value: reserved once, it keeps the command from allocating.
  std::string& value = argument.text;
  if (value.capacity() < maxStringLength) value.reserve(maxStringLength);
  value.clear();
  const uint8_t type = static_cast<uint8_t>(argument.valueType);
  switch (static_cast<ArgumentValueType>(type)) {
    case ArgumentValueType::floating:
      formatReal(evaluateFloatOfType(engine, type, argument.code), value);
      break;
    case ArgumentValueType::text:
    case ArgumentValueType::floatingText:
      evaluateStringOfType(engine, type, argument.code, value);
      break;
    default:
      formatNumber(evaluateIntegerOfType(engine, type, argument.code), value);
      break;
  }
  if (engine.vm.expressions.failed) return -1;
  if (value.size() > maxValueTextLength) {
    reportError(engine, error::valueTextTooLong, 1);
    return -1;
  }
  TextState& state = engine.message;
  replaceUnprintable(value);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(value.data()),
                                       value.size());
  if (state.textLength + std::ssize(bytes) > valueTextLimit || !queueMessageText(state, bytes)) {
    return reportQueueFull(engine);
  }
  return 0;
}

// endMessage: closes the block and suspends the task until the block has been
// shown. In message mode the block gets its automatic click wait, newline and
// page clear; otherwise the queue is emptied once it has been shown.
int endMessageCommand(Engine& engine) {
  if (fetchArguments(engine, slot::endMessage) != 0) return -1;
  ScriptTask& task = *engine.vm.currentTask;
  copyBlockWords(*task.body, engine.vm.currentCommand, task);
  TextState& state = engine.message;
  bool queued = true;
  if (state.messageMode != 0) {
    if (state.autoClickWait) queued = queueMessageCode(state, messageCode::clickWait, false);
    if (state.autoNewline) queued = queued && queueMessageCode(state, messageCode::newline, true);
    if (state.autoPageClear) {
      queued = queued && queueMessageCode(state, messageCode::clearPage, false);
    }
  } else {
    state.blockFinished = 1;
  }
  if (!queued || !queueMessageCode(state, messageCode::blockEnd, false)) {
    return reportQueueFull(engine);
  }
  task.suspended = 1;
  return -1;
}

// messageSettings: the message layer, mode, keys and delay, and codes queued
// at once.
int messageSettingsCommand(Engine& engine) {
  if (fetchArguments(engine, slot::messageSettings) != 0) return -1;
  const Arguments& args = engine.vm.args;
  TextState& state = engine.message;
  if (const FetchedArgument* layer = args.find(settingsArg::layer)) {
    if (!setMessageLayer(engine, layer->text)) return -1;
  }
  if (const FetchedArgument* mode = args.find(settingsArg::messageMode)) {
    state.messageMode = static_cast<uint8_t>(mode->value);
  }
  setKeys(args, settingsArg::advanceKey1, state.advanceKeys);
  setKeys(args, settingsArg::skipKey1, state.skipKeys);
  if (const FetchedArgument* delay = args.find(settingsArg::charDelay)) {
    state.charDelay = static_cast<int32_t>(delay->value);
  }
  if (args.value(settingsArg::clickWait, 0) == 1) {
    if (!queueMessageCode(state, messageCode::clickWait, false)) return reportQueueFull(engine);
    // In message mode the script stops here for this pass.
    if (state.messageMode != 0) return -1;
  }
  const struct {
    int argument;
    uint8_t code;
  } sizedCodes[] = {
      {settingsArg::newline, messageCode::newline},
      {settingsArg::clearPage, messageCode::clearPage},
      {settingsArg::newlineAlternate, messageCode::newlineAlternate},
      {settingsArg::clearPageAlternate, messageCode::clearPageAlternate},
  };
  for (const auto& sized : sizedCodes) {
    if (args.value(sized.argument, 0) == 1 && !queueMessageCode(state, sized.code, true)) {
      return reportQueueFull(engine);
    }
  }
  if (args.value(settingsArg::finishBlock, 0) == 1) {
    state.blockFinished = 1;
    clearMessageQueue(state);
  }
  if (const FetchedArgument* value = args.find(settingsArg::autoNewline)) {
    state.autoNewline = static_cast<int32_t>(value->value);
  }
  if (const FetchedArgument* value = args.find(settingsArg::autoPageClear)) {
    state.autoPageClear = static_cast<int32_t>(value->value);
  }
  if (const FetchedArgument* value = args.find(settingsArg::autoClickWait)) {
    state.autoClickWait = static_cast<int32_t>(value->value);
  }
  return 0;
}

// messageInformation result, one selector: a value of the message display.
int messageInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::messageInformation) != 0) return -1;
  namespace selector = arg::messageInformation;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(selector::result);
  if (!result) return 0;
  const TextState& state = engine.message;
  const struct {
    int selector;
    int64_t value;
  } answers[] = {
      {selector::messageMode, state.messageMode},
      {selector::penX, state.penX},
      {selector::penY, state.penY},
      {selector::waitingForClick, state.waitingForClick},
      {selector::autoNewline, state.autoNewline},
      {selector::autoPageClear, state.autoPageClear},
      {selector::autoClickWait, state.autoClickWait},
  };
  for (const auto& answer : answers) {
    if (!args.given(answer.selector)) continue;
    writeNumber(engine, static_cast<uint32_t>(result->refVariable), result->refElement,
                answer.value);
    break;
  }
  return 0;
}

}  // namespace quillo

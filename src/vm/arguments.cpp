#include "vm/arguments.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/command_table.h"
#include "vm/expressions.h"

namespace quillo {

namespace {

enum class StringEvaluation : uint8_t { byValueType, integerArithmetic };

// Body or catalogue data that would make the fetch read outside its tables.
int malformedData(Engine& engine, int command, int argumentNumber) {
  reportError(engine, error::malformedCode, 1, {command, argumentNumber});
  return 1;
}

// 0 when `value` passes check `code`, otherwise reported. Codes the engine does
// not know accept anything, as unknown fetch kinds fetch nothing.
int checkRange(Engine& engine, const CatalogueCommand& command, int argumentNumber, uint8_t code,
               int64_t value) {
  if (code >= rangeCheckCount || rangeChecks[code].rule == RangeRule::none) return 0;
  const RangeCheck& check = rangeChecks[code];
  const std::string_view commandName = command.name;
  const std::string_view argumentName = command.argumentNames[argumentNumber];
  // The unsigned low word lets one comparison catch values below the minimum too.
  const uint32_t low = static_cast<uint32_t>(value);
  auto lowWordIn = [low](int64_t minimum, int64_t maximum) {
    return low - static_cast<uint32_t>(minimum) <= static_cast<uint32_t>(maximum - minimum);
  };
  auto outOfRange = [&](int64_t minimum, int64_t maximum) {
    reportError(engine, error::argumentOutOfRange, 1,
                {commandName, argumentName, value, minimum, maximum});
    return 1;
  };
  switch (check.rule) {
    case RangeRule::none:
      return 0;
    case RangeRule::atLeast:
      if (value >= check.minimum) return 0;
      reportError(engine, error::argumentBelowMinimum, 1,
                  {commandName, argumentName, value, check.minimum});
      return 1;
    case RangeRule::lowWord:
      return lowWordIn(check.minimum, check.maximum) ? 0 : outOfRange(check.minimum, check.maximum);
    case RangeRule::colourOrMinusOne:
      if (lowWordIn(check.minimum, check.maximum)) return 0;
      reportError(engine, error::notColourOrMinusOne, 1, {commandName, argumentName, value});
      return 1;
    case RangeRule::colour:
      if (lowWordIn(check.minimum, check.maximum)) return 0;
      reportError(engine, error::notColour, 1, {commandName, argumentName, value});
      return 1;
    case RangeRule::belowGameWidth:
    case RangeRule::belowGameHeight: {
      const int64_t size = check.rule == RangeRule::belowGameWidth ? engine.config.gameWidth
                                                                   : engine.config.gameHeight;
      return lowWordIn(0, size - 1) ? 0 : outOfRange(0, size - 1);
    }
    case RangeRule::signedRange:
      if (value < check.minimum) {
        reportError(engine, error::argumentNegative, 1, {commandName, argumentName, value});
        return 1;
      }
      if (value > check.maximum) {
        reportError(engine, error::argumentAboveMaximum, 1,
                    {commandName, argumentName, value, check.maximum});
        return 1;
      }
      return 0;
  }
  return 0;
}

// A jump whose label was found at load keeps the label index in its length, so
// it has no expression to hand over; every other record's must fit the body.
bool hasExpression(const ScriptBody& body, const DecodedArgument& argument) {
  const ArgumentRecord& record = argument.record;
  return record.length >= resolvedLabelMarker ? record.offset <= body.expressionsSize
                                              : argument.fits;
}

// The record's byte code, for the commands that read it themselves.
std::span<const uint8_t> byteCodeOf(const ScriptBody& body, const DecodedArgument& argument) {
  const ArgumentRecord& record = argument.record;
  if (record.length >= resolvedLabelMarker)
    return {body.file.data() + body.expressionsOffset + record.offset, 0};
  return body.expression(record);
}

void copyReference(const ExpressionState& evaluation, FetchedArgument& argument) {
  argument.refVariable = evaluation.lastVariable;
  argument.refElement = static_cast<int32_t>(evaluation.lastElement);
  argument.refFlag = evaluation.lastIsReference;
}

// Every position a fetch sets belongs to one of its records, so forgetting
// the last fetch's records clears them all.
void forgetLastFetch(Arguments& args) {
  for (int i = 1; i <= args.fetchedCount; ++i) {
    const int32_t number = args.at[i].number;
    if (number >= 0 && number < maxArgumentNumber) args.position[number] = 0;
  }
  args.fetchedCount = 0;
}

int fetch(Engine& engine, int command, StringEvaluation strings) {
  Arguments& args = engine.vm.args;
  forgetLastFetch(args);

  const ScriptTask* task = engine.vm.currentTask;
  const ScriptBody* body = task ? task->body : nullptr;
  const auto& catalogue = engine.data.catalogue.commands;
  const int32_t current = engine.vm.currentCommand;
  if (!body || current < 0 || static_cast<uint32_t>(current) >= body->commandCount || command < 0 ||
      static_cast<size_t>(command) >= catalogue.size())
    return malformedData(engine, command, -1);
  const CatalogueCommand& entry = catalogue[command];

  args.fetchedCount = body->argumentCounts[current];
  const DecodedArgument* decoded = body->arguments(static_cast<uint32_t>(current));
  for (int i = 1; i <= args.fetchedCount; ++i) {
    const DecodedArgument& source = decoded[i - 1];
    const ArgumentRecord& record = source.record;
    FetchedArgument& argument = args.at[i];
    argument.number = record.number;
    argument.valueType = record.valueType;
    argument.extra = record.extra;
    argument.length = static_cast<int32_t>(record.length);
    argument.offset = static_cast<int32_t>(record.offset);
    if (record.number >= maxArgumentNumber || record.number >= entry.argumentFetchKind.size() ||
        !hasExpression(*body, source))
      return malformedData(engine, command, record.number);
    args.position[record.number] = static_cast<uint8_t>(i);
    argument.constantLabel = source.constantLabel;

    ExpressionState& evaluation = engine.vm.expressions;
    switch (static_cast<FetchKind>(entry.argumentFetchKind[record.number])) {
      case FetchKind::number:
        argument.value = evaluateIntegerOfType(engine, record.valueType, source.code);
        copyReference(evaluation, argument);
        break;
      case FetchKind::text:
        if (argument.text.capacity() < maxStringLength) argument.text.reserve(maxStringLength);
        // A result that is not a string leaves nothing behind from an earlier command.
        argument.text.clear();
        if (source.constantLabel >= 0) {
          // The name was looked up at load; a constant has nothing to report.
        } else if (strings == StringEvaluation::integerArithmetic) {
          evaluateString(engine, source.code, argument.text);
        } else {
          evaluateStringOfType(engine, record.valueType, source.code, argument.text);
        }
        copyReference(evaluation, argument);
        break;
      case FetchKind::raw:
        argument.raw = byteCodeOf(*body, source);
        argument.code = source.code;
        break;
      default:
        break;
    }
    if (checkRange(engine, entry, record.number, entry.argumentCheck[record.number],
                   argument.value) != 0)
      return 1;
  }
  return 0;
}

}  // namespace

int fetchArguments(Engine& engine, int command) {
  return fetch(engine, command, StringEvaluation::byValueType);
}

int fetchCallArguments(Engine& engine, int command) {
  return fetch(engine, command, StringEvaluation::integerArithmetic);
}

}  // namespace quillo

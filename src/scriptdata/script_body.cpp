#include "scriptdata/script_body.h"

#include <cstdio>
#include <cstring>

#include "common/byte_reader.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/command_args.h"
#include "storage/file_lookup.h"
#include "vm/command_slots.h"
#include "vm/expressions.h"
#include "vm/variables.h"

namespace quillo {

void ScriptBody::setArgument(uint32_t command, uint32_t index, const ArgumentRecord& record) {
  std::memcpy(file.data() + firstArgument[command] + index * argumentRecordSize, &record,
              sizeof record);
  DecodedArgument& argument = decoded[firstDecoded[command] + index];
  argument.record = record;
  argument.fits = expressionFits(record);
  if (record.length >= resolvedLabelMarker) argument.code = {};
}

std::span<const uint8_t> ScriptBody::expression(const ArgumentRecord& record) const {
  if (!expressionFits(record)) return {};
  return {file.data() + expressionsOffset + record.offset, record.length};
}

bool ScriptBody::expressionFits(const ArgumentRecord& record) const {
  return uint64_t{record.offset} + record.length <= expressionsSize;
}

uint32_t ScriptBody::line(uint32_t command) const {
  uint32_t value;
  std::memcpy(&value, file.data() + linesOffset + 4 * command, sizeof value);
  return value;
}

std::string scriptBodyName(uint32_t script) {
  char name[32];
  std::snprintf(name, sizeof name, "qlbin\\qlt%05u.qbn", script);
  return name;
}

namespace {

// Every record's expression, translated once; the views are taken when all are
// in place, since translating moves the steps.
void translateArguments(ScriptBody& body) {
  size_t records = 0;
  for (const uint8_t count : body.argumentCounts) records += count;
  body.decoded.assign(records, {});
  body.firstDecoded.resize(body.commandCount);
  body.translated.clear();
  std::vector<StepRange> ranges(records);
  size_t at = 0;
  for (uint32_t i = 0; i < body.commandCount; ++i) {
    body.firstDecoded[i] = static_cast<uint32_t>(at);
    for (uint32_t a = 0; a < body.argumentCounts[i]; ++a, ++at) {
      DecodedArgument& argument = body.decoded[at];
      std::memcpy(&argument.record,
                  body.file.data() + body.firstArgument[i] + a * argumentRecordSize,
                  sizeof argument.record);
      argument.fits = body.expressionFits(argument.record);
      if (argument.fits && argument.record.length < resolvedLabelMarker)
        ranges[at] = body.translated.translate(body.expression(argument.record));
    }
  }
  for (size_t k = 0; k < records; ++k)
    if (ranges[k].count != 0) body.decoded[k].code = body.translated.view(ranges[k]);
}

}  // namespace

bool parseScriptBody(std::vector<uint8_t> file, const std::array<uint8_t, 4>& scriptKey,
                     ScriptBody& body) {
  ByteReader header(file.data(), file.size());
  header.seek(8);
  const uint32_t commands = header.u32();
  const uint64_t sizes[4] = {header.u32(), header.u32(), header.u32(), header.u32()};
  if (!header.ok() || file.size() < scriptBodyHeaderSize) return false;
  // The sections lie back to back after the header and must fit the file.
  uint64_t starts[4];
  uint64_t at = scriptBodyHeaderSize;
  for (int s = 0; s < 4; ++s) {
    starts[s] = at;
    at += sizes[s];
  }
  if (at > file.size() || sizes[0] != 4ull * commands || sizes[3] < 4ull * commands) return false;

  for (int s = 0; s < 4; ++s) {
    uint8_t* section = file.data() + starts[s];
    for (uint64_t i = 0; i < sizes[s]; ++i) section[i] ^= scriptKey[i % 4];
  }

  body.commandCount = commands;
  body.commandNumbers.resize(commands);
  body.commandBytes.resize(commands);
  body.argumentCounts.resize(commands);
  body.firstArgument.resize(commands);
  uint64_t argumentAt = starts[1];
  for (uint32_t i = 0; i < commands; ++i) {
    const uint8_t* record = file.data() + starts[0] + 4ull * i;
    body.commandNumbers[i] = record[0];
    body.argumentCounts[i] = record[1];
    body.commandBytes[i] = record[2];
    body.firstArgument[i] = static_cast<uint32_t>(argumentAt);
    argumentAt += argumentRecordSize * record[1];
  }
  if (argumentAt > starts[1] + sizes[1]) return false;
  body.expressionsOffset = starts[2];
  body.expressionsSize = sizes[2];
  body.linesOffset = starts[3];
  body.file = std::move(file);
  translateArguments(body);
  return true;
}

namespace {

int frozenCommand(Engine& engine);

// Label names written as constants are looked up once, at load.
void foldConstantLabels(Engine& engine, ScriptBody& body) {
  setConstantMode(engine, true);
  std::string name;
  const LabelTable& labels = engine.data.labels;
  auto constantLabel = [&](const DecodedArgument& argument) {
    if (!argument.fits) return -1;
    name.clear();
    evaluateString(engine, argument.code, name);
    if (engine.vm.expressions.notConstant) return -1;
    return findLabel(labels, name);
  };
  for (uint32_t i = 0; i < body.commandCount; ++i) {
    if (body.argumentCounts[i] == 0) continue;
    if (body.commandNumbers[i] == slot::jump) {
      ArgumentRecord record = body.argument(i, 0);
      const int label = constantLabel(body.arguments(i)[0]);
      if (label >= 0) {
        record.length = resolvedLabelMarker + static_cast<uint32_t>(label);
        body.setArgument(i, 0, record);
      }
    } else if (body.commandNumbers[i] == slot::call) {
      for (uint32_t a = 0; a < body.argumentCounts[i]; ++a) {
        ArgumentRecord record = body.argument(i, a);
        if (record.number != 0) continue;
        const int label = constantLabel(body.arguments(i)[a]);
        body.decoded[body.firstDecoded[i] + a].constantLabel = label;
        // The index shares bytes 2-3 with the value type and extra byte; 0 there
        // means "look the name up when the call runs", and so must an index
        // that does not fit in 16 bits.
        const uint16_t folded = label > 0 && label <= 0xFFFF ? static_cast<uint16_t>(label) : 0;
        record.valueType = static_cast<uint8_t>(folded);
        record.extra = static_cast<uint8_t>(folded >> 8);
        body.setArgument(i, a, record);
      }
    }
  }
  setConstantMode(engine, false);
}

int frozenCommand(Engine& engine) {
  const ScriptTask* task = engine.vm.currentTask;
  if (!task || !task->body) return 0;
  return waitWhileFrozen(engine, task->body->handlers[1][engine.vm.currentCommand]);
}

}  // namespace

int loadScriptBody(Engine& engine, uint32_t script) {
  auto& bodies = engine.data.scriptBodies;
  if (script >= bodies.size()) return 0;
  if (bodies[script]) return 1;

  const std::string name = scriptBodyName(script);
  FileLocation location;
  if (findFile(engine, name, location, false) != FindStatus::found) return 0;
  if (loadFoundFile(engine, location, name) != LoadStatus::loaded) return 0;
  auto body = std::make_unique<ScriptBody>();
  if (!parseScriptBody(std::move(location.data), engine.files.keys.scriptKey, *body)) {
    reportErrorPlain(engine, error::fileUnreadable, 1, {name});
    return 0;
  }
  const CommandSlots& slots = engine.vm.commandSlots;
  body->handlers[0].assign(body->commandCount, frozenCommand);
  body->handlers[1].resize(body->commandCount);
  for (uint32_t i = 0; i < body->commandCount; ++i) {
    const uint8_t number = body->commandNumbers[i];
    body->handlers[1][i] = number < slots.size() ? slots[number] : undefinedCommand;
  }
  foldConstantLabels(engine, *body);
  bodies[script] = std::move(body);
  if (createDeclaredVariables(engine, static_cast<int32_t>(script)) != 0) return 0;
  return 1;
}

}  // namespace quillo

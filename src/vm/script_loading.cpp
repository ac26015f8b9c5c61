/*
 * Loads a script body on first use: it finds and reads the body's file, parses it with the script
 * key, and then fills two per-command handler tables before storing the body. Table 0 routes every
 * command through frozenCommand, which passes the real handler from table 1 to waitWhileFrozen, so
 * the two tables must stay the same length. Table 1 holds the command-slot handler for each
 * command number. Constant label names in jump and call arguments are then resolved once, and last
 * the script's declared variables are created.
 */
#include "vm/script_loading.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "storage/file_lookup.h"
#include "vm/command_slots.h"
#include "vm/expressions.h"
#include "vm/variables.h"

namespace quillo {

namespace {

int frozenCommand(Engine& engine);

// Label names written as constants are looked up once, at load.
void foldConstantLabels(Engine& engine, ScriptBody& body) {
  // Constant mode stays on for the whole pass, and the lambda relies on evaluateString raising
  // expressions.notConstant in it; the mode is turned off again when the loop ends.
  setConstantMode(engine, true);
  std::string name;
  const LabelTable& labels = engine.data.labels;
  // Yields -1 for an argument whose code does not fit or is not constant, otherwise findLabel's
  // result for the evaluated name; name is reused as the buffer on each call.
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
        // The length field becomes resolvedLabelMarker plus the label index; label 5 gives
        // resolvedLabelMarker + 5. An unresolved jump keeps its original record.
        record.length = resolvedLabelMarker + static_cast<uint32_t>(label);
        body.setArgument(i, 0, record);
      }
    } else if (body.commandNumbers[i] == slot::call) {
      for (uint32_t a = 0; a < body.argumentCounts[i]; ++a) {
        ArgumentRecord record = body.argument(i, a);
        // Only arguments whose number is 0 are treated as label names; the others are left as they
        // are.
        if (record.number != 0) continue;
        const int label = constantLabel(body.arguments(i)[a]);
        // The decoded argument keeps the full result, including -1, while the record can hold only
        // a 16-bit copy.
        body.decoded[body.firstDecoded[i] + a].constantLabel = label;
        // The index shares bytes 2-3 with the value type and extra byte; 0 there
        // means "look the name up when the call runs", and so must an index
        // that does not fit in 16 bits.
        const uint16_t folded = label > 0 && label <= 0xFFFF ? static_cast<uint16_t>(label) : 0;
        // Label 300 (0x012C) gives valueType 0x2C and extra 0x01. Labels 0, 70000 and -1 all fold
        // to 0, so they are left for lookup at run time.
        record.valueType = static_cast<uint8_t>(folded);
        record.extra = static_cast<uint8_t>(folded >> 8);
        body.setArgument(i, a, record);
      }
    }
  }
  setConstantMode(engine, false);
}

// Reads the command index from the machine, so it serves the current task's body; with no task or
// body it returns 0 without running a handler.
int frozenCommand(Engine& engine) {
  const ScriptTask* task = engine.vm.currentTask;
  if (!task || !task->body) return 0;
  return waitWhileFrozen(engine, task->body->handlers[1][engine.vm.currentCommand]);
}

}  // namespace

int loadScriptBody(Engine& engine, uint32_t script) {
  auto& bodies = engine.data.scriptBodies;
  // An out-of-range script number returns 0 without a report; an already loaded body returns 1
  // without reading the file again.
  if (script >= bodies.size()) return 0;
  if (bodies[script]) return 1;

  const std::string name = scriptBodyName(script);
  FileLocation location;
  // A missing or unloadable file returns 0 unreported; only a parse failure is reported here.
  if (findFile(engine, name, location, false) != FindStatus::found) return 0;
  if (loadFoundFile(engine, location, name) != LoadStatus::loaded) return 0;
  auto body = std::make_unique<ScriptBody>();
  // The file data is moved into the parser, so location's data is not used after this call.
  if (!parseScriptBody(std::move(location.data), engine.files.keys.scriptKey, *body)) {
    reportErrorPlain(engine, error::fileUnreadable, 1, {name});
    return 0;
  }
  const CommandSlots& slots = engine.vm.commandSlots;
  body->handlers[0].assign(body->commandCount, frozenCommand);
  body->handlers[1].resize(body->commandCount);
  for (uint32_t i = 0; i < body->commandCount; ++i) {
    const uint8_t number = body->commandNumbers[i];
    // Command numbers beyond the slot table get undefinedCommand instead of an out-of-range read.
    body->handlers[1][i] = number < slots.size() ? slots[number] : undefinedCommand;
  }
  foldConstantLabels(engine, *body);
  // The body is stored before its variables are created, so when creation fails this returns 0
  // while the body stays loaded, and a later call returns 1.
  bodies[script] = std::move(body);
  if (createDeclaredVariables(engine, static_cast<int32_t>(script)) != 0) return 0;
  return 1;
}

}  // namespace quillo

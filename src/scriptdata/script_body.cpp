/*
 * Parses a descrambled script body into per-command tables and decoded argument records, and
 * answers lookups into it afterwards. parseScriptBody reads the header, checks that the four
 * sections fit, XORs each section with the key, and records each command's number, byte and
 * argument count along with the offset of its first argument record. It then hands the body to
 * translateArguments, which copies every record out of the file and translates each expression
 * once. Later lookups and rewrites (setArgument, expression, line) work on stored offsets into
 * body.file, so that buffer must not be replaced after parsing.
 */
#include "scriptdata/script_body.h"

#include <cstdio>
#include <cstring>

#include "common/byte_reader.h"

namespace quillo {

void ScriptBody::setArgument(uint32_t command, uint32_t index, const ArgumentRecord& record) {
  // Writes the record into the file bytes and into the decoded copy, so both stay in step; a
  // record whose length is below the marker keeps the code translated at load.
  std::memcpy(file.data() + firstArgument[command] + index * argumentRecordSize, &record,
              sizeof record);
  DecodedArgument& argument = decoded[firstDecoded[command] + index];
  argument.record = record;
  argument.fits = expressionFits(record);
  if (record.length >= resolvedLabelMarker) argument.code = {};
}

std::span<const uint8_t> ScriptBody::expression(const ArgumentRecord& record) const {
  // Length-marked label records and command positions stored in the length field fail this check
  // and yield an empty span.
  if (!expressionFits(record)) return {};
  return {file.data() + expressionsOffset + record.offset, record.length};
}

bool ScriptBody::expressionFits(const ArgumentRecord& record) const {
  // Summed in 64 bits so a large offset cannot wrap: offset 0xFFFFFFF0 with length 0x20 would come
  // to 0x10 in 32 bits and pass.
  return uint64_t{record.offset} + record.length <= expressionsSize;
}

uint32_t ScriptBody::line(uint32_t command) const {
  uint32_t value;
  // Four bytes per command. The parser required the lines section to hold at least 4 ×
  // commandCount bytes, so any command below commandCount reads inside it.
  std::memcpy(&value, file.data() + linesOffset + 4 * command, sizeof value);
  return value;
}

std::string scriptBodyName(uint32_t script) {
  char name[32];
  // Zero-padded to five digits: script 12 gives qlt00012; wider numbers simply take more digits
  // within the 32-byte buffer.
  std::snprintf(name, sizeof name, "qlbin\\qlt%05u.qbn", script);
  return name;
}

namespace {

// Every record's expression, translated once; the views are taken when all are
// in place, since translating moves the steps.
void translateArguments(ScriptBody& body) {
  // The total record count sizes `decoded` and `ranges` so that every record has a slot at a fixed
  // index before any translation starts.
  size_t records = 0;
  for (const uint8_t count : body.argumentCounts) records += count;
  body.decoded.assign(records, {});
  body.firstDecoded.resize(body.commandCount);
  body.translated.clear();
  std::vector<StepRange> ranges(records);
  size_t at = 0;
  for (uint32_t i = 0; i < body.commandCount; ++i) {
    // Commands with no arguments still get an index, the same as the next command's, so
    // arguments(command) stays valid.
    body.firstDecoded[i] = static_cast<uint32_t>(at);
    for (uint32_t a = 0; a < body.argumentCounts[i]; ++a, ++at) {
      DecodedArgument& argument = body.decoded[at];
      std::memcpy(&argument.record,
                  body.file.data() + body.firstArgument[i] + a * argumentRecordSize,
                  sizeof argument.record);
      argument.fits = body.expressionFits(argument.record);
      // Records that do not fit, or that carry a label marker, keep a zero range and so get no
      // code below.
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
  // The command count and the four section sizes follow the first 8 header bytes.
  header.seek(8);
  const uint32_t commands = header.u32();
  const uint64_t sizes[4] = {header.u32(), header.u32(), header.u32(), header.u32()};
  // ok() fails when the reads ran past the end of the file, so a short header is rejected before
  // anything is sized from it.
  if (!header.ok() || file.size() < scriptBodyHeaderSize) return false;
  // The sections lie back to back after the header and must fit the file.
  uint64_t starts[4];
  uint64_t at = scriptBodyHeaderSize;
  for (int s = 0; s < 4; ++s) {
    starts[s] = at;
    at += sizes[s];
  }
  // The first section holds exactly one 4-byte record per command, and the lines section needs at
  // least 4 bytes per command for line(). Four 32-bit sizes summed in 64 bits cannot overflow.
  if (at > file.size() || sizes[0] != 4ull * commands || sizes[3] < 4ull * commands) return false;

  for (int s = 0; s < 4; ++s) {
    uint8_t* section = file.data() + starts[s];
    // The key index restarts at 0 in every section, not at the file's start.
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
    // Record bytes: [0] the command number, [1] its argument count, [2] its command byte; [3] is
    // not read.
    body.commandNumbers[i] = record[0];
    body.argumentCounts[i] = record[1];
    body.commandBytes[i] = record[2];
    body.firstArgument[i] = static_cast<uint32_t>(argumentAt);
    // With 12-byte records, a command with 3 arguments moves the next command's start by 36 bytes.
    argumentAt += argumentRecordSize * record[1];
  }
  // Every command's records must end inside the argument section.
  if (argumentAt > starts[1] + sizes[1]) return false;
  body.expressionsOffset = starts[2];
  body.expressionsSize = sizes[2];
  body.linesOffset = starts[3];
  // Moved only once all checks have passed; translateArguments reads body.file, so it has to run
  // after this.
  body.file = std::move(file);
  translateArguments(body);
  return true;
}

}  // namespace quillo

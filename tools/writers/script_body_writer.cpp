/*
 * Lays out a script body as four sections built side by side: a 4-byte record per command, a
 * 12-byte record per argument, the concatenated expression code, and a source line per command. It
 * then writes a header holding the command count and the four section sizes. Each section is
 * appended after being XORed with the script key.
 */
#include "writers/script_body_writer.h"

#include <string_view>

#include "common/byte_reader.h"
#include "writers/fit_field.h"

namespace quillo {

std::vector<uint8_t> writeScriptBody(std::span<const CommandSource> commands,
                                     const std::array<uint8_t, 4>& scriptKey) {
  ByteWriter commandSection, argumentSection, expressionSection, lineSection;
  for (const CommandSource& command : commands) {
    commandSection.u8(command.command);
    commandSection.u8(
        fitField<uint8_t>(command.arguments.size(), "a command's number of arguments"));
    commandSection.u8(command.parameterSlots);
    commandSection.u8(0);
    for (const ArgumentSource& argument : command.arguments) {
      argumentSection.u8(argument.number);
      argumentSection.u8(0);
      argumentSection.u8(argument.valueType);
      argumentSection.u8(argument.extra);
      // When a position is set, it replaces the length, and the code's size is not checked against
      // maxArgumentCode; the code bytes are still appended.
      argumentSection.u32(argument.position
                              ? *argument.position
                              : fitField<uint32_t>(argument.code.size(),
                                                   "an argument's code length", maxArgumentCode));
      // Below the section's size, which is checked to fit.
      argumentSection.u32(static_cast<uint32_t>(expressionSection.size()));
      expressionSection.raw(argument.code);
    }
    lineSection.u32(command.line);
  }

  ByteWriter out;
  out.raw(std::string_view("QUILLO\0\x01", 8));  // the engine does not read these
  out.u32(fitField<uint32_t>(commands.size(), "the number of commands"));
  ByteWriter* sections[] = {&commandSection, &argumentSection, &expressionSection, &lineSection};
  for (ByteWriter* section : sections)
    out.u32(fitField<uint32_t>(section->size(), "a section's size"));
  // The header is 32 bytes: the tag, the count, four section sizes and four zero bytes.
  out.zeros(4);
  for (ByteWriter* section : sections) {
    std::vector<uint8_t>& bytes = section->bytes();
    // The index counts within each section, so the key starts again at byte 0 for every section.
    // The XOR is done in place after the sizes have been written.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= scriptKey[i % 4];
    out.raw(bytes);
  }
  return out.take();
}

}  // namespace quillo

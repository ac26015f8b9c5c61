/*
 * Writes the engine's command catalogue as one byte blob. It starts with an 8-byte tag, the
 * command count and four zero bytes. Then, for each command, come its NUL-terminated name, its
 * argument count, and each argument's name, fetch byte and check byte. The error-code texts follow
 * in order, then the 256-byte key map.
 */
#include "writers/catalogue_writer.h"

#include "common/byte_reader.h"
#include "writers/fit_field.h"

namespace quillo {

const std::array<std::string, errorCodeTextCount>& defaultErrorCodeTexts() {
  static const std::array<std::string, errorCodeTextCount> texts = {
      "No error",
      "Operation not permitted",
      "No such file or directory",
      "No such process",
      "Interrupted function call",
      "Input/output error",
      "No such device or address",
      "Arg list too long",
      "Exec format error",
      "Bad file descriptor",
      "No child processes",
      "Resource temporarily unavailable",
      "Not enough space",
      "Permission denied",
      "Bad address",
      "Unknown error",
      "Resource device",
      "File exists",
      "Improper link",
      "No such device",
      "Not a directory",
      "Is a directory",
      "Invalid argument",
      "Too many open files in system",
      "Too many open files",
      "Inappropriate I/O control operation",
      "Unknown error",
      "File too large",
      "No space left on device",
      "Invalid seek",
      "Read-only file system",
      "Too many links",
      "Broken pipe",
      "Domain error",
      "Result too large",
      "Unknown error",
      "Resource deadlock avoided",
  };
  return texts;
}

std::array<uint8_t, 256> defaultKeyMap() {
  // The keys the engine samples each frame.
  constexpr std::pair<uint8_t, uint8_t> sampledRanges[] = {
      {8, 9},    {13, 13},   {16, 19},   {27, 27},   {32, 40},   {44, 57},   {65, 90},
      {96, 135}, {144, 145}, {160, 165}, {186, 192}, {219, 222}, {226, 226},
  };
  std::array<uint8_t, 256> map{};
  size_t next = 0;
  for (const auto& [first, last] : sampledRanges) {
    // The listed ranges fill the map from index 0 in order, 117 keys in all: map[0] = 8, map[1] =
    // 9, map[2] = 13, and so on. Indexes 117 to 255 stay 0.
    for (int key = first; key <= last; ++key) map[next++] = static_cast<uint8_t>(key);
  }
  return map;
}

std::vector<uint8_t> writeCommandCatalogue(
    std::span<const CommandSpec> commands,
    const std::array<std::string, errorCodeTextCount>& errorCodeTexts,
    const std::array<uint8_t, 256>& keyMap) {
  ByteWriter out;
  out.raw(std::string_view("QUILLO\0\x01", 8));  // the engine does not read these
  // The count is written through fitField into the 32-bit field; each command's argument count
  // below goes through fitField into one byte.
  out.u32(fitField<uint32_t>(commands.size(), "the number of commands"));
  out.zeros(4);
  for (const CommandSpec& command : commands) {
    out.cString(command.name);
    out.u8(fitField<uint8_t>(command.arguments.size(), "a command's number of arguments"));
    for (const ArgumentSpec& argument : command.arguments) {
      out.cString(argument.name);
      out.u8(static_cast<uint8_t>(argument.fetch));
      out.u8(argument.check);
    }
  }
  for (const std::string& text : errorCodeTexts) out.cString(text);
  out.raw(std::span<const uint8_t>(keyMap));
  return out.take();
}

}  // namespace quillo

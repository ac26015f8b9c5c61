#include "common/byte_reader.h"
#include "scriptdata/command_catalogue.h"

namespace quillo {

namespace {

constexpr size_t headerSize = 16;
// The smallest command entry: an empty name and no arguments.
constexpr size_t smallestCommand = 2;

}  // namespace

bool parseCommandCatalogue(std::span<const uint8_t> file, CommandCatalogue& out) {
  out.commands.clear();
  ByteReader reader(file);
  reader.seek(8);
  const uint32_t count = reader.u32();
  reader.seek(headerSize);
  // A count the file cannot hold is refused before anything is allocated for it.
  if (!reader.ok() || count > reader.remaining() / smallestCommand) return false;
  out.commands.resize(count);
  for (CatalogueCommand& command : out.commands) {
    command.name = reader.cString();
    const uint8_t arguments = reader.u8();
    if (!reader.ok()) return false;
    command.argumentNames.resize(arguments);
    command.argumentFetchKind.resize(arguments);
    command.argumentCheck.resize(arguments);
    for (int a = 0; a < arguments; ++a) {
      command.argumentNames[a] = reader.cString();
      command.argumentFetchKind[a] = reader.u8();
      command.argumentCheck[a] = reader.u8();
    }
    if (!reader.ok()) return false;
  }
  for (std::string_view& text : out.errorCodeText) text = reader.cString();
  const auto keys = reader.bytes(out.keyMap.size());
  if (!reader.ok()) return false;
  std::copy(keys.begin(), keys.end(), out.keyMap.begin());
  return true;
}

}  // namespace quillo

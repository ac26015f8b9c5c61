// The command catalogue qlbin\qlc.qbn: every command's name and arguments as the
// game's compiler numbered them, the runtime library's error-code texts and the
// key map. The parser is pure (command_catalogue_format.cpp, shared with the
// tools); the loader is the engine's (command_catalogue.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillo {

struct Engine;

constexpr int errorCodeTextCount = 37;

struct CatalogueCommand {
  std::string_view name;  // points into the kept file
  std::vector<std::string_view> argumentNames;
  std::vector<uint8_t> argumentFetchKind;
  std::vector<uint8_t> argumentCheck;
};

struct CommandCatalogue {
  std::vector<uint8_t> file;
  std::vector<CatalogueCommand> commands;  // indexed by command number
  std::array<std::string_view, errorCodeTextCount> errorCodeText{};
  std::array<uint8_t, 256> keyMap{};
};

// Fills `out` from the catalogue's bytes (which must outlive it); false when the
// file does not hold what it announces.
[[nodiscard]] bool parseCommandCatalogue(std::span<const uint8_t> file, CommandCatalogue& out);
// Reads qlbin\qlc.qbn into engine.data.catalogue; 0 on success, otherwise reported.
[[nodiscard]] int loadCommandCatalogue(Engine& engine);

}  // namespace quillo

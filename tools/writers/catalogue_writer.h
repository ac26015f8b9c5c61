// Writes the command catalogue qlbin\qlc.qbn from the engine's command table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scriptdata/command_catalogue.h"
#include "scriptdata/command_table.h"

namespace quillo {

// The runtime library's texts for its error codes 0..36.
const std::array<std::string, errorCodeTextCount>& defaultErrorCodeTexts();

// Key-state variables 137 onwards name keys through this map: entry i is the
// i-th key the engine samples, in ascending virtual-key order; the rest are 0.
std::array<uint8_t, 256> defaultKeyMap();

std::vector<uint8_t> writeCommandCatalogue(
    std::span<const CommandSpec> commands,
    const std::array<std::string, errorCodeTextCount>& errorCodeTexts = defaultErrorCodeTexts(),
    const std::array<uint8_t, 256>& keyMap = defaultKeyMap());

}  // namespace quillo

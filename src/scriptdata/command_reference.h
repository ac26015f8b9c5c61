// The script command reference, docs/commands.md, generated from the command
// table so that it never disagrees with it.
#pragma once

#include <cstdint>
#include <string>

namespace quillo {

// What range check `code` accepts, for people: "0..256", ">= 1", "-" for none.
std::string rangeCheckText(uint8_t code);

std::string commandReferenceMarkdown();

}  // namespace quillo

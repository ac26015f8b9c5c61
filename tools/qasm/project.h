// The project file: the game's configuration, the order of its scripts and its
// global variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qasm/declarations.h"
#include "qasm/diagnostics.h"
#include "qasm/symbols.h"
#include "scriptdata/configuration.h"
#include "writers/data_writers.h"

namespace quillo::qasm {

struct ListedScript {
  std::string path;  // as written, relative to the game folder
  uint32_t value = 0;
  Position position{};
};

struct Project {
  Configuration config{};
  uint32_t systemCount = 0;           // kept in the format descriptor for system variable 114
  std::vector<ListedScript> scripts;  // the scripts that come first, in order
  std::vector<VariableSource> globals;
};

Project parseProject(const std::string& text, SymbolTable& globals, VariableNumbering& numbering,
                     Diagnostics& diagnostics);

}  // namespace quillo::qasm

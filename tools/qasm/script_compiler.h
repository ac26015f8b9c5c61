// Compiles one script source into its commands, labels and local variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qasm/declarations.h"
#include "qasm/diagnostics.h"
#include "qasm/symbols.h"
#include "writers/data_writers.h"
#include "writers/script_body_writer.h"

namespace quillo::qasm {

struct LabelDefinition {
  LabelSource label;  // name in Shift-JIS
  Position position;
};

// A label written as a constant name in a jump or call; it must exist somewhere.
struct LabelUse {
  std::string name;       // Shift-JIS
  std::string shownName;  // UTF-8, for the report
  Position position;
};

struct CompiledScript {
  std::vector<CommandSource> commands;
  std::vector<LabelDefinition> labels;
  std::vector<LabelUse> labelUses;
  std::vector<VariableSource> variables;  // the script's own, for the catalogue
};

// `symbols` is the script's own table (its parent holds the globals).
CompiledScript compileScript(const std::string& source, uint16_t scriptNumber, SymbolTable& symbols,
                             VariableNumbering& numbering, Diagnostics& diagnostics);

}  // namespace quillo::qasm

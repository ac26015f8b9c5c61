// The game's compiled data, loaded at start and kept for the whole run.
#pragma once

#include "scriptdata/command_catalogue.h"
#include "scriptdata/data_files.h"
#include "scriptdata/script_body.h"

namespace quillo {

struct Engine;

struct CompiledData {
  CommandCatalogue catalogue;
  FormatDescriptor format;
  ScriptList scripts;
  VariableCatalogue variables;
  LabelTable labels;
  std::vector<std::unique_ptr<ScriptBody>> scriptBodies;  // one per script, loaded on first use
};

// Error texts, command catalogue, script list, variable catalogue (and the
// variables it declares), labels, and the "SYSTEM" task pointed at
// "SYSTEM_START"; 0 on success, otherwise the first failure was reported.
[[nodiscard]] int loadCompiledData(Engine& engine);

}  // namespace quillo

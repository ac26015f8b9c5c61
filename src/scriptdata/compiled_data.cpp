#include "scriptdata/compiled_data.h"

#include "core/engine.h"

namespace quillo {

int loadCompiledData(Engine& engine) {
  // Error texts come first so that every later failure has its text.
  if (loadErrorTexts(engine) != 0) return 1;
  if (loadCommandCatalogue(engine) != 0) return 1;
  if (loadFormatDescriptor(engine) != 0) return 1;
  if (loadScriptList(engine) != 0) return 1;
  engine.data.scriptBodies.resize(engine.data.scripts.scriptNames.size());
  if (loadVariableCatalogue(engine) != 0) return 1;
  if (createStartupVariables(engine) != 0) return 1;
  if (loadLabelTable(engine) != 0) return 1;
  return startSystemTask(engine);
}

}  // namespace quillo

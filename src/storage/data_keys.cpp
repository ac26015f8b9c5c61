#include "storage/data_keys.h"

#include <fstream>
#include <sstream>

#include "common/sjis.h"
#include "core/engine.h"

namespace quillo {

int buildDataKeys(Engine& engine) {
  DataKeys& keys = engine.files.keys;
  std::ifstream file(engine.startup.hostGameFolder / "quillo.ini", std::ios::binary);
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    std::string problem;
    GameLimits limits;
    if (!parseGameSettings(text.str(), keys, limits, problem)) {
      showMessage(engine, sjisFromUtf8("エラー"), sjisFromUtf8("quillo.ini: " + problem));
      return 1;
    }
    if (limits.variableMemoryLimitMiB != 0) {
      engine.vm.variables.memoryLimit = limits.variableMemoryLimitMiB << 20;
    }
  }
  keys.permutationTable = buildPermutationTable(keys.pairs);
  keys.scriptKey = buildScriptKey(keys.scriptKeyWord);
  return 0;
}

}  // namespace quillo

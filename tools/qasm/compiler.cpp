#include "qasm/compiler.h"

#include <fstream>
#include <sstream>

namespace quillo::qasm {

CompileResult compileSources(std::span<const SourceFile> sources) {
  (void)sources;
  CompileResult result;
  result.files = minimalGameFiles();
  return result;
}

CompileResult compileGameFolder(const std::filesystem::path& gameFolder) {
  std::vector<SourceFile> sources;
  std::ifstream in(gameFolder / projectFileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  sources.push_back({projectFileName, text.str()});
  return compileSources(sources);
}

std::string formatDiagnostic(const Diagnostic& d) {
  return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) +
         ": error: " + d.message;
}

}  // namespace quillo::qasm

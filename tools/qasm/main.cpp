// qasm GAMEDIR [-o OUTDIR]: compiles a game's sources into GAMEDIR/qlbin.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "qasm/compiler.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qasm GAMEDIR [-o OUTDIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path gameFolder, outFolder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      outFolder = argv[++i];
    } else if (argv[i][0] == '-' || !gameFolder.empty()) {
      return usage();
    } else {
      gameFolder = argv[i];
    }
  }
  if (gameFolder.empty()) return usage();
  const quillo::qasm::CompileResult result = quillo::qasm::compileGameFolder(gameFolder);
  for (const auto& error : result.errors)
    std::fprintf(stderr, "%s\n", quillo::qasm::formatDiagnostic(error).c_str());
  if (!result.ok()) return 1;
  // The compiled files' names carry the qlbin folder.
  if (outFolder.empty()) outFolder = gameFolder;
  else outFolder = outFolder / "..";
  if (!quillo::writeGameFiles(outFolder, result.files)) {
    std::fprintf(stderr, "qasm: cannot write into %s\n", outFolder.string().c_str());
    return 1;
  }
  return 0;
}

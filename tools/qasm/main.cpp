// qasm GAMEDIR [-o OUTDIR]: compiles a game's sources into GAMEDIR/qlbin, or
// straight into OUTDIR.
// qasm ql: the engine's compiler in a development run (the engine starts it so).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qasm/compiler.h"
#include "qasm/link_server.h"

namespace {

constexpr std::string_view qlbinPrefix = "qlbin\\";

int usage() {
  std::fprintf(stderr,
               "usage: qasm GAMEDIR [-o OUTDIR]\n"
               "       qasm ql   (started by the engine for a development run)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "ql") == 0) return quillo::qasm::serveCompilerLink();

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
  quillo::qasm::CompileResult result = quillo::qasm::compileGameFolder(gameFolder);
  for (const auto& error : result.errors)
    std::fprintf(stderr, "%s\n", quillo::qasm::formatDiagnostic(error).c_str());
  if (!result.ok()) return 1;

  // The compiled files are named as the engine looks them up, under qlbin; an
  // output folder given with -o takes them without that folder.
  if (outFolder.empty()) {
    outFolder = gameFolder;
  } else {
    for (quillo::GameFile& file : result.files) {
      if (file.name.starts_with(qlbinPrefix)) file.name.erase(0, qlbinPrefix.size());
    }
  }
  if (!quillo::writeGameFiles(outFolder, result.files)) {
    std::fprintf(stderr, "qasm: cannot write into %s\n", outFolder.string().c_str());
    return 1;
  }
  return 0;
}

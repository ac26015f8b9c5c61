/*
 * Compiles test games in-process and runs them headless. run and runGame fill `compiled`;
 * runCompiled then writes the compiled files into the temporary game folder and starts the engine
 * through winMain with a frame limit. After the run, integer, floating and text look up a
 * variable's number in the compiler's variable table and read its value from the engine. errors
 * parses the error numbers from the platform's recorded diagnostics.
 */
#include "support/script_run.h"

#include <gtest/gtest.h>

#include "core/startup.h"
#include "vm/variables.h"
#include "writers/minimal_game.h"

namespace quillo::test {

std::string compileErrors(const qasm::CompileResult& result) {
  std::string all;
  for (const qasm::Diagnostic& d : result.errors) all += qasm::formatDiagnostic(d) + "\n";
  return all;
}

qasm::CompileResult compileGame(std::vector<std::pair<std::string, std::string>> scripts,
                                std::string_view projectLines) {
  std::vector<qasm::SourceFile> sources;
  // The project file always comes first, with a fixed title line followed by the caller's lines.
  sources.push_back({qasm::projectFileName, "title = \"Test\"\n" + std::string(projectLines)});
  for (auto& [path, text] : scripts) sources.push_back({path, std::move(text)});
  return qasm::compileSources(sources);
}

bool ScriptRun::run(std::vector<std::pair<std::string, std::string>> scripts,
                    std::string_view projectLines, uint64_t frames) {
  compiled = compileGame(std::move(scripts), projectLines);
  return runCompiled(frames);
}

bool ScriptRun::runGame(const std::filesystem::path& sourceFolder, uint64_t frames) {
  compiled = qasm::compileGameFolder(sourceFolder);
  return runCompiled(frames);
}

bool ScriptRun::runCompiled(uint64_t frames) {
  // A compile failure returns false before anything is written or run; the errors stay in
  // `compiled` for compileErrors.
  if (!compiled.ok()) return false;
  // Only the compiled files go into the folder: it runs as a released game.
  if (!writeGameFiles(game.path(), compiled.files)) return false;
  engine.errors.dialogEnabled = 0;
  engine.loop.frameLimit = frames;
  LaunchRequest launch;
  launch.gameFolder = game.path();
  winMain(engine, launch);
  return true;
}

uint16_t ScriptRun::numberOf(std::string_view name) const {
  for (const qasm::VariableName& v : compiled.variables) {
    if (v.name == name) return v.number;
  }
  // An unknown name fails the test but lets it go on, reading variable number 0.
  ADD_FAILURE() << "no variable " << name;
  return 0;
}

int64_t ScriptRun::integer(std::string_view name, int64_t element) {
  return readInteger(engine, numberOf(name), element);
}
double ScriptRun::floating(std::string_view name, int64_t element) {
  return readFloat(engine, numberOf(name), element);
}
std::string ScriptRun::text(std::string_view name, int64_t element) {
  const std::string* value = readString(engine, numberOf(name), element);
  return value ? *value : std::string();
}

std::vector<int> ScriptRun::errors() const { return reportedErrors(platform); }

}  // namespace quillo::test

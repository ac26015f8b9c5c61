// The script compiler: turns a game's sources (a project file and one source
// file per script) into the compiled files the engine reads from qlbin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "writers/minimal_game.h"

namespace quillo::qasm {

// The project file every game folder holds; its presence marks a folder of sources.
inline constexpr const char* projectFileName = "game.qlp";
// Source files of scripts end in this.
inline constexpr const char* scriptExtension = ".qs";

struct Diagnostic {
  std::string file;  // relative to the game folder, '/' separated
  uint32_t line = 0;
  uint32_t column = 0;  // 1-based, counted in characters
  std::string message;
};

// A variable the game declares and the number the compiler gave it.
struct VariableName {
  std::string script;  // the declaring source file; the project file for globals
  std::string name;
  uint16_t number = 0;
};

struct CompileResult {
  std::vector<GameFile> files;  // named as the engine looks them up: "qlbin\\qlc.qbn", ...
  std::vector<Diagnostic> errors;
  std::vector<VariableName> variables;
  bool ok() const { return errors.empty(); }
};

struct SourceFile {
  std::string path;  // relative to the game folder, '/' separated
  std::string text;  // UTF-8
};

// Compiles sources held in memory; one of them must be the project file.
CompileResult compileSources(std::span<const SourceFile> sources);

// Reads the project file and every script source under `gameFolder` and compiles them.
CompileResult compileGameFolder(const std::filesystem::path& gameFolder);

// "file:line:column: error: message"
std::string formatDiagnostic(const Diagnostic& diagnostic);

}  // namespace quillo::qasm

/*
 * Compiles a game's sources into the files the engine reads. compileGameFolder reads the project
 * file and every regular file under the folder whose path ends in the script extension, and stops
 * if any of them cannot be read; otherwise it hands them to compileSources. compileSources parses
 * the project file first, which fixes the global variables and the variable numbering that each
 * script then continues. It compiles the scripts in list order, numbering them from 0, and
 * collects their labels, variable declarations and bodies. Label uses are checked only once every
 * script has been seen, and files are written only when no error was reported anywhere.
 */
#include "qasm/compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/sjis.h"
#include "platform/host/file_read.h"
#include "qasm/project.h"
#include "qasm/script_compiler.h"
#include "scriptdata/command_table.h"
#include "scriptdata/script_body.h"
#include "storage/data_keys.h"
#include "writers/catalogue_writer.h"
#include "writers/default_error_texts.h"

namespace quillo::qasm {

namespace {

constexpr const char* startLabel = "SYSTEM_START";
constexpr size_t maxScripts = 65536;  // script numbers have 16 bits
// Line and column numbers, and the source line every command records, have 32
// bits; a smaller file keeps them exact.
constexpr size_t maxSourceSize = 0xFFFFFFFF;

// Returns true after reporting at 1:1 when the text exceeds maxSourceSize; callers then skip the
// file rather than compile it.
bool tooLarge(const SourceFile& source, Diagnostics& diagnostics) {
  if (source.text.size() <= maxSourceSize) return false;
  diagnostics.error({1, 1}, "a source file must be smaller than 4 GiB");
  return true;
}

// The lexer reports before the parser; a file's errors are shown in source order.
void sortErrorsFrom(std::vector<Diagnostic>& errors, size_t first) {
  // Only errors from index `first` on are reordered, so earlier files keep their place; the stable
  // sort keeps two errors at the same position in the order they were reported.
  std::stable_sort(errors.begin() + static_cast<ptrdiff_t>(first), errors.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
}

bool isScriptPath(const std::string& path) {
  const std::string_view extension(scriptExtension);
  // The path must be longer than the extension, so "a.qs" is a script but a bare ".qs" is not; the
  // project file never matches.
  return path.size() > extension.size() &&
         path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

// The scripts in list order: those the project names, then the other sources
// by path.
std::vector<const SourceFile*> scriptOrder(std::span<const SourceFile> sources,
                                           const Project& project, Diagnostics& diagnostics) {
  std::vector<const SourceFile*> order;
  // Exact comparison of relative paths, linear over all sources.
  auto find = [&](const std::string& path) -> const SourceFile* {
    for (const SourceFile& source : sources) {
      if (source.path == path) return &source;
    }
    return nullptr;
  };
  // Each listed path must name a source and appear once; both checks are reported at the listing's
  // position in the project file. Duplicates are detected by pointer to the same SourceFile.
  for (const ListedScript& listed : project.scripts) {
    const SourceFile* source = find(listed.path);
    if (!source) {
      diagnostics.error(listed.position, "there is no script '" + excerpt(listed.path) + "'");
    } else if (std::find(order.begin(), order.end(), source) != order.end()) {
      diagnostics.error(listed.position,
                        "the script '" + excerpt(listed.path) + "' is listed twice");
    } else {
      order.push_back(source);
    }
  }
  std::vector<const SourceFile*> rest;
  for (const SourceFile& source : sources) {
    // Unlisted scripts follow the listed ones, sorted by path, so their numbers do not depend on
    // the order in which the sources arrived.
    if (isScriptPath(source.path) && std::find(order.begin(), order.end(), &source) == order.end())
      rest.push_back(&source);
  }
  std::sort(rest.begin(), rest.end(),
            [](const SourceFile* a, const SourceFile* b) { return a->path < b->path; });
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

// Every system variable is declared with its shape, so that the engine's
// records bound their element indices.
std::vector<VariableSource> systemDeclarations() {
  std::vector<VariableSource> declarations;
  for (const Variable& v : systemVariables()) {
    VariableSource source;
    // System variables are global and carry no initial value; only number, type and shape are set.
    source.scope = static_cast<uint8_t>(Scope::global);
    source.variable = v.number;
    source.type = static_cast<uint8_t>(v.type);
    source.sizes = v.sizes;
    declarations.push_back(std::move(source));
  }
  return declarations;
}

}  // namespace

CompileResult compileSources(std::span<const SourceFile> sources) {
  CompileResult result;
  const SourceFile* projectFile = nullptr;
  // The loop does not stop at the first match, so if several sources had the project path, the
  // last one would be used.
  for (const SourceFile& source : sources) {
    if (source.path == projectFileName) projectFile = &source;
  }
  if (!projectFile) {
    result.errors.push_back({projectFileName, 1, 1, "the game has no project file"});
    return result;
  }

  Diagnostics projectDiagnostics(projectFileName, result.errors);
  // An oversized project file ends the compile, since every script depends on the globals it
  // declares.
  if (tooLarge(*projectFile, projectDiagnostics)) return result;
  SymbolTable globals;
  VariableNumbering numbering;
  // parseProject numbers the globals from `numbering`, so script variables get numbers after the
  // last global.
  const Project project = parseProject(projectFile->text, globals, numbering, projectDiagnostics);
  // Only the project file's errors exist at this point, so the whole vector is sorted.
  sortErrorsFrom(result.errors, 0);
  for (const Variable* v : globals.ownVariables())
    result.variables.push_back({projectFileName, v->name, v->number});
  const std::vector<const SourceFile*> scripts = scriptOrder(sources, project, projectDiagnostics);
  // At most 65536 scripts, so the index i of each fits the 16-bit script number (0 to 65535).
  if (scripts.size() > maxScripts) {
    projectDiagnostics.error({1, 1}, "a game has at most 65536 scripts");
    return result;
  }

  // One key is built and used for every script body.
  const std::array<uint8_t, 4> scriptKey = buildScriptKey(defaultScriptKeyWord);
  std::vector<ScriptListEntry> list;
  // The catalogue order is system variables, then project globals, then each script's variables in
  // script order.
  std::vector<VariableSource> variables = systemDeclarations();
  variables.insert(variables.end(), project.globals.begin(), project.globals.end());
  std::vector<LabelSource> labels;
  std::vector<GameFile> bodies;
  // Where each label was defined, for duplicates and unknown uses.
  std::map<std::string, std::pair<std::string, Position>> labelPlaces;
  std::vector<std::pair<std::string, LabelUse>> uses;

  for (size_t i = 0; i < scripts.size(); ++i) {
    const SourceFile& source = *scripts[i];
    const auto number = static_cast<uint16_t>(i);  // i < maxScripts
    Diagnostics diagnostics(source.path, result.errors);
    // A skipped script keeps its index, so the scripts after it keep their numbers, but it gets no
    // list entry and no body.
    if (tooLarge(source, diagnostics)) continue;
    // Script-local names are looked up first, then the globals.
    SymbolTable locals(&globals);
    // Marks where this script's errors begin, for the sort at the end of the iteration.
    const size_t firstError = result.errors.size();
    CompiledScript compiled = compileScript(source.text, number, locals, numbering, diagnostics);
    for (const Variable* v : locals.ownVariables())
      result.variables.push_back({source.path, v->name, v->number});

    for (LabelDefinition& definition : compiled.labels) {
      // emplace keeps the first definition; a later one with the same name is reported with the
      // first one's file and line, and its label is not added.
      const auto [place, added] = labelPlaces.emplace(
          definition.label.name, std::make_pair(source.path, definition.position));
      if (!added) {
        diagnostics.error(definition.position, "the label is already defined in " +
                                                   excerpt(place->second.first) + " line " +
                                                   std::to_string(place->second.second.line));
        continue;
      }
      labels.push_back(std::move(definition.label));
    }
    // Uses are checked after the loop, because a label may be defined in a script compiled later.
    for (LabelUse& use : compiled.labelUses) uses.emplace_back(source.path, std::move(use));
    variables.insert(variables.end(), compiled.variables.begin(), compiled.variables.end());

    std::string name;
    if (!utf8ToSjis(source.path, name)) {
      diagnostics.error({1, 1}, "the file name has no Shift-JIS form");
    }
    // The value defaults to 0; every listing with this path assigns it, so the last matching
    // listing wins.
    list.push_back({number, name, 0});
    for (const ListedScript& listed : project.scripts) {
      if (listed.path == source.path) list.back().value = listed.value;
    }
    // writeScriptBody signals an overflowing body with length_error, which becomes an error here
    // and does not end the compile.
    try {
      bodies.push_back({scriptBodyName(number), writeScriptBody(compiled.commands, scriptKey)});
    } catch (const std::length_error& tooLong) {
      // The statements each fit; together they overflow a section of the body.
      diagnostics.error({1, 1},
                        std::string("the script is too large to compile: ") + tooLong.what());
    }
    sortErrorsFrom(result.errors, firstError);
  }

  // Unknown-label errors are appended after each file's sorted block, so they come last in the
  // report.
  for (const auto& [file, use] : uses) {
    if (!labelPlaces.contains(use.name)) {
      result.errors.push_back({file, use.position.line, use.position.column,
                               "there is no label '" + excerpt(use.shownName) + "'"});
    }
  }
  // The game has no start without this label, wherever it is defined.
  if (!labelPlaces.contains(startLabel)) {
    projectDiagnostics.error({1, 1},
                             "no script has the label *SYSTEM_START, where the game starts");
  }
  // Any error stops before writing; the result still carries the errors and the variable names
  // gathered so far.
  if (!result.ok()) return result;

  FormatDescriptor format;
  format.version = dataFormatVersion;
  // highest() is 999 when no variable was numbered.
  format.highestVariable = numbering.highest();
  format.systemCount = project.systemCount;

  // The compiler keeps every value within its field (the system declarations
  // and the game's at most 64536 variables stay within the catalogue's 16-bit
  // count; the title and label names are checked where they are parsed); a
  // writer's refusal is reported all the same rather than ending the compiler.
  try {
    // result.files is assigned only after all seven writers return, so a writer that throws leaves
    // it empty.
    result.files = {
        {"qlbin\\qlcfg.qbn", writeConfiguration(project.config)},
        {"qlbin\\qle.qbn", writeErrorTexts(defaultErrorTexts())},
        {"qlbin\\qlc.qbn", writeCommandCatalogue(commandTable())},
        {"qlbin\\qlt.qbn", writeFormatDescriptor(format)},
        {"qlbin\\qlt_list.qbn", writeScriptList(list)},
        {"qlbin\\qlv.qbn", writeVariableCatalogue(variables)},
        {"qlbin\\qll.qbn", writeLabelTable(labels)},
    };
  } catch (const std::length_error& tooLong) {
    projectDiagnostics.error(
        {1, 1}, std::string("the game does not fit the compiled files: ") + tooLong.what());
    return result;
  }
  // Script bodies follow the seven fixed files, in script number order.
  for (GameFile& body : bodies) result.files.push_back(std::move(body));
  return result;
}

namespace {

// A source far larger than any game's is not one: the cap keeps a link to a
// device or a huge file from taking the machine's memory.
constexpr size_t maxSourceFileBytes = size_t{64} << 20;

// Why the source could not be read ("" when it was). Only regular files are
// read, so a FIFO cannot hang the compiler.
std::string readText(const std::filesystem::path& path, std::string& text) {
  std::vector<uint8_t> bytes;
  host::HostFileRead read;
  try {
    // The size cap passed here makes readHostFile report tooLarge instead of reading the whole
    // file.
    read = host::readHostFile(path, bytes, maxSourceFileBytes);
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  }
  switch (read.status) {
    case host::HostReadStatus::ok:
      // The bytes are copied unchanged; no UTF-8 check is made here.
      text.assign(bytes.begin(), bytes.end());
      return {};
    case host::HostReadStatus::notRegular:
      return "not a regular file";
    case host::HostReadStatus::tooLarge:
      return "larger than " + std::to_string(maxSourceFileBytes >> 20) + " MiB";
    case host::HostReadStatus::cannotOpen:
    case host::HostReadStatus::readFailed:
      break;
  }
  // Open and read failures are described by the system's message for read.error.
  return std::strerror(read.error);
}

}  // namespace

CompileResult compileGameFolder(const std::filesystem::path& gameFolder) {
  std::vector<SourceFile> sources;
  CompileResult failed;
  std::string project;
  // Without a readable project file nothing else is read.
  if (const std::string why = readText(gameFolder / projectFileName, project); !why.empty()) {
    failed.errors.push_back({projectFileName, 1, 1, "cannot read the project file: " + why});
    return failed;
  }
  sources.push_back({projectFileName, std::move(project)});
  std::error_code error;
  // The loop ends at the first iterator error, and the scripts found before it are still compiled.
  for (auto it = std::filesystem::recursive_directory_iterator(gameFolder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    // The generic form uses '/' separators, matching the paths in the project file and in
    // Diagnostic::file.
    std::string relative = std::filesystem::relative(it->path(), gameFolder).generic_string();
    if (!isScriptPath(relative)) continue;
    std::string text;
    if (const std::string why = readText(it->path(), text); !why.empty()) {
      failed.errors.push_back({relative, 1, 1, "cannot read the script: " + why});
      continue;
    }
    sources.push_back({std::move(relative), std::move(text)});
  }
  // Every unreadable script is reported first, and then the compile stops before any source is
  // compiled.
  if (!failed.ok()) return failed;
  return compileSources(sources);
}

// For example {"a.qs", 3, 7, "m"} gives "a.qs:3:7: error: m".
std::string formatDiagnostic(const Diagnostic& d) {
  return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) +
         ": error: " + d.message;
}

}  // namespace quillo::qasm

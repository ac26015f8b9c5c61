/*
 * Loads four compiled data files into engine.data, each through the file lookup and then its
 * parser, reporting the first problem and returning 1. loadVariableCatalogue checks declarations
 * against engine.data.format.highestVariable, so loadFormatDescriptor must have run before it.
 */
#include "scriptdata/data_files.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "storage/file_lookup.h"

namespace quillo {
namespace {

constexpr std::string_view formatDescriptorFile = "qlbin\\qlt.qbn";
constexpr std::string_view scriptListFile = "qlbin\\qlt_list.qbn";
constexpr std::string_view variableCatalogueFile = "qlbin\\qlv.qbn";
constexpr std::string_view labelTableFile = "qlbin\\qll.qbn";

}  // namespace

int loadFormatDescriptor(Engine& engine) {
  FileBlock file;
  if (!loadRequiredFile(engine, formatDescriptorFile, file)) return 1;
  FormatDescriptor& format = engine.data.format;
  if (!parseFormatDescriptor(file, format)) {
    reportErrorPlain(engine, error::fileUnreadable, 1, {formatDescriptorFile});
    return 1;
  }
  // A file that parses but states another format version is refused.
  if (format.version != dataFormatVersion) {
    reportErrorPlain(engine, error::wrongFormatVersion, 1);
    return 1;
  }
  return 0;
}

int loadScriptList(Engine& engine) {
  FileBlock file;
  if (!loadRequiredFile(engine, scriptListFile, file)) return 1;
  bool numberOutOfRange = false;
  if (!parseScriptList(file, engine.data.scripts, numberOutOfRange)) {
    // The parser tells an out-of-range script number apart from a short file, so each gets its own
    // error.
    if (numberOutOfRange) {
      reportErrorPlain(engine, error::scriptNumberOutOfRange, 1);
    } else {
      reportErrorPlain(engine, error::fileUnreadable, 1, {scriptListFile});
    }
    return 1;
  }
  return 0;
}

int loadVariableCatalogue(Engine& engine) {
  VariableCatalogue& catalogue = engine.data.variables;
  // Clearing first drops the old declarations, which point into the file buffer that is about to
  // be replaced.
  catalogue.declarations.clear();
  if (!loadRequiredFile(engine, variableCatalogueFile, catalogue.file)) return 1;
  // The declarations point into the kept file, so parse it where it stays.
  if (!parseVariableCatalogue(catalogue.file, catalogue.declarations)) {
    reportErrorPlain(engine, error::fileUnreadable, 1, {variableCatalogueFile});
    return 1;
  }
  // The value is widened to 64 bits so that highestVariable 0xFFFFFFFF gives 2^32 instead of
  // wrapping to 0; e.g. highestVariable 9 allows variables 0 to 9.
  const uint64_t tableSize = uint64_t{engine.data.format.highestVariable} + 1;
  for (const VariableDeclaration& declaration : catalogue.declarations) {
    if (declaration.variable >= tableSize) {
      reportErrorPlain(engine, error::variableBeyondTable, 1);
      return 1;
    }
  }
  return 0;
}

int loadLabelTable(Engine& engine) {
  FileBlock file;
  if (!loadRequiredFile(engine, labelTableFile, file)) return 1;
  if (!parseLabelTable(file, engine.data.labels)) {
    reportErrorPlain(engine, error::fileUnreadable, 1, {labelTableFile});
    return 1;
  }
  return 0;
}

}  // namespace quillo

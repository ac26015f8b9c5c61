/*
 * Reads the command catalogue into the engine's data and parses it; a missing file or one that
 * fails to parse returns 1, the parse failure being reported as unreadable.
 */
#include "scriptdata/command_catalogue.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "storage/file_lookup.h"

namespace quillo {

namespace {

constexpr std::string_view catalogueFileName = "qlbin\\qlc.qbn";

}  // namespace

int loadCommandCatalogue(Engine& engine) {
  CommandCatalogue& catalogue = engine.data.catalogue;
  if (!loadRequiredFile(engine, catalogueFileName, catalogue.file)) return 1;
  if (!parseCommandCatalogue(catalogue.file, catalogue)) {
    // A failed parse can leave some entries filled, so they are dropped before reporting.
    catalogue.commands.clear();
    reportErrorPlain(engine, error::fileUnreadable, 1, {catalogueFileName});
    return 1;
  }
  return 0;
}

}  // namespace quillo

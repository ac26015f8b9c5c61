/*
 * Reads the compiled configuration file and parses it into engine.config, reporting the first
 * failure and returning 1, or 0 on success.
 */
#include "scriptdata/configuration.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "storage/file_lookup.h"

namespace quillo {
namespace {

constexpr std::string_view configurationFile = "qlbin\\qlcfg.qbn";

}  // namespace

int loadConfiguration(Engine& engine) {
  FileBlock file;
  if (!loadRequiredFile(engine, configurationFile, file)) return 1;
  ErrorNumber problem = 0;
  if (!parseConfiguration(file, engine.config, problem, engine.display.desktopWidth,
                          engine.display.desktopHeight)) {
    // Only a file that does not hold what it announces names the file in its report.
    if (problem == error::fileUnreadable) {
      reportErrorPlain(engine, problem, 1, {configurationFile});
    } else {
      reportErrorPlain(engine, problem, 1);
    }
    return 1;
  }
  return 0;
}

}  // namespace quillo

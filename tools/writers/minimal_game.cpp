/*
 * Assembles the smallest game in memory and writes it to disk. minimalGameFiles fills a
 * Configuration and a FormatDescriptor with fixed values, declares one script and the label
 * SYSTEM_START at position 0 of script 0, and runs each data writer on them. writeGameFiles then
 * stores each returned buffer under a folder.
 */
#include "writers/minimal_game.h"

#include <fstream>

#include "common/sjis.h"
#include "scriptdata/command_table.h"
#include "storage/data_keys.h"
#include "writers/catalogue_writer.h"
#include "writers/data_writers.h"
#include "writers/script_body_writer.h"

namespace quillo {

std::vector<GameFile> minimalGameFiles(const std::string& titleUtf8) {
  Configuration config;
  config.gameWidth = 640;
  config.gameHeight = 480;
  // These 5- and 2-byte orders are padded by writeConfiguration to its 8- and 4-byte fields.
  config.imageExtensionOrder = {1, 2, 3, 4, 0};
  config.soundExtensionOrder = {1, 2};
  config.title = sjisFromUtf8(titleUtf8);

  FormatDescriptor format;
  format.version = dataFormatVersion;
  format.highestVariable = 1999;  // system variables below 1000, then room for 1000 of the game's

  const ScriptListEntry scripts[] = {{0, "main.qs", 0}};
  // With no hash given, writeLabelTable computes MurmurHash2 of the name.
  const LabelSource labels[] = {{"SYSTEM_START", 0, 0, 0, 0, std::nullopt}};

  return {
      {"qlbin\\qlcfg.qbn", writeConfiguration(config)},
      {"qlbin\\qle.qbn", writeErrorTexts({})},
      {"qlbin\\qlc.qbn", writeCommandCatalogue(commandTable())},
      {"qlbin\\qlt.qbn", writeFormatDescriptor(format)},
      {"qlbin\\qlt_list.qbn", writeScriptList(scripts)},
      {"qlbin\\qlv.qbn", writeVariableCatalogue({})},
      {"qlbin\\qll.qbn", writeLabelTable(labels)},
      // The script of "SYSTEM_START", without commands.
      {"qlbin\\qlt00000.qbn", writeScriptBody({}, buildScriptKey(defaultScriptKeyWord))},
  };
}

bool writeGameFiles(const std::filesystem::path& folder, const std::vector<GameFile>& files) {
  for (const GameFile& file : files) {
    std::string relative = file.name;
    // std::filesystem accepts '/' as a separator on both Windows and POSIX hosts.
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    const std::filesystem::path path = folder / relative;
    // Errors from directory creation are ignored. If the folder is missing, the stream fails to
    // open, and the check below returns false.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // The function stops at the first failed file, and the files written before it stay on disk.
    if (!out) return false;
  }
  return true;
}

}  // namespace quillo

// The compiled files of the smallest complete game: every file start-up reads,
// one script, the label "SYSTEM_START". The demo game and tests start from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo {

struct GameFile {
  std::string name;  // as the engine names it, e.g. "qlbin\\qlc.qbn"
  std::vector<uint8_t> bytes;
};

// The files in the order start-up reads them (the configuration first).
std::vector<GameFile> minimalGameFiles(const std::string& titleUtf8 = "Quillo");

// Writes the files under `folder`, turning '\' into the host's separator.
bool writeGameFiles(const std::filesystem::path& folder, const std::vector<GameFile>& files);

}  // namespace quillo

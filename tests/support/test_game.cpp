/*
 * Implements the engine-test fixtures: a mkdtemp folder removed recursively along with its object,
 * a game folder filled with the minimal game, and error numbers read back from diagnostics.
 */
#include "support/test_game.h"

#include <stdlib.h>

#include <cstdio>

#include "writers/minimal_game.h"

namespace quillo::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillo-game-XXXXXX").string();
  // If mkdtemp fails, path_ stays empty and the destructor then removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

GameFolder::GameFolder() { writeGameFiles(path(), minimalGameFiles()); }

std::vector<int> reportedErrors(const RecordingPlatform& platform) {
  std::vector<int> numbers;
  for (const std::string& line : platform.diagnostics) {
    int value = 0;
    if (std::sscanf(line.c_str(), "error %d", &value) == 1) numbers.push_back(value);
  }
  return numbers;
}

}  // namespace quillo::test

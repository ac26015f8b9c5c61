#include "support/test_game.h"

#include <stdlib.h>

#include "writers/minimal_game.h"

namespace quillo::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillo-game-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

GameFolder::GameFolder() { writeGameFiles(path(), minimalGameFiles()); }

}  // namespace quillo::test

// The kinds of game files, told by their names' endings: the image and sound
// loaders pick their decoder by it, and pack archives record it per entry.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

enum class FileType : uint8_t {
  other = 0,
  bmp = 1,
  png = 2,
  jpg = 3,
  gif = 4,
  wav = 5,
  ogg = 6,
  psd = 7,
  qcg = 8,
  psb = 9
};

// The type of a name's ending, in any letter case; `other` for an unknown one.
FileType fileTypeOfName(std::string_view name);

}  // namespace quillo

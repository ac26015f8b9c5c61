/*
 * Maps a file name to a FileType by comparing its ending, in any letter case, with each known
 * ending in table order; any other ending gives FileType::other.
 */
#include "storage/file_types.h"

#include "common/sjis.h"

namespace quillo {
namespace {

struct TypeByEnding {
  std::string_view ending;
  FileType type;
};
// Every ending has four bytes and all differ, so at most one can match a name and the order does
// not change the result.
constexpr TypeByEnding typesByEnding[] = {
    {".bmp", FileType::bmp}, {".png", FileType::png}, {".jpg", FileType::jpg},
    {".gif", FileType::gif}, {".psd", FileType::psd}, {".qcg", FileType::qcg},
    {".psb", FileType::psb}, {".wav", FileType::wav}, {".ogg", FileType::ogg},
};

}  // namespace

FileType fileTypeOfName(std::string_view name) {
  for (const TypeByEnding& candidate : typesByEnding) {
    if (name.size() >= candidate.ending.size() &&
        equalsIgnoringAsciiCase(name.substr(name.size() - candidate.ending.size()),
                                candidate.ending)) {
      return candidate.type;
    }
  }
  return FileType::other;
}

}  // namespace quillo

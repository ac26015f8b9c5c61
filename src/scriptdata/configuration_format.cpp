/*
 * Parses the configuration file's fixed layout into a Configuration, then checks the game size,
 * the threading value and the title length, and derives the game size from the desktop when needed
 * and the frame texture sizes. Every field is read first through one ByteReader, and a single ok()
 * check covers all of those reads. The checks come after that, and the result is built in a copy
 * that replaces the caller's config only when every check passes.
 */
#include <algorithm>

#include "common/byte_reader.h"
#include "common/error_numbers.h"
#include "scriptdata/configuration.h"

namespace quillo {
namespace {

// Switches are stored as u32 of which only the low byte counts.
uint8_t switchByte(ByteReader& reader) {
  const uint8_t value = reader.u8();
  reader.skip(3);
  return value;
}

// The smallest texture step that holds `side` pixels.
int32_t textureSide(int32_t side) {
  // Example: side 300 gives 512 and side 2048 gives 2048, while anything over 2048 gives 4096.
  for (int32_t step = 256; step <= 2048; step *= 2) {
    if (side <= step) return step;
  }
  return 4096;
}

}  // namespace

bool parseConfiguration(std::span<const uint8_t> file, Configuration& config, ErrorNumber& problem,
                        int32_t desktopWidth, int32_t desktopHeight) {
  // Starting from a copy keeps the caller's frame texture size, which the file never sets, and
  // leaves config untouched on any failure.
  Configuration read = config;
  ByteReader reader(file);
  reader.seek(16);
  read.gameWidth = reader.s32();
  read.gameHeight = reader.s32();
  read.showAfterFirstFrame = switchByte(reader);
  const auto imageOrder = reader.bytes(8);
  const auto soundOrder = reader.bytes(4);
  read.threadedGameLoop = reader.s32();
  read.debugMode = switchByte(reader);
  read.soundEnabled = switchByte(reader);
  read.sizingBorder = switchByte(reader);
  read.windowFrame = switchByte(reader);
  read.storedOption1 = switchByte(reader);
  read.storedOption2 = switchByte(reader);
  read.storedOption3 = switchByte(reader);
  reader.skip(4);
  const std::string_view title = reader.text(reader.u16());
  if (!reader.ok()) {
    problem = error::fileUnreadable;
    return false;
  }
  // Only the first five image codes and the first two sound codes are kept; the remaining bytes of
  // each block are ignored.
  std::copy_n(imageOrder.begin(), read.imageExtensionOrder.size(),
              read.imageExtensionOrder.begin());
  std::copy_n(soundOrder.begin(), read.soundExtensionOrder.size(),
              read.soundExtensionOrder.begin());

  // Only 0 x 0 takes the desktop's size and skips the range check; e.g. 100 x 0 fails because 100
  // is below 128.
  if (read.gameWidth == 0 && read.gameHeight == 0) {
    read.gameWidth = desktopWidth;
    read.gameHeight = desktopHeight;
  } else if (read.gameWidth < minGameWidth || read.gameWidth > maxGameSize ||
             read.gameHeight < minGameHeight || read.gameHeight > maxGameSize) {
    problem = error::configurationOutOfRange;
    return false;
  }
  if (title.size() > maxTitleLength) {
    problem = error::titleTooLong;
    return false;
  }
  // The title is shown as a NUL-terminated string; an empty caption would look broken.
  read.title = title.substr(0, title.find('\0'));
  if (read.title.empty()) read.title = " ";
  if (read.threadedGameLoop != 0 && read.threadedGameLoop != 1) {
    problem = error::configurationOutOfRange;
    return false;
  }
  if (read.frameTextureWidth == 0) read.frameTextureWidth = textureSide(read.gameWidth);
  if (read.frameTextureHeight == 0) read.frameTextureHeight = textureSide(read.gameHeight);
  config = std::move(read);
  return true;
}

}  // namespace quillo

/*
 * Reads quillo.ini from the game folder, lets parseGameSettings override the default keys and
 * memory limits, and then builds the byte permutation table and script key from whatever pairs and
 * word the keys hold. A read or parse problem is shown to the user, and the function returns 1
 * before any memory budget is set or key table built.
 */
#include "storage/data_keys.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "platform/host/file_read.h"

namespace quillo {

namespace {

// quillo.ini holds a few short lines; anything longer is not one.
constexpr size_t gameSettingsFileLimit = 16 * 1024;

// Why quillo.ini could not be read, or nothing when it could (or is absent).
std::optional<std::string> readGameSettings(const std::filesystem::path& path, std::string& text) {
  std::vector<uint8_t> bytes;
  const host::HostFileRead read = host::readHostFile(path, bytes, gameSettingsFileLimit);
  switch (read.status) {
    case host::HostReadStatus::ok:
      text.assign(bytes.begin(), bytes.end());
      return std::nullopt;
    case host::HostReadStatus::cannotOpen:
      // A missing quillo.ini is not a problem: the defaults already in DataKeys stand.
      if (read.error == ENOENT) return std::nullopt;
      return std::string(std::strerror(read.error));
    case host::HostReadStatus::notRegular:
      return std::string("not a regular file");
    case host::HostReadStatus::tooLarge:
      return "larger than " + std::to_string(gameSettingsFileLimit) + " bytes";
    case host::HostReadStatus::readFailed:
      return std::string(std::strerror(read.error));
  }
  return std::nullopt;
}

}  // namespace

int buildDataKeys(Engine& engine) {
  DataKeys& keys = engine.files.keys;
  std::string text;
  std::optional<std::string> problem =
      readGameSettings(engine.startup.hostGameFolder / "quillo.ini", text);
  GameLimits limits;
  if (!problem) {
    std::string parseProblem;
    if (!parseGameSettings(text, keys, limits, parseProblem)) problem = std::move(parseProblem);
  }
  if (problem) {
    showMessage(engine, sjisFromUtf8("エラー"), sjisFromUtf8("quillo.ini: " + *problem));
    return 1;
  }
  // 0 means quillo.ini named no limit, so the existing variable limit is kept. The shift turns MiB
  // into bytes (64 gives 67108864), and the parser's cap keeps it within 64 bits.
  if (limits.variableMemoryLimitMiB != 0) {
    engine.vm.variables.memoryLimit = limits.variableMemoryLimitMiB << 20;
  }
  uint64_t mediaLimit = limits.mediaMemoryLimitMiB << 20;
  // With no budget named, a share of physical memory is used: 8 GiB with divisor 4 gives 2 GiB.
  // When the platform reports 0 bytes, the fixed fallback is used.
  if (mediaLimit == 0) {
    const uint64_t physical = engine.platform.memoryStatus().totalBytes;
    mediaLimit = physical != 0 ? physical / mediaMemoryShareDivisor : fallbackMediaMemoryLimit;
  }
  engine.mediaMemory.setLimit(mediaLimit);
  // Built last, after parsing may have replaced the pairs or the word.
  keys.permutationTable = buildPermutationTable(keys.pairs);
  keys.scriptKey = buildScriptKey(keys.scriptKeyWord);
  return 0;
}

}  // namespace quillo

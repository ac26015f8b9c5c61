// Arbitrary bytes as the game's only pack archive: the index is built from it,
// then every entry its directory names is looked up and loaded through the
// engine, and read once more straight from the bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "storage/pack_format.h"
#include "storage/pack_index.h"
#include "storage/pack_source.h"

namespace {

class QuietPlatform final : public quillo::HeadlessPlatform {
 public:
  QuietPlatform() : HeadlessPlatform(silence_) {}
  void diagnostic(const std::string&) override {}

 private:
  std::ostream silence_{nullptr};
};

struct Harness {
  Harness() {
    // The archive is rewritten for every input: memory-backed when possible.
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    folder = base / ("quillo-fuzz-pack-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    engine.startup.hostGameFolder = folder;
    engine.errors.dialogEnabled = 0;
    engine.files.keys.permutationTable =
        quillo::buildPermutationTable(quillo::defaultPermutationPairs);
  }
  ~Harness() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  QuietPlatform platform;
  quillo::Engine engine{platform};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  quillo::Engine& engine = harness.engine;
  {
    std::ofstream file(harness.folder / "data.qpf", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine.startup.packagedData = 0;
  quillo::buildPackIndex(engine);

  // The directory as the bytes hold it, whatever the index made of it.
  const std::span<const uint8_t> bytes(data, size);
  quillo::PackHeader header;
  bool complete = false;
  if (!quillo::parsePackHeader(bytes, header, complete) || !complete ||
      size < quillo::packHeaderSize || header.directorySize > size - quillo::packHeaderSize) {
    return 0;
  }
  std::vector<quillo::PackDirectoryEntry> entries;
  if (!quillo::parsePackDirectory(bytes.subspan(quillo::packHeaderSize, header.directorySize),
                                  header.entryCount, engine.files.keys.permutationTable, entries)) {
    return 0;
  }
  quillo::PackMemory memory(bytes);
  for (const quillo::PackDirectoryEntry& entry : entries) {
    quillo::PackNameBuffer buffer;
    const std::string name(quillo::decodePackName(entry.storedName, buffer));
    quillo::FileLocation location;
    if (quillo::findInPacks(engine, name, location) == quillo::FindStatus::found) {
      quillo::FileFailure failure;
      quillo::loadPackEntry(engine, location, name, failure);
    }
    std::vector<uint8_t> loaded;
    quillo::loadPackEntryData(memory, entry.fieldsPosition, loaded);
  }
  return 0;
}

// Lookups and small-entry loads per second from a 10000-entry pack archive,
// beside the same files read loose from the game folder; and start-up's index
// build over archives of 1000 to 100000 entries, with names of distinct hashes
// and with names that all share one hash (as a crafted archive has them).
//
// Each lookup opens the archive to confirm the name and each load opens it
// again, as the engine does: archives are never kept open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "qpack/pack_writer.h"
#include "storage/data_keys.h"
#include "storage/file_lookup.h"
#include "storage/pack_index.h"
#include "storage/pack_source.h"
#include "storage/same_hash_names.h"

namespace {

namespace fs = std::filesystem;

// Each archive and the loose folder hold this many entries, and scatteredNames visits each of them
// exactly once before it repeats.
constexpr int entryCount = 10000;
// Each entry's size in bytes. findAndLoad checks every loaded entry against it and uses it to
// report the bytes processed.
constexpr size_t entrySize = 256;

// Pads the number to five digits, so 42 gives "file00042.txt". The 32-byte buffer holds every name
// up to entryCount.
std::string fileNameOf(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "file%05d.txt", i);
  return name;
}
std::string nameOf(int i) { return "data\\" + fileNameOf(i); }

// A game folder with one archive of every file, and another with the files loose.
struct Games {
  // mkdtemp replaces the XXXXXX with a unique folder name and aborts on failure. The root then
  // gets three game folders: loose, stored and compressed, all with the same bytes.
  Games() {
    std::string pattern = (fs::temp_directory_path() / "quillo-pack-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    const quillo::PermutationTable table =
        quillo::buildPermutationTable(quillo::defaultPermutationPairs);
    std::vector<quillo::PackEntrySource> stored, compressed;
    fs::create_directories(root / "loose" / "data");
    for (int i = 0; i < entryCount; ++i) {
      std::vector<uint8_t> bytes(entrySize);
      // The content cycles through 'a' to 'g', offset by the entry number. For entry 3, byte 5 is
      // 'a' + 8 % 7, which is 'b'.
      for (size_t b = 0; b < entrySize; ++b) bytes[b] = static_cast<uint8_t>('a' + (i + b) % 7);
      std::ofstream(root / "loose" / "data" / fileNameOf(i), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), entrySize);
      // The two sources differ only in their Compression value; the other fields are the same in
      // both.
      stored.push_back({nameOf(i), bytes, 0, quillo::Compression::none, false});
      compressed.push_back({nameOf(i), bytes, 0, quillo::Compression::always, false});
    }
    // The archives are written with the permutation table built from the default pairs, and Game
    // builds the same table before indexing.
    writeArchive(root / "stored" / "data.qpf", quillo::writePackArchive(stored, table).bytes);
    writeArchive(root / "compressed" / "data.qpf",
                 quillo::writePackArchive(compressed, table).bytes);
  }
  // Removes the whole tree, including all three game folders.
  ~Games() { fs::remove_all(root); }

  // Creates the parent folders first. IndexGames uses this to write its archives too.
  static void writeArchive(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  fs::path root;
};

// The static is built on the first call, inside the first Game constructor and so before any
// timing loop. It is shared by every benchmark and removed at exit.
const Games& games() {
  static const Games instance;
  return instance;
}

struct Game {
  // Points the engine at one game folder and builds its pack index once, outside the timing. A
  // nonzero result aborts, and that includes the loose folder, which has no archive.
  explicit Game(const char* folder) {
    engine.startup.hostGameFolder = games().root / folder;
    engine.files.keys.permutationTable =
        quillo::buildPermutationTable(quillo::defaultPermutationPairs);
    if (quillo::buildPackIndex(engine) != 0) std::abort();
  }
  // The members are built in declaration order: messages feeds platform, and platform feeds
  // engine.
  std::ostringstream messages;
  quillo::HeadlessPlatform platform{messages};
  quillo::Engine engine{platform};
};

// The names in a scattered order, so that no lookup follows its neighbour.
std::vector<std::string> scatteredNames() {
  std::vector<std::string> names;
  // 7919 shares no factor with 10000, so the indices form a permutation: i = 1 gives 7919 and i =
  // 2 gives 5838. The largest product, 9999 × 7919, fits in an int.
  for (int i = 0; i < entryCount; ++i) names.push_back(nameOf(i * 7919 % entryCount));
  return names;
}

void BM_FindInPacks(benchmark::State& state) {
  Game game("stored");
  const std::vector<std::string> names = scatteredNames();
  size_t next = 0;
  // Each iteration times one lookup, and next wraps back to the first name after the last.
  for (auto _ : state) {
    quillo::FileLocation location;
    // A name that is not found aborts the run instead of timing a failed lookup.
    if (quillo::findInPacks(game.engine, names[next], location) != quillo::FindStatus::found)
      std::abort();
    next = (next + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindInPacks);

void BM_FindLooseFile(benchmark::State& state) {
  Game game("loose");
  const std::vector<std::string> names = scatteredNames();
  size_t next = 0;
  for (auto _ : state) {
    quillo::FileLocation location;
    // The source check confirms the hit came from the loose file.
    if (quillo::findFile(game.engine, names[next], location, false) != quillo::FindStatus::found ||
        location.source != quillo::FileSource::looseFile)
      std::abort();
    next = (next + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindLooseFile);

// Find and load, as every reader does; the argument picks the game folder.
void findAndLoad(benchmark::State& state, const char* folder, quillo::FileSource wantedSource) {
  Game game(folder);
  const std::vector<std::string> names = scatteredNames();
  size_t next = 0;
  for (auto _ : state) {
    quillo::FileLocation location;
    const std::string& name = names[next];
    if (quillo::findFile(game.engine, name, location, false) != quillo::FindStatus::found ||
        location.source != wantedSource ||
        quillo::loadFoundFile(game.engine, location, name) != quillo::LoadStatus::loaded ||
        location.data.size() != entrySize) {
      std::abort();
    }
    next = (next + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
  // For example, 1000 iterations report 256000 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(entrySize));
}

void BM_LoadStoredEntry(benchmark::State& state) {
  findAndLoad(state, "stored", quillo::FileSource::packEntry);
}
BENCHMARK(BM_LoadStoredEntry);

void BM_LoadCompressedEntry(benchmark::State& state) {
  findAndLoad(state, "compressed", quillo::FileSource::packEntry);
}
BENCHMARK(BM_LoadCompressedEntry);

void BM_LoadLooseFile(benchmark::State& state) {
  findAndLoad(state, "loose", quillo::FileSource::looseFile);
}
BENCHMARK(BM_LoadLooseFile);

// Game folders of one archive each, made on first use: `count` empty
// entries named apart by hash or sharing one.
class IndexGames {
 public:
  // Uses a temporary root of its own, separate from the one Games uses.
  IndexGames() {
    std::string pattern = (fs::temp_directory_path() / "quillo-index-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
  }
  ~IndexGames() { fs::remove_all(root_); }

  // Names the folder by mode and count, for example "distinct-1000" or "same-hash-1000". An
  // existing folder is returned as is, so each one is written at most once per process.
  fs::path folder(int count, bool sameHash) {
    const fs::path folder =
        root_ / ((sameHash ? "same-hash-" : "distinct-") + std::to_string(count));
    if (fs::exists(folder)) return folder;
    // Only the same-hash mode fills names. The distinct mode never indexes it and uses nameOf
    // instead.
    const std::vector<std::string> names =
        sameHash ? quillo::test::sameHashNames(count) : std::vector<std::string>();
    std::vector<quillo::PackEntrySource> entries;
    for (int i = 0; i < count; ++i) {
      // The entries carry no data, so only the index build is measured.
      entries.push_back({sameHash ? names[i] : nameOf(i), {}, 0, quillo::Compression::none, false});
    }
    const quillo::PermutationTable table =
        quillo::buildPermutationTable(quillo::defaultPermutationPairs);
    Games::writeArchive(folder / "data.qpf", quillo::writePackArchive(entries, table).bytes);
    return folder;
  }

 private:
  fs::path root_;
};

void buildIndex(benchmark::State& state, bool sameHash) {
  // The static keeps the folders across every count and both modes. The archive is written by
  // folder() before the timing loop starts.
  static IndexGames games;
  const auto count = static_cast<int>(state.range(0));
  std::ostringstream messages;
  quillo::HeadlessPlatform platform{messages};
  quillo::Engine engine{platform};
  engine.startup.hostGameFolder = games.folder(count, sameHash);
  engine.files.keys.permutationTable =
      quillo::buildPermutationTable(quillo::defaultPermutationPairs);
  // Each iteration rebuilds the index on the same engine, and the entry count must match count
  // afterwards.
  for (auto _ : state) {
    if (quillo::buildPackIndex(engine) != 0 ||
        engine.files.packs.nameHashes.size() != static_cast<size_t>(count)) {
      std::abort();
    }
  }
  // SetComplexityN lets Complexity() fit the growth of the build time against the entry count.
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

void BM_BuildIndexDistinctHashes(benchmark::State& state) { buildIndex(state, false); }
// A multiplier of 10 over this range runs counts of 1000, 10000 and 100000.
BENCHMARK(BM_BuildIndexDistinctHashes)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_BuildIndexOneHash(benchmark::State& state) { buildIndex(state, true); }
BENCHMARK(BM_BuildIndexOneHash)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();

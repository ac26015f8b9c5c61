#include "devtools/compiler_link.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "platform/host/shared_memory.h"
#include "storage/host_files.h"

namespace quillo {

namespace {

namespace fs = std::filesystem;
namespace cl = compiler_link;
using host::SharedMemoryBlock;

// The words are little-endian and both sides touch them at once.
static_assert(std::endian::native == std::endian::little);

std::atomic_ref<uint32_t> word(SharedMemoryBlock& block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block.data() + offset));
}

bool isReadableFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) && std::ifstream(path, std::ios::binary).is_open();
}

// The compiler the user chose, else the qasm installed beside the engine; empty
// when there is none. A game folder is data from anywhere: a compiler it holds
// (system/QLCom/QLCom, where Windows games keep theirs) is started only when the
// user names it, and its presence is pointed out.
fs::path findCompiler(Engine& engine) {
  const fs::path& chosen = engine.startup.launch.compiler;
  if (!chosen.empty()) return chosen;
  const fs::path own = engine.startup.hostGameFolder / "system" / "QLCom" / "QLCom";
  if (isReadableFile(own)) {
    engine.platform.diagnostic("quillo: the game folder holds its own script compiler, " +
                               own.string() +
                               ", which is not started unless you ask for it: run quillo with "
                               "--compiler " +
                               own.string() + " to use it");
  }
  const fs::path engineBinary = engine.platform.executablePath();
  if (engineBinary.empty()) return {};
  const fs::path installed = engineBinary.parent_path() / "qasm";
  return isReadableFile(installed) ? installed : fs::path();
}

int exchangeFailed(Engine& engine) {
  showMessage(engine, "", sjisFromUtf8("QUILLOコンパイラとデータ通信が出来ませんでした。"));
  return -1;
}

}  // namespace

bool readCompilerOutput(std::span<const uint8_t> block, uint32_t count,
                        std::vector<CompilerOutputRecord>& records) {
  // Nothing is reserved for `count`: a huge count fails on the first record that
  // is not in the block.
  ByteReader reader(block);
  std::vector<CompilerOutputRecord> read;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t nameLength = reader.u32();
    const std::string_view name = reader.text(nameLength);
    if (!reader.ok() || name.empty() || name.back() != '\0') return false;
    const uint32_t size = reader.u32();
    const std::span<const uint8_t> data = reader.bytes(size);
    if (!reader.ok()) return false;
    read.push_back(
        {std::string(name.data(), std::strlen(name.data())), FileBlock(data.begin(), data.end())});
  }
  records = std::move(read);
  return true;
}

int runCompilerLink(Engine& engine, void (*whileCompiling)(Engine&)) {
  Startup& s = engine.startup;
  Platform& platform = engine.platform;
  std::error_code ignored;
  if (!fs::exists(s.hostGameFolder / cl::projectFileName, ignored)) {
    // Compiled files only: they are read from the game folder as they stand.
    s.dataFolder = s.exeFolder;
    return 0;
  }

  const fs::path compiler = findCompiler(engine);
  if (compiler.empty()) {
    engine.errors.caption = "License Information";
    reportErrorPlain(engine, error::licenseNotices, 1);
    return 1;
  }

  const std::string suffix = host::uniqueNameSuffix();
  std::unique_ptr<SharedMemoryBlock> first =
      SharedMemoryBlock::create(cl::firstBlockName + suffix, cl::firstBlockSizeFor(s.exeFolder));
  if (!first) return exchangeFailed(engine);
  std::memset(first->data(), 0, first->size());
  word(*first, cl::versionWord).store(cl::engineVersion);
  std::memcpy(first->data() + cl::folderOffset, s.exeFolder.data(), s.exeFolder.size());

  // Declared after the blocks: on every way out the compiler ends before they go.
  std::unique_ptr<ChildProcess> child =
      platform.startProcess(compiler, {"ql"}, {std::string(cl::suffixVariable) + "=" + suffix});
  if (!child) {
    showMessage(engine, "", sjisFromUtf8("QUILLOコンパイラを起動できませんでした。"));
    return 1;
  }

  // The process tables are filled while the compiler works; filling them again
  // later in start-up changes nothing.
  platform.sleep(cl::pollMilliseconds);
  if (whileCompiling) whileCompiling(engine);

  // The waits run in real time, not on the platform's clock: a headless run's
  // clock must not depend on how long the compiler took.
  for (;;) {
    if (child->hasEnded()) return 1;
    if (word(*first, cl::compiledWord).load(std::memory_order_acquire) == 1) break;
    child->waitForEnd(cl::pollMilliseconds);
  }
  first->removeName();  // the compiler holds it now

  const uint32_t count = word(*first, cl::countWord).load();
  const uint32_t outputSize = word(*first, cl::sizeWord).load();
  std::unique_ptr<SharedMemoryBlock> second = SharedMemoryBlock::create(
      cl::secondBlockName + suffix, outputSize == 0 ? cl::emptyOutputSize : outputSize);
  if (!second) return exchangeFailed(engine);
  word(*first, cl::secondReadyWord).store(1, std::memory_order_release);

  while (!child->waitForEnd(cl::pollMilliseconds)) {
  }
  second->removeName();

  if (count > 0 && outputSize > 0 &&
      !readCompilerOutput({second->data(), second->size()}, count, engine.files.compilerOutput)) {
    return exchangeFailed(engine);
  }

  const uint32_t result = word(*first, cl::resultWord).load();
  const auto* folderStart = reinterpret_cast<const char*>(first->data() + cl::folderOffset);
  const size_t folderRoom = first->size() - cl::folderOffset;
  const size_t folderLength = strnlen(folderStart, folderRoom);
  if (folderLength == folderRoom) return exchangeFailed(engine);
  s.dataFolder.assign(folderStart, folderLength);
  second.reset();
  first.reset();

  if (result != 1) return 1;  // the compiler has shown its own messages
  if (!platform.setCurrentFolder(hostFormOfPath(engine, s.dataFolder))) {
    return exchangeFailed(engine);
  }
  return 0;
}

}  // namespace quillo

/*
 * Carries out the compiler's side of a shared-memory exchange with the engine. serveCompilerLink
 * reads a block suffix from the environment, opens the first block and reads the game folder from
 * it. It compiles that folder and stores the result, file count and output size words. Last it
 * stores compiledWord with release ordering, so the engine sees the earlier words once it sees
 * this flag. After that it polls for the engine's ready flag and copies the bytes from
 * packCompilerOutput into a second block opened with exactly that size.
 */
#include "qasm/link_server.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "devtools/compiler_link_protocol.h"
#include "platform/host/shared_memory.h"
#include "qasm/compiler.h"

namespace quillo::qasm {

namespace {

namespace cl = compiler_link;
using host::SharedMemoryBlock;

// How long the engine may take to make the second block before we give up on it.
constexpr std::chrono::seconds engineTimeout{30};

// Words in the block are read and written as native uint32_t, so the shared layout is taken to be
// little-endian.
static_assert(std::endian::native == std::endian::little);

// Gives atomic access to a 32-bit word in place, because the engine process reads and writes the
// same memory at the same time.
std::atomic_ref<uint32_t> word(SharedMemoryBlock& block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block.data() + offset));
}

int failure(const char* what) {
  std::fprintf(stderr, "qasm: %s\n", what);
  return 1;
}

bool waitForSecondBlock(SharedMemoryBlock& first) {
  const auto deadline = std::chrono::steady_clock::now() + engineTimeout;
  // Polls until the engine stores 1, sleeping between checks, and gives up once engineTimeout has
  // passed.
  while (word(first, cl::secondReadyWord).load(std::memory_order_acquire) != 1) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(cl::pollMilliseconds));
  }
  return true;
}

}  // namespace

// A file too large for its 32-bit length makes the whole output too large,
// which serveCompilerLink refuses before handing anything over.
std::vector<uint8_t> packCompilerOutput(const std::vector<GameFile>& files) {
  ByteWriter out;
  for (const GameFile& file : files) {
    // The length counts the terminator that cString writes: "a.dat" is recorded as 6.
    out.u32(static_cast<uint32_t>(file.name.size() + 1));
    out.cString(file.name);
    out.u32(static_cast<uint32_t>(file.bytes.size()));
    out.raw(file.bytes);
  }
  return out.take();
}

int serveCompilerLink() {
  const char* suffix = std::getenv(cl::suffixVariable);
  // A missing or malformed suffix means the process was not started by an engine development run,
  // so there is no block to open.
  if (!suffix || !cl::isValidSuffix(suffix)) {
    return failure("\"ql\" is for the engine's development run, which names the exchange");
  }
  std::unique_ptr<SharedMemoryBlock> first =
      SharedMemoryBlock::open(cl::firstBlockName + std::string(suffix), cl::firstBlockSize);
  if (!first) return failure("the engine's exchange block cannot be opened");

  const auto* folderStart = reinterpret_cast<const char*>(first->data() + cl::folderOffset);
  const size_t folderRoom = first->size() - cl::folderOffset;
  // The bounded length finds a missing terminator instead of reading past the end of the block.
  const size_t folderLength = strnlen(folderStart, folderRoom);
  if (folderLength == folderRoom) return failure("the engine's game folder is not terminated");
  const std::string folder(folderStart, folderLength);  // Shift-JIS, '\' between components
  // The engine gives a Windows-style path in Shift-JIS; separators are swapped before converting
  // to UTF-8 for std::filesystem.
  const std::filesystem::path gameFolder = sjisToUtf8(replaceAsciiChar(folder, '\\', '/'));

  const CompileResult result = compileGameFolder(gameFolder);
  for (const Diagnostic& error : result.errors) {
    std::fprintf(stderr, "%s\n", formatDiagnostic(error).c_str());
  }
  std::vector<uint8_t> output;
  // When compilation fails, output stays empty, so the size word below is 0 and nothing is copied
  // later.
  if (result.ok()) output = packCompilerOutput(result.files);
  if (output.size() > std::numeric_limits<uint32_t>::max()) {
    return failure("the compiled files are too large to hand over");
  }

  // These plain stores come before the release store of compiledWord, which publishes all of them
  // together.
  word(*first, cl::resultWord).store(result.ok() ? 1 : 0);
  word(*first, cl::countWord).store(result.ok() ? static_cast<uint32_t>(result.files.size()) : 0);
  word(*first, cl::sizeWord).store(static_cast<uint32_t>(output.size()));
  // The data folder is the game folder itself, already in place.
  word(*first, cl::compiledWord).store(1, std::memory_order_release);

  if (!waitForSecondBlock(*first)) return failure("the engine did not take the compiled files");
  // An empty output still waits for the engine's flag first; the return is 0 because the exchange
  // worked, even when compilation did not.
  if (output.empty()) return 0;
  std::unique_ptr<SharedMemoryBlock> second =
      SharedMemoryBlock::open(cl::secondBlockName + std::string(suffix), output.size());
  if (!second) return failure("the engine's block for the compiled files cannot be opened");
  std::memcpy(second->data(), output.data(), output.size());
  return 0;
}

}  // namespace quillo::qasm

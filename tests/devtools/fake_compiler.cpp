// A compiler that takes part in the development run's exchange but hands over
// what a broken compiler might: fake_compiler MODE (the engine's "ql" is dropped
// by the script that starts us).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/byte_reader.h"
#include "devtools/compiler_link_protocol.h"
#include "platform/host/shared_memory.h"

namespace {

namespace cl = quillo::compiler_link;
using quillo::host::SharedMemoryBlock;

// One way of misbehaving: the result, file count and output size written into the first block, the
// bytes later copied into the second block, and whether the folder area is overwritten with 'x' so
// no terminating zero follows it.
struct Mode {
  std::string_view name;
  uint32_t result;
  uint32_t count;
  std::vector<uint8_t> output;
  bool unterminatedFolder = false;
};

// Writes each word as a 32-bit value through ByteWriter and then the raw tail with no terminator;
// for example, bytes({3, 0}, "abc") is two words followed by exactly three letters.
std::vector<uint8_t> bytes(std::initializer_list<uint32_t> words, std::string_view tail = {}) {
  quillo::ByteWriter out;
  for (uint32_t value : words) out.u32(value);
  out.raw(tail);
  return out.take();
}

// nameThenSize is the word 2 followed by 'a' and a zero byte. dataPastEnd adds a word of 100 but
// only two bytes after it. oneRecord adds a word of 1 and one byte. Each mode's name says which
// inconsistency its bytes carry.
std::vector<Mode> modes() {
  std::vector<uint8_t> nameThenSize = bytes({2});
  nameThenSize.insert(nameThenSize.end(), {'a', 0});
  std::vector<uint8_t> dataPastEnd = nameThenSize;
  for (uint8_t b : bytes({100}, "xy")) dataPastEnd.push_back(b);
  std::vector<uint8_t> oneRecord = nameThenSize;
  for (uint8_t b : bytes({1}, "z")) oneRecord.push_back(b);
  // Only the first five modes have output; "folder-unterminated" and "compile-failed" leave it
  // empty, so their second block is never opened.
  return {
      {"name-past-end", 1, 1, bytes({1000, 0, 0, 0})},
      {"data-past-end", 1, 1, dataPastEnd},
      {"name-unterminated", 1, 1, bytes({3, 0}, "abc")},
      {"empty-name", 1, 1, bytes({0, 0})},
      {"more-files-than-records", 1, 2, oneRecord},
      {"folder-unterminated", 1, 0, {}, true},
      {"compile-failed", 0, 0, {}},
  };
}

// Gives atomic access to the 32-bit word at a byte offset of the shared block, so the other
// process never reads a half-written value. atomic_ref requires the offset to be suitably aligned.
std::atomic_ref<uint32_t> word(SharedMemoryBlock& block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block.data() + offset));
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means the call was wrong: not exactly one mode argument, or no suffix variable.
  // The suffix is appended to both block names.
  const char* suffix = std::getenv(cl::suffixVariable);
  if (argc != 2 || !suffix) return 2;
  for (const Mode& mode : modes()) {
    if (mode.name != argv[1]) continue;
    // The first block is opened at 512 bytes under the suffixed name; if opening fails, the exit
    // code is 1.
    auto first = SharedMemoryBlock::open(cl::firstBlockName + std::string(suffix), 512);
    if (!first) return 1;
    word(*first, cl::resultWord).store(mode.result);
    word(*first, cl::countWord).store(mode.count);
    word(*first, cl::sizeWord).store(static_cast<uint32_t>(mode.output.size()));
    // Filling everything from folderOffset to the end of the block with 'x' leaves no zero byte
    // anywhere in the folder text.
    if (mode.unterminatedFolder) {
      std::memset(first->data() + cl::folderOffset, 'x', first->size() - cl::folderOffset);
    }
    // compiledWord is stored after result, count and size, and all the stores are sequentially
    // consistent, so whoever sees it set also sees the three values before it.
    word(*first, cl::compiledWord).store(1);
    // Polls secondReadyWord once a millisecond for up to 30 seconds; a timeout exits with 1
    // instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (word(*first, cl::secondReadyWord).load() != 1) {
      if (std::chrono::steady_clock::now() > deadline) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The second block is opened at exactly the size already stored in sizeWord, and the mode's
    // bytes are copied into it whole.
    if (!mode.output.empty()) {
      auto second =
          SharedMemoryBlock::open(cl::secondBlockName + std::string(suffix), mode.output.size());
      if (!second) return 1;
      std::memcpy(second->data(), mode.output.data(), mode.output.size());
    }
    return 0;
  }
  // A mode name matching no entry also exits with 2.
  return 2;
}

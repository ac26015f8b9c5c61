// Host services shared by every backend: executable inspection, instance locks,
// raise requests, folders and process spawning.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/host/executable_image.h"
#include "platform/host/raise_request.h"
#include "platform/host/runtime_folder.h"
#include "platform/host/termination_signals.h"
#include "platform/platform.h"
#include "support/file_io.h"
#include "support/scoped_env.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Only the host services are under test; everything else does nothing.
class HostOnlyPlatform final : public Platform {
 public:
  // Every window, timing and input hook here is a no-op or gives an empty answer, so the tests
  // below exercise only what Platform itself provides for host services.
  uint32_t millis() override { return 0; }
  void sleep(uint32_t) override {}
  WindowId createWindow(const WindowDesc&) override { return noWindow; }
  void destroyWindow(WindowId) override {}
  void showWindow(WindowId, bool) override {}
  void setWindowTitle(WindowId, const std::string&) override {}
  void setWindowResizable(WindowId, bool) override {}
  void present(WindowId, const uint32_t*, int, int, int) override {}
  std::optional<Picture> lastPresented(WindowId) const override { return std::nullopt; }
  bool pollEvent(Event&) override { return false; }
  void keyboardState(uint8_t keys[256]) override { std::fill(keys, keys + 256, 0); }
  void mousePosition(WindowId, int& x, int& y) override { x = y = 0; }
  MessageAnswer messageBox(const std::string&, const std::string&, MessageButtons) override {
    return MessageAnswer::ok;
  }
};

// Creates a uniquely named folder under the system temp directory and deletes it with all its
// contents on destruction; if mkdtemp fails, path() is empty.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be a writable string whose
    // contents then name the created folder.
    std::string pattern = (fs::temp_directory_path() / "quillo-host-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing out of a destructor when the folder
    // is already gone or cannot be removed.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using test::ScopedEnv;

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Waits (not a timing check) for something another process does.
bool waitFor(const std::function<bool()>& done) {
  // Polls every 10 ms for 500 attempts, about five seconds in all, then checks once more so that a
  // condition which came true during the last sleep still counts.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// ---------------------------------------------------------------------------
// Executable image

TEST(ExecutableImage, OwnExecutableIsExactlyItsImage) {
  // The test binary has nothing appended, so its ELF image must cover the whole file.
  const std::vector<uint8_t> self = test::readBytes("/proc/self/exe");
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(host::elfImageSize(self.data(), self.size()), self.size());

  HostOnlyPlatform platform;
  // inspectExecutable on the running program must agree with parsing the same bytes directly:
  // built size and file size are equal and there is no appended header.
  const ExecutableImage image = platform.inspectExecutable();
  EXPECT_EQ(image.builtSize, self.size());
  EXPECT_EQ(image.fileSize, self.size());
  EXPECT_TRUE(image.appendedHeader.empty());
}

TEST(ExecutableImage, FindsTheBlockAppendedToACopy) {
  TempFolder temp;
  const std::vector<uint8_t> self = test::readBytes("/proc/self/exe");
  // Lengths 5, 16 and 40 cover a block shorter than, equal to and longer than the 16 bytes the
  // header keeps.
  for (size_t appendedLength : {5, 16, 40}) {
    SCOPED_TRACE(appendedLength);
    std::vector<uint8_t> appended;
    // The bytes vary with i, so a header taken from the wrong offset would not match; for i = 5
    // the byte is 'L' + 5.
    for (size_t i = 0; i < appendedLength; ++i)
      appended.push_back(static_cast<uint8_t>("QLER"[i % 4] + i));
    std::vector<uint8_t> copy = self;
    copy.insert(copy.end(), appended.begin(), appended.end());
    const fs::path path = temp.path() / "game";
    writeFile(path, copy);

    const ExecutableImage image = host::inspectExecutableFile(path);
    EXPECT_EQ(image.builtSize, self.size());
    EXPECT_EQ(image.fileSize, copy.size());
    // Only the first min(16, length) appended bytes are reported: 5 for the shortest case and 16
    // for the other two.
    const size_t headerLength = std::min<size_t>(16, appendedLength);
    EXPECT_EQ(image.appendedHeader,
              std::vector<uint8_t>(appended.begin(), appended.begin() + headerLength));
  }
}

TEST(ExecutableImage, FilesThatAreNotElfHaveNoImage) {
  TempFolder temp;
  // A missing file gives a file size of 0 rather than an error.
  EXPECT_EQ(host::inspectExecutableFile(temp.path() / "missing").fileSize, 0u);

  const fs::path script = temp.path() / "script";
  // 100 bytes of '#' lack the ELF magic, so builtSize is 0 while fileSize still reports the real
  // length.
  writeFile(script, std::vector<uint8_t>(100, '#'));
  const ExecutableImage image = host::inspectExecutableFile(script);
  EXPECT_EQ(image.builtSize, 0u);
  EXPECT_EQ(image.fileSize, 100u);
  EXPECT_TRUE(image.appendedHeader.empty());
}

// A small little-endian ELF file: header, one PT_LOAD segment over the first 0x100
// bytes, a 0x40-byte PROGBITS section at 0x100, a NOBITS section, and the section
// table (null, progbits, nobits) at 0x140, which ends the image.
struct ElfBuilder {
  // Chooses the ELF64 or ELF32 layout; every size and offset helper below switches on it.
  bool is64;
  // The file contents, sized to imageEnd() by the constructor; put() writes through at(), so
  // writing past the end throws instead of growing the file.
  std::vector<uint8_t> bytes;

  // Sizes of the file header, a program entry and a section entry for each class, as the ELF
  // standard lays them out.
  uint64_t headerSize() const { return is64 ? 64 : 52; }
  uint64_t programEntrySize() const { return is64 ? 56 : 32; }
  uint64_t sectionEntrySize() const { return is64 ? 64 : 40; }
  static constexpr uint64_t sectionTable = 0x140;
  // 0x140 plus three section entries: 0x200 (512) for ELF64 and 0x1B8 (440) for ELF32.
  uint64_t imageEnd() const { return sectionTable + 3 * sectionEntrySize(); }

  // Header fields.
  size_t programTableField() const { return is64 ? 32 : 28; }
  // Offsets of e_shoff, e_ehsize, e_phnum, e_shentsize and e_shnum within the file header;
  // e_phentsize sits just after e_ehsize and is written as headerSizeField() + 2.
  size_t sectionTableField() const { return is64 ? 40 : 32; }
  size_t headerSizeField() const { return is64 ? 52 : 40; }
  size_t programCountField() const { return is64 ? 56 : 44; }
  size_t sectionEntrySizeField() const { return is64 ? 58 : 46; }
  size_t sectionCountField() const { return is64 ? 60 : 48; }
  // Entry fields, as absolute offsets.
  size_t segmentFileSize() const { return headerSize() + (is64 ? 32 : 16); }
  // The only program entry starts right after the header, so its p_filesz lies at 64 + 32 = 96 in
  // ELF64 and 52 + 16 = 68 in ELF32; section(i) is where entry i begins in the table at 0x140.
  size_t section(int index) const { return sectionTable + index * sectionEntrySize(); }
  // sh_offset, sh_size and sh_info within a section entry; sh_type is at +4 in both classes, as
  // the constructor uses it.
  size_t sectionOffset(int index) const { return section(index) + (is64 ? 24 : 16); }
  size_t sectionSize(int index) const { return section(index) + (is64 ? 32 : 20); }
  size_t sectionInfo(int index) const { return section(index) + (is64 ? 44 : 28); }

  // Stores value little-endian, lowest byte first, over length bytes; put(o, 0x140, 2) writes 0x40
  // and then 0x01.
  void put(size_t offset, uint64_t value, int length) {
    for (int i = 0; i < length; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
  }
  void put16(size_t offset, uint64_t value) { put(offset, value, 2); }
  void put32(size_t offset, uint64_t value) { put(offset, value, 4); }
  // Address and offset fields take 8 bytes in ELF64 and 4 in ELF32, so the same builder code
  // serves both classes.
  void putAddress(size_t offset, uint64_t value) { put(offset, value, is64 ? 8 : 4); }

  // is64 is declared before bytes, so it is already set when imageEnd() sizes the buffer; the file
  // starts as exactly imageEnd() zero bytes.
  explicit ElfBuilder(bool elf64) : is64(elf64), bytes(imageEnd(), 0) {
    // Magic, class (2 for 64-bit, 1 for 32-bit), little-endian encoding and version 1; the rest of
    // e_ident stays zero.
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', uint8_t(is64 ? 2 : 1), 1, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    put16(16, 2);  // ET_EXEC
    put16(18, 62);
    put32(20, 1);
    putAddress(programTableField(), headerSize());
    putAddress(sectionTableField(), sectionTable);
    put16(headerSizeField(), headerSize());
    put16(headerSizeField() + 2, programEntrySize());
    put16(programCountField(), 1);
    put16(sectionEntrySizeField(), sectionEntrySize());
    put16(sectionCountField(), 3);

    // One PT_LOAD entry covering file offsets 0 to 0x100, which spans the header and program table
    // but none of the sections.
    put32(headerSize(), 1);  // PT_LOAD at offset 0
    putAddress(segmentFileSize(), 0x100);

    // Entry 0 stays all zero as the null section; the PROGBITS section fills 0x100 to 0x140,
    // exactly up to the section table, so the table's end is the furthest file byte.
    put32(section(1) + 4, 1);  // PROGBITS
    putAddress(sectionOffset(1), 0x100);
    putAddress(sectionSize(1), 0x40);
    // A NOBITS section holds no file bytes, so its 0x10000 size must not count toward the image;
    // the "huge NOBITS section" case pushes this to the top of the address range.
    put32(section(2) + 4, 8);  // NOBITS
    putAddress(sectionOffset(2), 0x140);
    putAddress(sectionSize(2), 0x10000);
  }
};

// Each case edits a freshly built file and compares elfImageSize with the size expected for it;
// every case runs for both ELF64 and ELF32.
TEST(ExecutableImage, ElfImageSizeOfBuiltFiles) {
  struct Case {
    const char* name;
    std::function<void(ElfBuilder&)> change;
    // The expected size given imageEnd; 0 for malformed files.
    std::function<uint64_t(const ElfBuilder&)> expected;
  };
  const auto imageEnd = [](const ElfBuilder& elf) { return elf.imageEnd(); };
  const auto malformed = [](const ElfBuilder&) { return uint64_t{0}; };
  // Sixteen below the top of the class's address range, so an offset such as 0x100 plus this value
  // exceeds the range.
  const auto hugeAddress = [](const ElfBuilder& elf) -> uint64_t {
    return elf.is64 ? 0xFFFFFFFFFFFFFFF0u : 0xFFFFFFF0u;
  };
  const Case cases[] = {
      {"as built", [](ElfBuilder&) {}, imageEnd},
      {"trailing data", [](ElfBuilder& elf) { elf.bytes.resize(elf.bytes.size() + 100, 0xAA); },
       imageEnd},
      {"huge NOBITS section",
       [&](ElfBuilder& elf) { elf.putAddress(elf.sectionSize(2), hugeAddress(elf)); }, imageEnd},
      {"segment reaching into trailing data",
       [](ElfBuilder& elf) {
         // The file grows first so that the segment's new end, imageEnd + 30, still lies inside
         // it; the image then reaches past the section table to that end.
         elf.bytes.resize(elf.bytes.size() + 100);
         elf.putAddress(elf.segmentFileSize(), elf.imageEnd() + 30);
       },
       [](const ElfBuilder& elf) { return elf.imageEnd() + 30; }},
      {"section placed after the table",
       [](ElfBuilder& elf) {
         // Section 1 now spans imageEnd + 10 to imageEnd + 30 (0x20A to 0x21E for ELF64), so it
         // sets the end rather than the table.
         elf.bytes.resize(elf.bytes.size() + 100);
         elf.putAddress(elf.sectionOffset(1), elf.imageEnd() + 10);
         elf.putAddress(elf.sectionSize(1), 20);
       },
       [](const ElfBuilder& elf) { return elf.imageEnd() + 30; }},
      {"no tables",
       [](ElfBuilder& elf) {
         // With neither table present only the file header counts, so the expected size is 64 or
         // 52.
         elf.putAddress(elf.programTableField(), 0);
         elf.putAddress(elf.sectionTableField(), 0);
         elf.put16(elf.programCountField(), 0);
         elf.put16(elf.sectionCountField(), 0);
       },
       [](const ElfBuilder& elf) { return elf.headerSize(); }},
      {"section count kept in entry 0",
       [](ElfBuilder& elf) {
         // An e_shnum of 0 with a table present means the real count is kept in sh_size of the
         // null entry, here 3.
         elf.put16(elf.sectionCountField(), 0);
         elf.putAddress(elf.sectionSize(0), 3);
       },
       imageEnd},
      {"segment count kept in entry 0",
       [](ElfBuilder& elf) {
         // 0xFFFF in e_phnum says the segment count is kept in sh_info of section entry 0, here 1.
         elf.put16(elf.programCountField(), 0xFFFF);
         elf.put32(elf.sectionInfo(0), 1);
       },
       imageEnd},

      {"empty", [](ElfBuilder& elf) { elf.bytes.clear(); }, malformed},
      {"only the magic", [](ElfBuilder& elf) { elf.bytes.resize(10); }, malformed},
      {"truncated header", [](ElfBuilder& elf) { elf.bytes.resize(elf.headerSize() - 1); },
       malformed},
      {"truncated section table", [](ElfBuilder& elf) { elf.bytes.pop_back(); }, malformed},
      {"bad magic", [](ElfBuilder& elf) { elf.bytes[1] = 'e'; }, malformed},
      {"big-endian", [](ElfBuilder& elf) { elf.bytes[5] = 2; }, malformed},
      {"unknown class", [](ElfBuilder& elf) { elf.bytes[4] = 3; }, malformed},
      {"header size too small",
       [](ElfBuilder& elf) { elf.put16(elf.headerSizeField(), elf.headerSize() - 1); }, malformed},
      {"section table past the end",
       [](ElfBuilder& elf) { elf.putAddress(elf.sectionTableField(), elf.imageEnd()); }, malformed},
      {"section table at a huge offset",
       [&](ElfBuilder& elf) { elf.putAddress(elf.sectionTableField(), hugeAddress(elf)); },
       malformed},
      {"segment table at a huge offset",
       [&](ElfBuilder& elf) { elf.putAddress(elf.programTableField(), hugeAddress(elf)); },
       malformed},
      {"section entries too small",
       [](ElfBuilder& elf) { elf.put16(elf.sectionEntrySizeField(), elf.sectionEntrySize() - 4); },
       malformed},
      {"segment size overflowing",
       [&](ElfBuilder& elf) { elf.putAddress(elf.segmentFileSize(), hugeAddress(elf)); },
       malformed},
      {"section at a huge offset",
       [&](ElfBuilder& elf) { elf.putAddress(elf.sectionOffset(1), hugeAddress(elf)); }, malformed},
      {"section past the end",
       [](ElfBuilder& elf) { elf.putAddress(elf.sectionSize(1), elf.imageEnd()); }, malformed},
      {"huge section count kept in entry 0",
       [&](ElfBuilder& elf) {
         // An enormous count in entry 0 describes a section table running far past the end of the
         // file.
         elf.put16(elf.sectionCountField(), 0);
         elf.putAddress(elf.sectionSize(0), hugeAddress(elf));
       },
       malformed},
      {"segment count in entry 0 without a section table",
       [](ElfBuilder& elf) {
         // The escape value in e_phnum points at section entry 0, which cannot be read once the
         // section table offset and count are zero.
         elf.put16(elf.programCountField(), 0xFFFF);
         elf.putAddress(elf.sectionTableField(), 0);
         elf.put16(elf.sectionCountField(), 0);
       },
       malformed},
  };
  // Each case starts from a fresh builder, so edits made by one case never reach the next.
  for (bool is64 : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(is64 ? "ELF64 " : "ELF32 ") + c.name);
      ElfBuilder elf(is64);
      c.change(elf);
      // expected is evaluated after change has run, so it sees the builder's class and final
      // contents.
      EXPECT_EQ(host::elfImageSize(elf.bytes.data(), elf.bytes.size()), c.expected(elf));
    }
  }
}

TEST(ExecutableImage, ImagesBeyond4GiBAreNotTold) {
  TempFolder temp;
  ElfBuilder elf(true);
  // 5 << 30 is 5 GiB (5368709120), beyond any 32-bit offset.
  const uint64_t farOffset = uint64_t{5} << 30;
  elf.putAddress(elf.sectionOffset(1), farOffset);
  elf.putAddress(elf.sectionSize(1), 16);
  const fs::path path = temp.path() / "huge";
  writeFile(path, elf.bytes);
  // Sparse: the file system stores only the header.
  if (truncate(path.c_str(), static_cast<off_t>(farOffset + 64)) != 0) {
    GTEST_SKIP() << "no sparse files here";
  }
  // truncate made the file farOffset + 64 bytes, so section 1 at farOffset with 16 bytes lies
  // inside it; even so only the file size is reported, not an image size.
  const ExecutableImage image = host::inspectExecutableFile(path);
  EXPECT_EQ(image.fileSize, farOffset + 64);
  EXPECT_EQ(image.builtSize, 0u);
  EXPECT_TRUE(image.appendedHeader.empty());
}

// ---------------------------------------------------------------------------
// Runtime folder and lock file names

TEST(RuntimeFolder, LockFileNames) {
  // 300 safe bytes and 100 slashes, each too long to keep whole in a file name.
  const std::string longSafe(300, 'x');
  const std::string longEscaped(100, '/');
  // In these cases letters, digits, '_', '.' and '-' pass through unchanged after the prefix
  // "quillo-", while other bytes, NUL included, become '%' and two uppercase hex digits.
  const struct {
    std::string name;
    std::string fileName;
  } cases[] = {
      {"", "quillo-"},
      {"Game_1.0-beta", "quillo-Game_1.0-beta"},
      {"..", "quillo-.."},
      {"C:\\game/dir", "quillo-C%3A%5Cgame%2Fdir"},
      {" %~", "quillo-%20%25%7E"},
      {"\x83\x51\x81\x5C", "quillo-%83Q%81%5C"},  // Shift-JIS, second bytes in ASCII range
      {std::string("a\0b", 3), "quillo-a%00b"},
      {longSafe, "quillo-" + std::string(176, 'x') + "~E78DDF9F1BA85555"},
      // The cut falls inside an escape, so the whole escape goes.
      {longEscaped, "quillo-" +
                        [] {
                          // A long name keeps 176 characters after the 7-character prefix, then
                          // '~' and 16 hex digits, for 200 in all; 58 escapes fill 174 of the 176,
                          // a 59th would need 177, so it is dropped whole and the name is 7 + 174
                          // + 17 = 198.
                          std::string escapes;
                          for (int i = 0; i < 58; ++i) escapes += "%2F";
                          return escapes;
                        }() +
                        "~71FE55E54DAEB411"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(host::lockFileName(c.name), c.fileName);
  }

  // Long names that differ only past the kept prefix still get different files.
  EXPECT_NE(host::lockFileName(longSafe + "1"), host::lockFileName(longSafe + "2"));
  // Appending "\xFF" to the slashes puts one more escape past the cut; either way the name stays
  // within 200 characters.
  for (const std::string& name : {longSafe + "1", longEscaped + "\xFF"}) {
    EXPECT_LE(host::lockFileName(name).size(), 200u);
  }
}

TEST(RuntimeFolder, HonoursXdgRuntimeDirWhenItIsAFolder) {
  TempFolder temp;
  {
    // An absolute, existing folder in XDG_RUNTIME_DIR is used as it is.
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", temp.path().c_str());
    EXPECT_EQ(host::runtimeFolder(), temp.path());
  }
  // Empty, relative and missing values all fall back to a per-user folder under /tmp named by the
  // effective user id.
  const fs::path fallback = "/tmp/quillo-" + std::to_string(geteuid());
  for (const char* unusable : {"", "relative/dir", "/nonexistent/quillo-runtime"}) {
    SCOPED_TRACE(unusable);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", unusable);
    EXPECT_EQ(host::runtimeFolder(), fallback);
  }
}

TEST(RuntimeFolder, PrivateFolderIsRefusedUnlessOursAndClosed) {
  TempFolder temp;
  const fs::path folder = temp.path() / "private";
  // A 0277 umask would turn a plain 0700 mkdir into 0500, so expecting exactly 0700 afterwards
  // requires the mode to be set regardless of the umask.
  const mode_t oldMask = umask(0277);  // would leave the new folder unwritable
  EXPECT_EQ(host::ensurePrivateFolder(folder), folder);
  umask(oldMask);
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Calling again on the existing folder returns it instead of failing.
  EXPECT_EQ(host::ensurePrivateFolder(folder), folder);  // already there

  const fs::path link = temp.path() / "link";
  fs::create_directory_symlink(folder, link);
  // A symlink to an acceptable folder is refused, and so is a plain file.
  EXPECT_EQ(host::ensurePrivateFolder(link), fs::path());

  const fs::path file = temp.path() / "file";
  writeFile(file, {});
  EXPECT_EQ(host::ensurePrivateFolder(file), fs::path());

  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  // Once group and others can read and enter it, the same folder is refused.
  EXPECT_EQ(host::ensurePrivateFolder(folder), fs::path());

  // The missing parent is not created, so an empty path comes back.
  EXPECT_EQ(host::ensurePrivateFolder(temp.path() / "missing" / "private"), fs::path());
}

// ---------------------------------------------------------------------------
// Instance locks and raise requests, in a runtime folder of the test's own

class InstanceLockTest : public ::testing::Test {
 protected:
  // runtime is declared before runtimeDir, so the folder exists before XDG_RUNTIME_DIR points at
  // it, and since members are destroyed in reverse order, the variable is restored before the
  // folder is deleted.
  TempFolder runtime;
  ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path().c_str()};
  HostOnlyPlatform platform;
};

TEST_F(InstanceLockTest, SecondAcquireFailsUntilTheFirstIsReleased) {
  auto first = platform.acquireInstanceLock("Game:Main");
  ASSERT_NE(first, nullptr);
  // A name cannot be locked twice within one process while the first handle lives; a different
  // name locks independently.
  EXPECT_EQ(platform.acquireInstanceLock("Game:Main"), nullptr);

  auto other = platform.acquireInstanceLock("Game:Other");
  EXPECT_NE(other, nullptr);

  // Destroying the handle releases the lock and removes its file, named lockFileName plus ".lock"
  // in the runtime folder.
  first.reset();
  const fs::path file = runtime.path() / (host::lockFileName("Game:Main") + ".lock");
  EXPECT_FALSE(fs::exists(file));  // a released lock leaves no file behind
  auto again = platform.acquireInstanceLock("Game:Main");
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(fs::exists(file));
  again.reset();
  other.reset();
  // After every handle is gone, no lock file remains in the runtime folder.
  for (const auto& entry : fs::directory_iterator(runtime.path())) {
    EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
  }
}

TEST_F(InstanceLockTest, LockHeldByAnotherProcessUntilItExits) {
  // ready carries the child's result to the parent; release keeps the child alive, holding the
  // lock, until the parent closes its write end.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    auto lock = platform.acquireInstanceLock("Shared");
    const char status = lock ? 'y' : 'n';
    if (write(ready[1], &status, 1) != 1) _exit(1);
    char byte;
    (void)!read(release[0], &byte, 1);  // returns when the parent closes its end
    _exit(0);                           // the lock is still held: exit must release it
  }
  close(ready[1]);
  close(release[0]);

  char status = 0;
  // Results are stored rather than asserted until the child has been released and reaped, so a
  // failing check never returns while the child is still blocked on read.
  const bool childReported = read(ready[0], &status, 1) == 1;
  // This runs only after the child has reported, so the lock is known to be held by the other
  // process.
  const bool acquiredWhileHeld = platform.acquireInstanceLock("Shared") != nullptr;
  close(release[1]);
  close(ready[0]);
  int childStatus = 0;
  waitpid(child, &childStatus, 0);

  ASSERT_TRUE(childReported);
  EXPECT_EQ(status, 'y');
  EXPECT_FALSE(acquiredWhileHeld);
  // Once the child has exited, the parent can take the lock.
  EXPECT_NE(platform.acquireInstanceLock("Shared"), nullptr);
}

// A holder that dies without releasing (a crash) must not leave the lock to a program
// it started.
TEST_F(InstanceLockTest, SpawnedProgramsDoNotInheritTheLock) {
  int programInput[2];  // the spawned program runs until its input closes
  ASSERT_EQ(pipe(programInput), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's stdin becomes the pipe, so the spawned shell's read blocks until the parent
    // closes the write end.
    dup2(programInput[0], 0);
    close(programInput[0]);
    close(programInput[1]);
    auto lock = platform.acquireInstanceLock("Inherited");
    // The child leaves through _exit without destroying the lock handle, so the spawned shell is
    // the only process that could still hold it.
    const bool started = lock && platform.spawnProcess("/bin/sh", {"-c", "read line"});
    _exit(started ? 0 : 1);
  }
  close(programInput[0]);
  int childStatus = 0;
  waitpid(child, &childStatus, 0);
  // The shell is still running here, because the parent's write end is open; the lock must be free
  // all the same.
  const bool acquired = platform.acquireInstanceLock("Inherited") != nullptr;
  // Closing the write end ends the shell's read, letting it exit.
  close(programInput[1]);

  ASSERT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);
  EXPECT_TRUE(acquired);
}

// SDL shows message boxes from a fork()ed child. When the game is killed that child
// lives on, and it must not keep the next run out.
TEST_F(InstanceLockTest, ForkedChildOfAKilledHolderDoesNotKeepTheLock) {
  int childInput[2];  // the forked child runs until its input closes
  ASSERT_EQ(pipe(childInput), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto lock = platform.acquireInstanceLock("Orphaned");
    if (!lock) _exit(1);
    const pid_t child = fork();
    if (child < 0) _exit(1);
    if (child == 0) {
      // The grandchild drops its copy of the write end, so the parent's copy is the only one and
      // closing it ends the read.
      close(childInput[1]);
      char byte;
      (void)!read(childInput[0], &byte, 1);
      _exit(0);
    }
    // The holder dies with no cleanup, leaving the grandchild, forked without exec, still running
    // with whatever it inherited.
    raise(SIGKILL);  // killed holding the lock, its child still running
  }
  close(childInput[0]);
  int holderStatus = 0;
  waitpid(holder, &holderStatus, 0);
  // The grandchild is still blocked at this point, and the lock must be free nonetheless.
  const bool acquired = platform.acquireInstanceLock("Orphaned") != nullptr;
  close(childInput[1]);

  // Any other ending means the holder left early through _exit(1) after a failed lock or fork.
  ASSERT_TRUE(WIFSIGNALED(holderStatus)) << "the holder could not lock or fork";
  EXPECT_TRUE(acquired);
}

TEST_F(InstanceLockTest, RaiseRequestIsTakenOnce) {
  // With no request pending, taking one fails.
  EXPECT_FALSE(host::takeRaiseRequest("QuilloWindow"));
  host::requestRaise("QuilloWindow");
  // Requests are kept per name: one made for QuilloWindow is not taken by OtherWindow.
  EXPECT_FALSE(host::takeRaiseRequest("OtherWindow"));
  EXPECT_TRUE(host::takeRaiseRequest("QuilloWindow"));
  // Taking a request clears it, so a second take fails until a new request is made.
  EXPECT_FALSE(host::takeRaiseRequest("QuilloWindow"));
}

// ---------------------------------------------------------------------------
// Termination signals, caught in forked children so that this process keeps its own
// signal handling

struct TerminationSignal {
  int number;
  const char* name;
};

// Each test runs in a forked child, leaving the test runner's own signal handling untouched.
class TerminationSignalTest : public ::testing::TestWithParam<TerminationSignal> {
 protected:
  // The wait status of a child that runs `body` with the signal under test at its
  // default handling and unblocked, whatever the test runner was started with, and
  // exits with what `body` returns.
  int statusOfChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      // The runner may have inherited the signal ignored or blocked; resetting it to default and
      // unblocking it makes every run start alike.
      signal(GetParam().number, SIG_DFL);
      sigset_t signals;
      sigemptyset(&signals);
      sigaddset(&signals, GetParam().number);
      sigprocmask(SIG_UNBLOCK, &signals, nullptr);
      // _exit skips the test framework's exit handlers inside the child.
      _exit(body());
    }
    int status = 0;
    // The raw wait status is returned for the test to decode with WIFEXITED and WIFSIGNALED.
    waitpid(child, &status, 0);
    return status;
  }
};

TEST_P(TerminationSignalTest, FirstIsNotedAndTheSecondEndsTheProcess) {
  const int signalNumber = GetParam().number;
  const int status = statusOfChild([&] {
    host::catchTerminationSignals();
    // Return codes 1 to 3 tell which step went wrong, as the assertion message spells out.
    if (host::terminationRequested()) return 1;
    // The first signal is expected only to set the flag, so the child carries on.
    raise(signalNumber);
    if (!host::terminationRequested()) return 2;
    // The second signal should end the child through the signal's default action, so return 3 is
    // never reached.
    raise(signalNumber);
    return 3;
  });
  ASSERT_FALSE(WIFEXITED(status)) << "exit code " << WEXITSTATUS(status)
                                  << " (1: noted before, 2: not noted, 3: second caught too)";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), signalNumber);
}

// As nohup starts a program with SIGHUP ignored, or a shell its background jobs with
// SIGINT ignored.
TEST_P(TerminationSignalTest, SignalIgnoredAtStartStaysIgnored) {
  const int signalNumber = GetParam().number;
  const int status = statusOfChild([&] {
    signal(signalNumber, SIG_IGN);
    host::catchTerminationSignals();
    // With the signal already ignored, catchTerminationSignals is expected to leave it so; the
    // raise then does nothing, the flag stays clear, and the child exits with 0.
    raise(signalNumber);
    return host::terminationRequested() ? 1 : 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The empty prefix and the name generator give test names ending in SIGTERM, SIGHUP or SIGINT.
INSTANTIATE_TEST_SUITE_P(, TerminationSignalTest,
                         ::testing::Values(TerminationSignal{SIGTERM, "SIGTERM"},
                                           TerminationSignal{SIGHUP, "SIGHUP"},
                                           TerminationSignal{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Folders

TEST(HostFolders, DocumentsFolder) {
  TempFolder temp;
  const fs::path home = temp.path() / "home";
  const fs::path config = temp.path() / "config";
  fs::create_directories(home / ".config");
  fs::create_directories(config);
  // HOME and XDG_CONFIG_HOME point into the temp folder, so user-dirs.dirs is read from config and
  // never from the real home.
  ScopedEnv homeEnv("HOME", home.c_str());
  ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
  HostOnlyPlatform platform;

  // An absolute XDG_DOCUMENTS_DIR wins over the file and a relative one is ignored; from the file,
  // only an absolute path or one starting with "$HOME/" is taken, with \" unescaped, and anything
  // else falls back to home/Documents.
  const struct {
    const char* documentsEnv;
    const char* userDirs;  // null: no file
    fs::path expected;
  } cases[] = {
      {"/srv/papers", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/srv/papers"},
      {"relative", nullptr, home / "Documents"},
      {nullptr, nullptr, home / "Documents"},
      {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
      {nullptr,
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n",
       "/srv/docs"},
      {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", home / "My \"Docs\""},
      {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {nullptr, "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", home / "Documents"},
      {nullptr, "XDG_DOCUMENTS_DIR=\"relative\"\n", home / "Documents"},
      {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", home / "Documents"},
      {nullptr, "#XDG_DOCUMENTS_DIR=\"/commented\"\n", home / "Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userDirs ? c.userDirs : "(no file)");
    ScopedEnv documentsEnv("XDG_DOCUMENTS_DIR", c.documentsEnv);
    // Removing the file first keeps one case's file from being read by a later case that has none;
    // removing a missing file is not an error.
    fs::remove(config / "user-dirs.dirs");
    if (c.userDirs) std::ofstream(config / "user-dirs.dirs") << c.userDirs;
    EXPECT_EQ(platform.documentsFolder(), c.expected);
  }

  // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
  ScopedEnv noConfigEnv("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noDocumentsEnv("XDG_DOCUMENTS_DIR", nullptr);
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
  // With XDG_CONFIG_HOME unset, the file under home/.config is the one read.
  EXPECT_EQ(platform.documentsFolder(), home / "Papiers");
}

TEST(HostFolders, DataHomeFolder) {
  ScopedEnv homeEnv("HOME", "/home/player");
  HostOnlyPlatform platform;
  const struct {
    const char* dataHomeEnv;
    fs::path expected;
  } cases[] = {
      {"/data/home", "/data/home"},
      {nullptr, "/home/player/.local/share"},
      {"relative/data", "/home/player/.local/share"},
      {"", "/home/player/.local/share"},
  };
  // Only an absolute XDG_DATA_HOME is used; unset, relative or empty values give
  // $HOME/.local/share.
  for (const auto& c : cases) {
    ScopedEnv dataHomeEnv("XDG_DATA_HOME", c.dataHomeEnv);
    EXPECT_EQ(platform.dataHomeFolder(), c.expected);
  }
}

TEST(HostFolders, SetCurrentFolder) {
  TempFolder temp;
  HostOnlyPlatform platform;
  const fs::path original = fs::current_path();
  // A failed change leaves the current folder as it was.
  EXPECT_FALSE(platform.setCurrentFolder(temp.path() / "missing"));
  EXPECT_EQ(fs::current_path(), original);
  EXPECT_TRUE(platform.setCurrentFolder(temp.path()));
  // equivalent rather than == because the temp path may be reached through a symlink while
  // current_path gives the resolved one.
  EXPECT_TRUE(fs::equivalent(fs::current_path(), temp.path()));
  // Restores the starting folder so that later tests do not run inside the folder TempFolder is
  // about to delete.
  fs::current_path(original);
}

// ---------------------------------------------------------------------------
// Spawning

TEST(SpawnProcess, PassesArgumentsVerbatimWithoutAShell) {
  TempFolder temp;
  HostOnlyPlatform platform;
  // Quotes, $HOME, ';', backticks, '|' and '*' would all be changed by a shell parsing a command
  // line, so getting the string back unchanged shows it arrived as a single argv entry.
  const std::string argument = "two words, 'quotes' \"and\" $HOME; `true` | *";
  const fs::path output = temp.path() / "argument";
  // The shell here is the program under test's child, given the argument as $1.
  ASSERT_TRUE(platform.spawnProcess(
      "/bin/sh", {"-c", "printf %s \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"", "sh", argument,
                  output.string()}));
  // The script writes a .part file and renames it, so the output appears only when complete and is
  // never read half-written.
  ASSERT_TRUE(waitFor([&] { return fs::exists(output); }));
  const std::vector<uint8_t> written = test::readBytes(output);
  EXPECT_EQ(std::string(written.begin(), written.end()), argument);
}

TEST(SpawnProcess, MissingProgramIsReported) {
  HostOnlyPlatform platform;
  // Both an absolute path and a bare name for which no program exists must give false from
  // spawnProcess itself.
  EXPECT_FALSE(platform.spawnProcess("/nonexistent/quillo-no-such-program", {}));
  EXPECT_FALSE(platform.spawnProcess("quillo-no-such-program-on-path", {"x"}));
}

// Lists the children of the calling thread from /proc, which keeps one list per thread, so
// spawning must happen on this same thread; exited children stay listed until reaped.
std::set<pid_t> ownChildren() {
  std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/children");
  std::set<pid_t> children;
  for (pid_t pid; in >> pid;) children.insert(pid);
  return children;
}

TEST(SpawnProcess, FinishedChildrenAreReapedByTheNextSpawn) {
  // Skipped where the kernel provides no children list.
  if (!fs::exists("/proc/self/task/" + std::to_string(gettid()) + "/children")) {
    GTEST_SKIP() << "no /proc children list";
  }
  HostOnlyPlatform platform;
  // Children present before the spawn are subtracted, so exactly one new pid should identify the
  // spawned process.
  const std::set<pid_t> before = ownChildren();
  ASSERT_TRUE(platform.spawnProcess("/bin/sh", {"-c", "exit 0"}));
  std::vector<pid_t> started;
  for (pid_t pid : ownChildren()) {
    if (!before.count(pid)) started.push_back(pid);
  }
  ASSERT_EQ(started.size(), 1u);
  const pid_t first = started[0];

  // Wait for it to finish without reaping it ourselves.
  ASSERT_TRUE(waitFor([&] {
    // WNOWAIT observes the exit without reaping it, so the child stays a zombie that only
    // spawnProcess could collect.
    siginfo_t info{};
    return waitid(P_PID, first, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == first;
  }));
  ASSERT_TRUE(platform.spawnProcess("/bin/sh", {"-c", "exit 0"}));
  siginfo_t info{};
  // ECHILD for the first pid shows it was reaped during the second spawn.
  EXPECT_EQ(waitid(P_PID, first, &info, WEXITED | WNOHANG | WNOWAIT), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace quillo

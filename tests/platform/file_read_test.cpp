// Host files that a game or a player may have replaced by anything: only
// regular files are read, and a cap is kept before a byte is read.
#include "platform/host/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using host::BeyondLimit;
using host::HostReadStatus;

// Binary mode writes the text bytes exactly as given.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(HostFileRead, ReadsRegularFilesAndRefusesEverythingElseAtOnce) {
  test::TempFolder temp;
  const fs::path dir = temp.path();
  writeText(dir / "plain", "hello");
  // A fifo with no writer; the case expects it refused as not regular, with ENODEV, rather than
  // read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // /dev/zero never ends, so even with the cap ignored it must be refused before any read.
  fs::create_symlink("/dev/zero", dir / "zero");
  // A link to a regular file is followed and read like the file.
  fs::create_symlink(dir / "plain", dir / "link");
  fs::create_directory(dir / "folder");
  std::ofstream{dir / "sparse"};
  // 8 << 30 bytes of holes: with a 1 MiB cap it is refused by its size alone, and with
  // BeyondLimit::ignore and 4 it yields four zero bytes.
  fs::resize_file(dir / "sparse", uint64_t{8} << 30);

  struct Case {
    const char* name;
    size_t limit;
    BeyondLimit beyond;
    HostReadStatus status;
    int error;
    std::string bytes;
  };
  // A cap equal to the size passes; one byte less is tooLarge, while ignore keeps the first limit
  // bytes.
  const Case cases[] = {
      {"plain", 100, BeyondLimit::refuse, HostReadStatus::ok, 0, "hello"},
      {"plain", 5, BeyondLimit::refuse, HostReadStatus::ok, 0, "hello"},
      {"plain", 4, BeyondLimit::refuse, HostReadStatus::tooLarge, 0, ""},
      {"plain", 3, BeyondLimit::ignore, HostReadStatus::ok, 0, "hel"},
      {"link", 100, BeyondLimit::refuse, HostReadStatus::ok, 0, "hello"},
      {"missing", 100, BeyondLimit::refuse, HostReadStatus::cannotOpen, ENOENT, ""},
      {"fifo", 100, BeyondLimit::refuse, HostReadStatus::notRegular, ENODEV, ""},
      {"zero", 100, BeyondLimit::ignore, HostReadStatus::notRegular, ENODEV, ""},
      {"folder", 100, BeyondLimit::refuse, HostReadStatus::notRegular, EISDIR, ""},
      {"sparse", 1 << 20, BeyondLimit::refuse, HostReadStatus::tooLarge, 0, ""},
      {"sparse", 4, BeyondLimit::ignore, HostReadStatus::ok, 0, std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    // Starting with 'x' shows the buffer is replaced, and emptied on every failure.
    std::vector<uint8_t> bytes{'x'};
    const host::HostFileRead read = host::readHostFile(dir / c.name, bytes, c.limit, c.beyond);
    EXPECT_EQ(read.status, c.status);
    // The errno value; 0 for ok and for tooLarge.
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
  }
}

// A file that says nothing of its size (those of /proc) is still read whole.
TEST(HostFileRead, AFileWithoutASizeIsReadToItsEnd) {
  std::vector<uint8_t> bytes;
  // The 1 MiB cap is far above the size of this status text.
  ASSERT_EQ(host::readHostFile("/proc/self/status", bytes, 1 << 20).status, HostReadStatus::ok);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_NE(text.find("VmRSS"), std::string::npos);
}

}  // namespace
}  // namespace quillo

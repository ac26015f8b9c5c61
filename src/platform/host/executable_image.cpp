/*
 * Measures how much of an ELF file its own tables account for, so that bytes past that end can be
 * told apart as data appended to the built executable. imageSize reads through a ByteSource: a
 * MemorySource over a buffer, or a FileSource that preads only the header and the tables it needs.
 * It checks the identification bytes, picks the 32- or 64-bit ElfLayout, and widens end to cover
 * the header, each segment and each section that occupies file bytes. Any piece outside the
 * source, or any malformed header, gives 0. inspectExecutableFile adds the file size and up to 16
 * bytes found past the measured end.
 */
#include "platform/host/executable_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quillo::host {

namespace {

// Where the ELF bytes come from: a buffer, or a file read table by table so that a
// large executable is not read whole.
class ByteSource {
 public:
  explicit ByteSource(uint64_t size) : size_(size) {}
  virtual ~ByteSource() = default;
  uint64_t size() const { return size_; }
  bool contains(uint64_t offset, uint64_t length) const {
    // Checking offset first and then subtracting means a huge offset plus length cannot wrap; an
    // offset equal to the size admits only a length of 0.
    return offset <= size_ && length <= size_ - offset;
  }
  // The length bytes at offset, valid until the next read; null when they lie
  // outside the source or cannot be read.
  virtual const uint8_t* read(uint64_t offset, uint64_t length) = 0;

 private:
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : ByteSource(size), data_(data) {}
  const uint8_t* read(uint64_t offset, uint64_t length) override {
    return contains(offset, length) ? data_ + offset : nullptr;
  }

 private:
  const uint8_t* data_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : ByteSource(size), fd_(fd) {}
  const uint8_t* read(uint64_t offset, uint64_t length) override {
    if (!contains(offset, length)) return nullptr;
    // The buffer is reused, so every pointer returned earlier becomes invalid; imageSize copies
    // the header fields into locals before it reads again.
    buffer_.resize(length);
    uint64_t done = 0;
    while (done < length) {
      const ssize_t got = pread(fd_, buffer_.data() + done, length - done, offset + done);
      // An interruption by a signal retries, a short read continues from where it stopped, and 0
      // (end of file) or an error fails the read.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return nullptr;
      done += got;
    }
    return buffer_.data();
  }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
};

// Little-endian only, which is all imageSize accepts.
uint16_t read16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t read32(const uint8_t* p) { return read16(p) | uint32_t{read16(p + 2)} << 16; }
uint64_t read64(const uint8_t* p) { return read32(p) | uint64_t{read32(p + 4)} << 32; }

// Where the fields we need sit; only the address-sized ones change width.
struct ElfLayout {
  bool is64;
  uint64_t headerSize;
  size_t programTableOffset, sectionTableOffset;
  size_t headerSizeField, programEntrySizeField, programCountField;
  size_t sectionEntrySizeField, sectionCountField;
  uint64_t programEntrySize;
  size_t segmentOffsetField, segmentFileSizeField;
  uint64_t sectionEntrySize;
  size_t sectionOffsetField, sectionSizeField, sectionInfoField;

  // Address-sized fields (offsets and sizes) are 8 bytes in a 64-bit file and 4 in a 32-bit one;
  // the counts and entry sizes are 16 bits in both.
  uint64_t address(const uint8_t* p) const { return is64 ? read64(p) : read32(p); }
};

// Field offsets within the ELF32 file header, program header and section header; headerSize 52 is
// the whole ELF32 header.
constexpr ElfLayout elf32Layout{.is64 = false,
                                .headerSize = 52,
                                .programTableOffset = 28,
                                .sectionTableOffset = 32,
                                .headerSizeField = 40,
                                .programEntrySizeField = 42,
                                .programCountField = 44,
                                .sectionEntrySizeField = 46,
                                .sectionCountField = 48,
                                .programEntrySize = 32,
                                .segmentOffsetField = 4,
                                .segmentFileSizeField = 16,
                                .sectionEntrySize = 40,
                                .sectionOffsetField = 16,
                                .sectionSizeField = 20,
                                .sectionInfoField = 28};
// The same offsets for ELF64, whose header is 64 bytes.
constexpr ElfLayout elf64Layout{.is64 = true,
                                .headerSize = 64,
                                .programTableOffset = 32,
                                .sectionTableOffset = 40,
                                .headerSizeField = 52,
                                .programEntrySizeField = 54,
                                .programCountField = 56,
                                .sectionEntrySizeField = 58,
                                .sectionCountField = 60,
                                .programEntrySize = 56,
                                .segmentOffsetField = 8,
                                .segmentFileSizeField = 32,
                                .sectionEntrySize = 64,
                                .sectionOffsetField = 24,
                                .sectionSizeField = 32,
                                .sectionInfoField = 44};

constexpr uint32_t segmentNull = 0;                  // PT_NULL
constexpr uint32_t sectionNull = 0;                  // SHT_NULL: the index-0 entry, or unused
constexpr uint32_t sectionNoBits = 8;                // SHT_NOBITS: occupies memory, not the file
constexpr uint16_t programCountInSection0 = 0xFFFF;  // PN_XNUM

uint32_t imageSize(ByteSource& source) {
  const uint8_t* ident = source.read(0, 16);
  if (!ident || std::memcmp(ident,
                            "\x7F"
                            "ELF",
                            4) != 0)
    return 0;
  const uint8_t elfClass = ident[4], byteOrder = ident[5], version = ident[6];
  // Accepts class 1 or 2 (32- or 64-bit), byte order 1 (little-endian) and version 1; anything
  // else, big-endian files included, gives 0.
  if ((elfClass != 1 && elfClass != 2) || byteOrder != 1 || version != 1) return 0;
  const ElfLayout& layout = elfClass == 2 ? elf64Layout : elf32Layout;

  const uint8_t* header = source.read(0, layout.headerSize);
  if (!header) return 0;
  const uint64_t programTable = layout.address(header + layout.programTableOffset);
  const uint64_t sectionTable = layout.address(header + layout.sectionTableOffset);
  const uint64_t headerSize = read16(header + layout.headerSizeField);
  const uint64_t programEntrySize = read16(header + layout.programEntrySizeField);
  uint64_t programCount = read16(header + layout.programCountField);
  const uint64_t sectionEntrySize = read16(header + layout.sectionEntrySizeField);
  uint64_t sectionCount = read16(header + layout.sectionCountField);

  uint64_t end = 0;
  auto cover = [&](uint64_t offset, uint64_t length) {
    if (length == 0) return true;
    if (!source.contains(offset, length)) return false;
    end = std::max(end, offset + length);
    return true;
  };
  // The header's own size field must be at least the standard size, so the field offsets read
  // above lie within it.
  if (headerSize < layout.headerSize || !cover(0, headerSize)) return 0;

  // Counts too large for the header's 16-bit fields are kept in section entry 0.
  if (sectionTable != 0 && (sectionCount == 0 || programCount == programCountInSection0)) {
    // The entry must be large enough to hold the size and info fields read from it.
    if (sectionEntrySize < layout.sectionEntrySize) return 0;
    const uint8_t* section0 = source.read(sectionTable, layout.sectionEntrySize);
    if (!section0) return 0;
    if (sectionCount == 0) sectionCount = layout.address(section0 + layout.sectionSizeField);
    if (programCount == programCountInSection0) {
      programCount = read32(section0 + layout.sectionInfoField);
    }
  }

  // Each table must fit in the source, which also bounds the loops below.
  auto readTable = [&](uint64_t offset, uint64_t entrySize, uint64_t minEntrySize,
                       uint64_t count) -> const uint8_t* {
    // A table at offset 0 with a non-zero count fails. Comparing count with size / entrySize keeps
    // entrySize * count from overflowing: with a 1000-byte source and 56-byte entries, a count of
    // 18 is refused.
    if (offset == 0 || entrySize < minEntrySize || count > source.size() / entrySize) {
      return nullptr;
    }
    // The table itself counts toward the covered end, not only the pieces it points to.
    if (!cover(offset, entrySize * count)) return nullptr;
    return source.read(offset, entrySize * count);
  };

  if (programCount > 0) {
    const uint8_t* table =
        readTable(programTable, programEntrySize, layout.programEntrySize, programCount);
    if (!table) return 0;
    for (uint64_t i = 0; i < programCount; ++i) {
      // Entries step by the file's own entry size, which may be larger than the layout's; only the
      // leading fields are read.
      const uint8_t* entry = table + i * programEntrySize;
      // The segment type is the first 32-bit field in both layouts.
      if (read32(entry) == segmentNull) continue;
      if (!cover(layout.address(entry + layout.segmentOffsetField),
                 layout.address(entry + layout.segmentFileSizeField))) {
        return 0;
      }
    }
  }

  if (sectionCount > 0) {
    const uint8_t* table =
        readTable(sectionTable, sectionEntrySize, layout.sectionEntrySize, sectionCount);
    if (!table) return 0;
    for (uint64_t i = 0; i < sectionCount; ++i) {
      const uint8_t* entry = table + i * sectionEntrySize;
      // The section type sits at byte 4 in both layouts.
      const uint32_t type = read32(entry + 4);
      // SHT_NOBITS sections such as .bss have a size but no bytes in the file, so counting them
      // would push end past the real data.
      if (type == sectionNull || type == sectionNoBits) continue;
      if (!cover(layout.address(entry + layout.sectionOffsetField),
                 layout.address(entry + layout.sectionSizeField))) {
        return 0;
      }
    }
  }

  // An end beyond 32 bits is reported as 0, the same as a malformed file.
  return end <= UINT32_MAX ? static_cast<uint32_t>(end) : 0;
}

}  // namespace

uint32_t elfImageSize(const uint8_t* data, size_t size) {
  // A null buffer measures as 0 whatever size is passed.
  if (!data) return 0;
  MemorySource source(data, size);
  return imageSize(source);
}

ExecutableImage inspectExecutableFile(const std::filesystem::path& path) {
  ExecutableImage image;
  // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec while it
  // is open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return image;
  struct stat info;
  // Anything but a regular file, such as a folder or a pipe, leaves image at its defaults;
  // fileSize is set only here.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    image.fileSize = info.st_size;
    FileSource source(fd, image.fileSize);
    image.builtSize = imageSize(source);
    // Only when the tables end before the file does: for a 5000-byte file built to 4096, the 16
    // bytes at 4096 are kept; for a 4100-byte file, only 4.
    if (image.builtSize > 0 && image.fileSize > image.builtSize) {
      const uint64_t length = std::min<uint64_t>(16, image.fileSize - image.builtSize);
      if (const uint8_t* appended = source.read(image.builtSize, length)) {
        image.appendedHeader.assign(appended, appended + length);
      }
    }
  }
  // Reached on every path after a successful open.
  close(fd);
  return image;
}

}  // namespace quillo::host

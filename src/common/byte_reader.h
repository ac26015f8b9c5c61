// Bounds-checked reading and writing of little-endian binary data.
//
// A reader never reads past its span: a read that does not fit marks the reader
// failed, returns zero or an empty view, and every later read fails too, so a
// parser may read a whole record and check ok() once.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  size_t remaining() const { return ok_ ? size_ - position_ : 0; }

  // Moves to an absolute position; positions past the end fail.
  void seek(size_t position) {
    if (!ok_ || position > size_) {
      ok_ = false;
      return;
    }
    position_ = position;
  }
  void skip(size_t count) { bytes(count); }

  uint8_t u8() { return static_cast<uint8_t>(little(1)); }
  uint16_t u16() { return static_cast<uint16_t>(little(2)); }
  uint32_t u32() { return static_cast<uint32_t>(little(4)); }
  uint64_t u64() { return little(8); }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  int64_t s64() { return static_cast<int64_t>(u64()); }
  double f64() {
    const uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // `count` raw bytes; an empty span when they do not fit.
  std::span<const uint8_t> bytes(size_t count) {
    if (!ok_ || count > size_ - position_) {
      ok_ = false;
      return {};
    }
    std::span<const uint8_t> out(data_ + position_, count);
    position_ += count;
    return out;
  }
  std::string_view text(size_t count) {
    const auto raw = bytes(count);
    return {reinterpret_cast<const char*>(raw.data()), raw.size()};
  }
  // A NUL-terminated string (the terminator is consumed, not returned).
  std::string_view cString() {
    if (!ok_) return {};
    const void* end = std::memchr(data_ + position_, 0, size_ - position_);
    if (!end) {
      ok_ = false;
      return {};
    }
    const size_t length = static_cast<const uint8_t*>(end) - (data_ + position_);
    const std::string_view out(reinterpret_cast<const char*>(data_ + position_), length);
    position_ += length + 1;
    return out;
  }

 private:
  uint64_t little(size_t width) {
    const auto raw = bytes(width);
    uint64_t value = 0;
    for (size_t i = raw.size(); i > 0; --i) value = (value << 8) | raw[i - 1];
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool ok_ = true;
};

// Appends little-endian values to a byte vector.
class ByteWriter {
 public:
  std::vector<uint8_t>& bytes() { return out_; }
  std::vector<uint8_t> take() { return std::move(out_); }
  size_t size() const { return out_.size(); }

  void u8(uint8_t value) { out_.push_back(value); }
  void u16(uint16_t value) { little(value, 2); }
  void u32(uint32_t value) { little(value, 4); }
  void u64(uint64_t value) { little(value, 8); }
  void s32(int32_t value) { u32(static_cast<uint32_t>(value)); }
  void s64(int64_t value) { u64(static_cast<uint64_t>(value)); }
  void f64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    u64(bits);
  }
  void zeros(size_t count) { out_.insert(out_.end(), count, 0); }
  void raw(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
  void raw(std::span<const uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  void cString(std::string_view text) {
    raw(text);
    u8(0);
  }
  // Overwrites a u32 written earlier (e.g. a count known only at the end).
  void patchU32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  void little(uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

  std::vector<uint8_t> out_;
};

}  // namespace quillo

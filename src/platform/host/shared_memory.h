// Named POSIX shared memory blocks, for exchanges with programs we start.
//
// Names in /dev/shm are visible to every user of the machine, so a block is
// created only when its name is new and only its owner may open it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillo::host {

// A name part unique to this run (".<pid>-<random hex>"), so that two runs at
// once, of one user or of several, never meet on a block name.
std::string uniqueNameSuffix();

class SharedMemoryBlock {
 public:
  // A new zero-filled block of `size` bytes (at least 1) that only this user can
  // open; null when the name exists already or the block cannot be made. `name`
  // is one component starting with '/'.
  static std::unique_ptr<SharedMemoryBlock> create(const std::string& name, size_t size);
  // Maps a block another process of this user created; null when it is missing,
  // belongs to another user or holds fewer than `minimumSize` bytes.
  static std::unique_ptr<SharedMemoryBlock> open(const std::string& name, size_t minimumSize);

  // Unmaps; a block we created and whose name is still there loses its name too.
  ~SharedMemoryBlock();
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // Removes the name; every mapping stays valid. Done at once when both sides hold
  // the block, so that nothing is left behind if a side crashes.
  void removeName();

 private:
  SharedMemoryBlock(std::string name, uint8_t* data, size_t size, bool owned)
      : name_(std::move(name)), data_(data), size_(size), named_(owned) {}

  std::string name_;
  uint8_t* data_;
  size_t size_;
  bool named_;  // we created the block and have not removed its name yet
};

}  // namespace quillo::host

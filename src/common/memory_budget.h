// A budget of bytes that several threads draw on: the frame thread makes
// layers while the sound service builds channel buffers. A piece of work takes
// its bytes before it allocates them and gives them back when it frees them,
// so a game that asks for too much gets its numbered error instead of the
// system's out-of-memory killer.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

namespace quillo {

class MemoryBudget {
 public:
  void setLimit(uint64_t bytes) { limit_.store(bytes, std::memory_order_relaxed); }
  [[nodiscard]] uint64_t limit() const { return limit_.load(std::memory_order_relaxed); }
  [[nodiscard]] uint64_t used() const { return used_.load(std::memory_order_relaxed); }

  // Takes `bytes` when they fit under the limit; false, taking nothing, when not.
  [[nodiscard]] bool reserve(uint64_t bytes) {
    uint64_t now = used_.load(std::memory_order_relaxed);
    do {
      const uint64_t cap = limit();
      if (bytes > cap || now > cap - bytes) return false;
    } while (!used_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
  }

  void release(uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> used_{0};
  std::atomic<uint64_t> limit_{std::numeric_limits<uint64_t>::max()};
};

// Bytes held from a budget, given back when the share goes or is reset.
class BudgetShare {
 public:
  BudgetShare() = default;
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  BudgetShare(BudgetShare&& other) noexcept
      : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  BudgetShare& operator=(BudgetShare&& other) noexcept {
    if (this != &other) {
      reset();
      budget_ = std::exchange(other.budget_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~BudgetShare() { reset(); }

  // Holds `bytes` of `budget` in place of what it held; false, and holding
  // what it held before, when they do not fit. Bytes already held count as
  // free for the new amount, so a share can grow or shrink in place.
  [[nodiscard]] bool take(MemoryBudget& budget, uint64_t bytes) {
    if (budget_ == &budget && bytes <= bytes_) {
      budget.release(bytes_ - bytes);
      bytes_ = bytes;
      return true;
    }
    const uint64_t held = budget_ == &budget ? bytes_ : 0;
    if (!budget.reserve(bytes - held)) return false;
    if (budget_ != &budget) reset();
    budget_ = &budget;
    bytes_ = bytes;
    return true;
  }

  void reset() {
    if (budget_ != nullptr) budget_->release(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
  }

  [[nodiscard]] uint64_t bytes() const { return bytes_; }

 private:
  MemoryBudget* budget_ = nullptr;
  uint64_t bytes_ = 0;
};

}  // namespace quillo

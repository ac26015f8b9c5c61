#include "text/glyph_cache.h"

#include <utility>

namespace quillo {

namespace {

// What one entry costs: its pixels, plus a fixed share for the list node, the
// index node and the vectors' own bookkeeping, so that many tiny glyphs are
// bounded too.
constexpr size_t kEntryOverhead = 128;

size_t entryBytes(const GlyphCoverage& glyph) {
  return glyph.values.capacity() + glyph.rowPresent.capacity() + kEntryOverhead;
}

// The finaliser of splitmix64: every input bit reaches every output bit.
uint64_t mix(uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9u;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBu;
  value ^= value >> 31;
  return value;
}

}  // namespace

GlyphCache::GlyphCache(size_t byteBudget) : byteBudget_(byteBudget) {}

size_t GlyphCache::KeyHash::operator()(const GlyphKey& key) const {
  const uint64_t font =
      uint64_t{static_cast<uint32_t>(key.family)} << 32 | static_cast<uint32_t>(key.charSize);
  const uint64_t character = uint64_t{static_cast<uint32_t>(key.charHeight)} << 32 |
                             uint64_t{key.bold} << 24 | uint64_t{key.smooth} << 16 | key.code;
  return static_cast<size_t>(mix(font ^ mix(character)));
}

const GlyphCoverage* GlyphCache::find(const GlyphKey& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing moves the node to the front without allocating; iterators stay valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->second;
}

const GlyphCoverage& GlyphCache::insert(const GlyphKey& key, GlyphCoverage&& glyph) {
  auto found = index_.find(key);
  if (found != index_.end()) {
    GlyphCoverage& stored = found->second->second;
    bytes_ -= entryBytes(stored);
    stored = std::move(glyph);
    bytes_ += entryBytes(stored);
    entries_.splice(entries_.begin(), entries_, found->second);
  } else {
    entries_.emplace_front(key, std::move(glyph));
    index_.emplace(key, entries_.begin());
    bytes_ += entryBytes(entries_.front().second);
  }
  while (bytes_ > byteBudget_ && entries_.size() > 1) {
    const Entry& oldest = entries_.back();
    bytes_ -= entryBytes(oldest.second);
    index_.erase(oldest.first);
    entries_.pop_back();
  }
  return entries_.front().second;
}

void GlyphCache::clear() {
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

}  // namespace quillo

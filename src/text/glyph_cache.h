// A bounded cache of characters ready to draw, so that a page of text in one
// style rasterises each character once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "text/glyph_cell.h"

namespace quillo {

struct GlyphKey {
  int32_t family = 0;
  int32_t charSize = 0;
  int32_t charHeight = 0;
  uint8_t bold = 0;
  uint8_t smooth = 0;
  uint16_t code = 0;  // Shift-JIS: one byte, or lead byte << 8 | trail byte
  bool operator==(const GlyphKey&) const = default;
};

class GlyphCache {
 public:
  explicit GlyphCache(size_t byteBudget = size_t{16} << 20);

  // The cached character, made the most recently used; nullptr when absent.
  // Allocates nothing.
  const GlyphCoverage* find(const GlyphKey& key);
  // Stores a character, evicting the least recently used ones while the cache
  // holds more than its budget (the newest entry always stays).
  const GlyphCoverage& insert(const GlyphKey& key, GlyphCoverage&& glyph);
  void clear();

  size_t bytes() const { return bytes_; }
  size_t size() const { return entries_.size(); }

 private:
  struct KeyHash {
    size_t operator()(const GlyphKey& key) const;
  };
  using Entry = std::pair<GlyphKey, GlyphCoverage>;
  size_t byteBudget_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<GlyphKey, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace quillo

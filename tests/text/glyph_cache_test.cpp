/*
 * Tests GlyphCache as a least-recently-used map, bounded by bytes, from glyph keys to coverage
 * cells. A lookup matches only the full key, and find makes an entry the newest. Inserting past
 * the budget evicts the oldest entries but keeps the one just added. Reinserting a key replaces
 * its value without adding an entry.
 */
#include "text/glyph_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quillo {
namespace {

// Every field but code is fixed, so a test can change one field at a time from a known key.
GlyphKey keyFor(uint16_t code) {
  GlyphKey key;
  key.family = 3;
  key.charSize = 20;
  key.charHeight = 20;
  key.bold = 0;
  key.smooth = 1;
  key.code = code;
  return key;
}

// A glyph of `pixels` coverage bytes, every one `value`.
GlyphCoverage glyphOf(int32_t pixels, uint8_t value) {
  GlyphCoverage glyph;
  glyph.columns = pixels;
  glyph.rows = 1;
  glyph.values.assign(static_cast<size_t>(pixels), value);
  glyph.rowPresent.assign(1, 1);
  return glyph;
}

TEST(GlyphCache, FindsOnlyTheExactKey) {
  GlyphCache cache;
  EXPECT_EQ(cache.find(keyFor('A')), nullptr);
  cache.insert(keyFor('A'), glyphOf(4, 7));
  const GlyphCoverage* found = cache.find(keyFor('A'));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->values, std::vector<uint8_t>(4, 7));

  // A key differing in any one field is another character.
  GlyphKey others[6];
  for (GlyphKey& key : others) key = keyFor('A');
  others[0].family = 4;
  others[1].charSize = 21;
  others[2].charHeight = 21;
  others[3].bold = 1;
  others[4].smooth = 0;
  others[5].code = 0x8140;
  for (const GlyphKey& key : others) EXPECT_EQ(cache.find(key), nullptr);
}

TEST(GlyphCache, EvictsTheLeastRecentlyUsed) {
  // Measure one entry, then allow three.
  GlyphCache probe;
  probe.insert(keyFor(0), glyphOf(1000, 0));
  // An entry's size includes more than its 1000 coverage bytes, so the budget is measured from one
  // real entry rather than computed; three times that size holds exactly three entries.
  const size_t entry = probe.bytes();
  ASSERT_GE(entry, 1000u);

  GlyphCache cache(3 * entry);
  cache.insert(keyFor('a'), glyphOf(1000, 'a'));
  cache.insert(keyFor('b'), glyphOf(1000, 'b'));
  cache.insert(keyFor('c'), glyphOf(1000, 'c'));
  ASSERT_NE(cache.find(keyFor('a')), nullptr);  // 'b' is now the oldest
  cache.insert(keyFor('d'), glyphOf(1000, 'd'));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find(keyFor('b')), nullptr);
  for (uint16_t code : {'a', 'c', 'd'}) {
    const GlyphCoverage* found = cache.find(keyFor(code));
    ASSERT_NE(found, nullptr) << char(code);
    EXPECT_EQ(found->values[0], code);
  }
  EXPECT_LE(cache.bytes(), 3 * entry);
}

TEST(GlyphCache, KeepsTheNewestEvenOverBudget) {
  // A 10-byte budget is smaller than any entry, yet the entry just inserted stays and its returned
  // reference is usable; only the older entry goes.
  GlyphCache cache(10);
  cache.insert(keyFor('a'), glyphOf(100, 'a'));
  EXPECT_EQ(cache.size(), 1u);
  const GlyphCoverage& stored = cache.insert(keyFor('b'), glyphOf(100, 'b'));
  EXPECT_EQ(stored.values[0], 'b');
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(keyFor('a')), nullptr);
  EXPECT_NE(cache.find(keyFor('b')), nullptr);
}

TEST(GlyphCache, InsertReplacesAnExistingKey) {
  GlyphCache probe;
  probe.insert(keyFor(0), glyphOf(1000, 0));
  const size_t entry = probe.bytes();

  GlyphCache cache(2 * entry);
  cache.insert(keyFor('a'), glyphOf(1000, 1));
  cache.insert(keyFor('b'), glyphOf(1000, 0));
  cache.insert(keyFor('a'), glyphOf(1000, 2));  // also makes 'a' the newest
  // Replacing 'a' keeps two entries and two entries' bytes, and since 'a' became the newest,
  // adding 'c' then evicts 'b'.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.bytes(), 2 * entry);
  cache.insert(keyFor('c'), glyphOf(1000, 0));
  EXPECT_EQ(cache.find(keyFor('b')), nullptr);
  const GlyphCoverage* found = cache.find(keyFor('a'));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->values[0], 2);

  // clear resets the count and the byte total as well as the entries.
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.find(keyFor('a')), nullptr);
}

}  // namespace
}  // namespace quillo

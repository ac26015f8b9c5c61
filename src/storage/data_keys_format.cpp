/*
 * Holds the pure parts of key handling: turning byte pairs into a 256-entry swap table, turning
 * the key word into four CRC-32 bytes, and parsing the `name = value` settings text.
 * parseGameSettings walks the text line by line and hands a permutationPairs value to parsePairs.
 * parsePairs checks every pair before it replaces the keys' pairs, so a bad list leaves them as
 * they were. Parsing stops at the first bad line and names it in `problem`, though values from
 * earlier lines have already been stored.
 */
#include <zlib.h>

#include <algorithm>
#include <bitset>
#include <charconv>

#include "storage/data_keys.h"

namespace quillo {

std::array<uint8_t, 256> buildPermutationTable(
    const std::array<BytePair, permutationPairCount>& pairs) {
  // Starts as the identity, and each swap exchanges two entries. Pair 03:41 makes table[0x03] =
  // 0x41 and table[0x41] = 0x03, and parsed pairs share no byte, so no two swaps touch the same
  // entry.
  std::array<uint8_t, 256> table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  for (const BytePair& pair : pairs) std::swap(table[pair.first], table[pair.second]);
  return table;
}

std::array<uint8_t, 4> buildScriptKey(std::string_view word) {
  // crc32(0, Z_NULL, 0) gives zlib's initial value. The 32-bit result is then split most
  // significant byte first.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(word.data()),
                          static_cast<uInt>(word.size()));
  return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
          static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
}

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A '\r' is trimmed only at the end, so lines ending in CRLF parse like lines ending in LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool parseHexByte(std::string_view text, uint8_t& out) {
  text = trim(text);
  unsigned value = 0;
  // Base 16 accepts "1f" and "1F" alike. Trailing characters, empty text and values above 0xFF
  // such as "100" are all rejected.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFF) {
    return false;
  }
  out = static_cast<uint8_t>(value);
  return true;
}

bool parsePairs(std::string_view text, std::array<BytePair, permutationPairCount>& out) {
  std::array<BytePair, permutationPairCount> pairs{};
  std::bitset<256> used;
  int count = 0;
  while (!text.empty()) {
    // An item ends at a comma or at the end of the text. An empty item between two commas has no
    // colon and fails below.
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t colon = item.find(':');
    // A fourteenth item is rejected here, before it is parsed.
    if (colon == std::string_view::npos || count == permutationPairCount) return false;
    BytePair pair;
    if (!parseHexByte(item.substr(0, colon), pair.first) ||
        !parseHexByte(item.substr(colon + 1), pair.second)) {
      return false;
    }
    // Distinct bytes keep the table an involution.
    if (pair.first == pair.second || used[pair.first] || used[pair.second]) return false;
    used[pair.first] = used[pair.second] = true;
    pairs[count++] = pair;
  }
  // Fewer than 13 pairs fails too; `out` is written only once the whole list passed.
  if (count != permutationPairCount) return false;
  out = pairs;
  return true;
}

}  // namespace

bool parseGameSettings(std::string_view text, DataKeys& keys, std::string& problem) {
  // The tools want only the keys, so any limits parsed are dropped.
  GameLimits ignored;
  return parseGameSettings(text, keys, ignored, problem);
}

bool parseGameSettings(std::string_view text, DataKeys& keys, GameLimits& limits,
                       std::string& problem) {
  int lineNumber = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // line in the file.
    ++lineNumber;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // A '#' anywhere ends the line, so no value can contain one.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem = "line " + std::to_string(lineNumber) + ": expected name = value";
      return false;
    }
    const std::string_view name = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    // A name given twice takes the later value. Names matching no branch are passed over.
    if (name == "permutationPairs") {
      if (!parsePairs(value, keys.pairs)) {
        problem = "line " + std::to_string(lineNumber) +
                  ": permutationPairs needs 13 pairs aa:bb of 26 distinct hexadecimal bytes";
        return false;
      }
    } else if (name == "scriptKeyWord") {
      const bool letters = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      });
      if (value.size() != scriptKeyWordLength || !letters) {
        problem = "line " + std::to_string(lineNumber) + ": scriptKeyWord needs 7 ASCII letters";
        return false;
      }
      keys.scriptKeyWord.assign(value);
    } else if (name == "variableMemoryLimit" || name == "mediaMemoryLimit") {
      uint64_t mebibytes = 0;
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), mebibytes);
      // Both limit names share the cap maxVariableMemoryLimitMiB, which keeps MiB << 20 within 64
      // bits. Zero is rejected because 0 stands for "not set".
      if (error != std::errc() || end != value.data() + value.size() || mebibytes == 0 ||
          mebibytes > maxVariableMemoryLimitMiB) {
        problem = "line " + std::to_string(lineNumber) + ": " + std::string(name) +
                  " needs a whole number of MiB from 1 to " +
                  std::to_string(maxVariableMemoryLimitMiB);
        return false;
      }
      (name == "variableMemoryLimit" ? limits.variableMemoryLimitMiB : limits.mediaMemoryLimitMiB) =
          mebibytes;
    }
  }
  return true;
}

}  // namespace quillo

/*
 * Parses the registry file into values keyed by key and value name, and works out where a game's
 * file lies. parseRegistryFile walks the text line by line. A section line sets the current key,
 * and each value line under it goes to RegistryValues::set. set and find fold key and name the
 * same way, so a lookup matches whatever the ASCII case, '/' or '\' between components, or a
 * trailing '\'. registryGameName and registryFilePath only build the path; reading the file is
 * left to their callers.
 */
#include "files/registry_file.h"

#include <optional>

namespace quillo {

namespace {

// Drops spaces and tabs at both ends; a text of nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// UTF-8 bytes of other characters lie at 0x80 and above, so lowering the
// ASCII letters byte by byte never touches them.
std::string lowerAsciiBytes(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Example: "HKEY_CURRENT_USER/Software/Game\" folds to "hkey_current_user\software\game".
std::string foldedKey(std::string_view key) {
  std::string folded = lowerAsciiBytes(key);
  for (char& c : folded) {
    if (c == '/') c = '\\';
  }
  while (!folded.empty() && folded.back() == '\\') folded.pop_back();
  return folded;
}

// "@" maps to the empty name, so the unnamed value is stored and found under "".
std::string foldedName(std::string_view name) {
  return name == "@" ? std::string() : lowerAsciiBytes(name);
}

std::string_view withoutQuotes(std::string_view text) {
  // Only a pair of quotes at both ends is removed; a lone '"' stays part of the text.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

struct ValueLine {
  std::string_view name;
  std::string_view text;
};

// A "name=text" line (blanks already trimmed), or nothing when it is not one.
std::optional<ValueLine> valueLine(std::string_view line) {
  std::string_view name;
  std::string_view rest;
  // The caller skips empty lines, so front() has a byte. A quoted name ends at the next quote and
  // may hold '='. What follows the quote must start with '='.
  if (line.front() == '"') {
    const size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    name = line.substr(1, close - 1);
    rest = trimmed(line.substr(close + 1));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
  } else {
    // An unquoted name ends at the first '=', so the text may hold more '=' signs. rest keeps that
    // '=', and substr(1) below drops it.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    name = trimmed(line.substr(0, equals));
    if (name.empty()) return std::nullopt;
    rest = line.substr(equals);
  }
  // Example: "\"A B\" = \"x\"" gives the name "A B" and the text "x".
  return ValueLine{name, withoutQuotes(trimmed(rest.substr(1)))};
}

}  // namespace

void RegistryValues::set(std::string_view key, std::string_view name, std::string_view text) {
  // insert_or_assign lets a later line for the same folded key and name replace an earlier one.
  values_.insert_or_assign({foldedKey(key), foldedName(name)}, std::string(text));
}

const std::string* RegistryValues::find(std::string_view key, std::string_view name) const {
  const auto found = values_.find({foldedKey(key), foldedName(name)});
  return found == values_.end() ? nullptr : &found->second;
}

RegistryValues parseRegistryFile(std::string_view text) {
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());

  RegistryValues values;
  std::optional<std::string> key;  // none before the first section or after a broken one
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = trimmed(text.substr(0, end));
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // CR LF counts as one line end; a lone CR or LF ends the line alone.
      const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      text.remove_prefix(end + (crlf ? 2 : 1));
    }

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // The key is cleared first, so after a section line with no closing ']' every value line is
      // skipped until the next good section.
      key.reset();
      if (line.back() == ']') key = std::string(trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    if (!key) continue;
    if (const std::optional<ValueLine> value = valueLine(line)) {
      values.set(*key, value->name, value->text);
    }
  }
  return values;
}

std::string registryGameName(const std::filesystem::path& gameFolder) {
  std::filesystem::path folder = gameFolder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  // Example: the folder "/games/My Game/" gives "my game".
  std::string name = lowerAsciiBytes(folder.filename().string());
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') c = '_';
  }
  // "." and ".." cannot come out as names; ".." becomes "_.".
  if (!name.empty() && name.front() == '.') name.front() = '_';
  // A folder with no last component, such as "/", gives "game".
  return name.empty() ? std::string("game") : name;
}

std::filesystem::path registryFilePath(const std::filesystem::path& configFolder,
                                       const std::filesystem::path& gameFolder) {
  return configFolder / "quillo" / registryGameName(gameFolder) / "registry.ini";
}

}  // namespace quillo

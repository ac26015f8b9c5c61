#include "storage/game_paths.h"

#include <string>
#include <system_error>
#include <vector>

#include "common/sjis.h"

namespace quillo {

namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// On UTF-8 text: every byte of a multi-byte character is 0x80 or above, so
// folding single bytes touches ASCII letters only.
bool equalsFoldedUtf8(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char left = a[i];
    char right = b[i];
    if (left >= 'A' && left <= 'Z') left = static_cast<char>(left + ('a' - 'A'));
    if (right >= 'A' && right <= 'Z') right = static_cast<char>(right + ('a' - 'A'));
    if (left != right) return false;
  }
  return true;
}

std::string componentToUtf8(std::string_view sjis) {
  for (char c : sjis) {
    if (static_cast<unsigned char>(c) >= 0x80) return sjisToUtf8(sjis);
  }
  return std::string(sjis);  // ASCII reads the same in both
}

// The entry of `folder` that `component` names; among several entries that
// differ only in case the first in byte order wins, so the choice does not
// depend on the order the file system lists them in.
std::optional<fs::path> findEntry(const fs::path& folder, const std::string& component) {
  std::error_code error;
  fs::path exact = folder / component;
  if (fs::exists(exact, error)) return exact;

  std::string best;
  bool found = false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string_view entryName = it->path().native();
    entryName.remove_prefix(entryName.rfind('/') + 1);
    if (!equalsFoldedUtf8(entryName, component)) continue;
    if (!found || entryName < best) best.assign(entryName);
    found = true;
  }
  if (!found) return std::nullopt;
  return folder / best;
}

}  // namespace

std::optional<fs::path> findGameFile(const fs::path& gameFolder, std::string_view sjisName) {
  if (sjisName.size() >= 2 && sjisName[1] == ':' && isAsciiLetter(sjisName[0])) {
    return std::nullopt;
  }
  if (sjisName.find('\0') != std::string_view::npos) return std::nullopt;

  std::error_code error;
  fs::path current = fs::absolute(gameFolder.empty() ? fs::path(".") : gameFolder, error);
  if (error) return std::nullopt;
  current = current.lexically_normal();
  if (!current.has_filename() && current != current.root_path()) current = current.parent_path();

  // ".." cancels the component before it without looking at the disk, as the
  // Windows path rules do, so "bg\..\a.png" needs no folder bg; only a ".."
  // with nothing left to cancel climbs above the game folder.
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start <= sjisName.size()) {
    size_t end = start;
    while (end < sjisName.size() && !isSeparator(sjisName[end])) {
      end += isLeadByte(static_cast<unsigned char>(sjisName[end])) && end + 1 < sjisName.size() ? 2
                                                                                                : 1;
    }
    const std::string_view component = sjisName.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == ".." && !components.empty() && components.back() != "..") {
      components.pop_back();
    } else {
      components.push_back(component);
    }
  }

  for (std::string_view component : components) {
    if (component == "..") {
      if (current != current.root_path()) current = current.parent_path();
      continue;
    }
    std::optional<fs::path> entry = findEntry(current, componentToUtf8(component));
    if (!entry) return std::nullopt;
    current = std::move(*entry);
  }

  if (!fs::is_regular_file(current, error)) return std::nullopt;
  return current;
}

}  // namespace quillo

/*
 * Finds the program the desktop would open a file with by reading the desktop's own configuration
 * files. associatedProgram drives the work: mimeTypeOfName weighs every globs2 line against the
 * file name, then each listing is searched with groupValue for that type, desktopIds splits the
 * list it finds, and programOfEntries reads each entry's Exec line and looks its first word up on
 * the search path. Every file is read through readCapped, and every text is walked with
 * forEachLine and trimmed, so an unreadable file simply yields no lines.
 * desktopFoldersFromEnvironment builds the DesktopFolders that all of these take.
 */
#include "platform/host/desktop_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_read.h"

namespace quillo::host {

namespace {

namespace fs = std::filesystem;

// 1 << 20 bytes is one megabyte; a longer file is read only this far.
constexpr size_t maxDesktopFileBytes = 1 << 20;

// The first megabyte of a regular file (opening a pipe could wait forever);
// empty when it cannot be read.
std::string readCapped(const fs::path& path) {
  std::vector<uint8_t> bytes;
  try {
    if (readHostFile(path, bytes, maxDesktopFileBytes, BeyondLimit::ignore).status !=
        HostReadStatus::ok) {
      return {};
    }
  } catch (const std::bad_alloc&) {
    return {};
  }
  // The bytes are copied as they are: no encoding is checked, and a NUL byte stays inside the
  // string.
  return std::string(bytes.begin(), bytes.end());
}

// Blanks and the CR of a CR LF line end go.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  // For "  Exec=foo \r" this keeps "Exec=foo"; a line of blanks alone gives an empty view.
  return text.substr(first, last - first + 1);
}

std::string lowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Only ASCII letters change, so the bytes of UTF-8 names pass through unchanged and no locale
    // is consulted.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Calls `line` with each line of the text, blanks at either end trimmed.
template <typename LineFunction>
void forEachLine(std::string_view text, LineFunction line) {
  // The loop stops when the text runs out, so a final newline adds no empty line, while "a\n\nb"
  // gives "a", "" and "b".
  while (!text.empty()) {
    const size_t end = text.find('\n');
    line(trimmed(text.substr(0, end == std::string_view::npos ? text.size() : end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// The value of `key` in the [section] group of a desktop-style file (the last
// line for the key counts, as in a key file), or nothing.
std::optional<std::string> groupValue(std::string_view text, std::string_view section,
                                      std::string_view key, bool keyIgnoresCase) {
  std::optional<std::string> value;
  bool inSection = false;
  // The wanted key is lowered once here, and each line's key is lowered the same way before the
  // comparison.
  const std::string wantedKey = keyIgnoresCase ? lowerAscii(key) : std::string(key);
  forEachLine(text, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '[') {
      // A header matches only in full: "[Default Applications]" opens the group, but "[Default
      // Applications] x" or any other header closes it, so the keys after it are ignored.
      inSection = line.size() == section.size() + 2 && line.back() == ']' &&
                  line.substr(1, section.size()) == section;
      return;
    }
    const size_t equals = line.find('=');
    // Lines before the first header and lines without '=' are skipped.
    if (!inSection || equals == std::string_view::npos) return;
    const std::string_view lineKey = trimmed(line.substr(0, equals));
    if ((keyIgnoresCase ? lowerAscii(lineKey) : std::string(lineKey)) == wantedKey) {
      // Assigning on every match, not just the first, is how the last line for the key wins.
      value = std::string(trimmed(line.substr(equals + 1)));
    }
  });
  return value;
}

bool hasGlobCharacter(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

struct GlobMatch {
  // Starting at -1 lets a line of weight 0 still win when nothing has matched yet.
  int weight = -1;
  size_t patternLength = 0;
  std::string type;
};

// Weighs one globs2 line against the file's name.
void weighGlobLine(std::string_view line, std::string_view name, GlobMatch& best) {
  if (line.empty() || line.front() == '#') return;
  const size_t typeStart = line.find(':');
  if (typeStart == std::string_view::npos) return;
  const size_t patternStart = line.find(':', typeStart + 1);
  if (patternStart == std::string_view::npos) return;
  const std::string_view weightText = line.substr(0, typeStart);
  const std::string_view type = line.substr(typeStart + 1, patternStart - typeStart - 1);
  std::string_view pattern = line.substr(patternStart + 1);
  std::string_view flags;
  if (const size_t flagsStart = pattern.find(':'); flagsStart != std::string_view::npos) {
    flags = pattern.substr(flagsStart + 1);
    pattern = pattern.substr(0, flagsStart);
  }
  // A weight is one to three decimal digits, so it is at most 999.
  if (weightText.empty() || weightText.size() > 3 || type.empty() || pattern.empty()) return;
  int weight = 0;
  for (const char digit : weightText) {
    if (digit < '0' || digit > '9') return;
    weight = weight * 10 + (digit - '0');
  }
  // This is checked before any matching, so a line that could not beat the current best is never
  // matched. Equal weight and equal length keep the earlier line, and dataHome's globs2 is read
  // before the dataDirs, so it wins ties.
  if (weight < best.weight || (weight == best.weight && pattern.size() <= best.patternLength)) {
    return;
  }

  // Any flags text holding "cs" makes the comparison exact; otherwise both sides are lowered.
  const bool caseSensitive = flags.find("cs") != std::string_view::npos;
  const std::string comparedName = caseSensitive ? std::string(name) : lowerAscii(name);
  const std::string comparedPattern = caseSensitive ? std::string(pattern) : lowerAscii(pattern);
  bool matches = false;
  // For the name "Notes.TXT" and the line "50:text/plain:*.txt", the pattern's ".txt" is a suffix
  // of "notes.txt", so best becomes weight 50, length 5, "text/plain". "*.tar.gz" also matches by
  // suffix, but "*.[ch]" has a glob character after the star and matches nothing.
  if (comparedPattern.starts_with("*.") && !hasGlobCharacter(comparedPattern.substr(1))) {
    matches = comparedName.ends_with(std::string_view(comparedPattern).substr(1));
  } else if (!hasGlobCharacter(comparedPattern)) {
    matches = comparedName == comparedPattern;
  }
  if (matches) best = {weight, pattern.size(), std::string(type)};
}

std::string mimeTypeOfName(std::string_view name, const DesktopFolders& folders) {
  GlobMatch best;
  auto weighFile = [&](const fs::path& dataFolder) {
    if (dataFolder.empty()) return;
    const std::string text = readCapped(dataFolder / "mime" / "globs2");
    forEachLine(text, [&](std::string_view line) { weighGlobLine(line, name, best); });
  };
  weighFile(folders.dataHome);
  for (const fs::path& folder : folders.dataDirs) weighFile(folder);
  return best.type;
}

std::vector<fs::path> applicationFolders(const DesktopFolders& folders) {
  std::vector<fs::path> found;
  // The data home comes first, so its entries win in desktopEntry.
  if (!folders.dataHome.empty()) found.push_back(folders.dataHome / "applications");
  for (const fs::path& folder : folders.dataDirs) found.push_back(folder / "applications");
  return found;
}

// The entries "a.desktop;b.desktop;" lists, in order.
std::vector<std::string> desktopIds(std::string_view list) {
  std::vector<std::string> ids;
  while (!list.empty()) {
    const size_t end = list.find(';');
    const std::string_view id = trimmed(list.substr(0, end));
    // An id names a file in an applications folder, never a path.
    if (!id.empty() && id.find('/') == std::string_view::npos && id != "." && id != "..") {
      ids.emplace_back(id);
    }
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return ids;
}

// The first word of an Exec line: up to the first blank, or between double
// quotes, where a backslash keeps the character after it.
std::string firstWord(std::string_view exec) {
  std::string word;
  if (exec.empty() || exec.front() != '"') {
    // Without a leading quote the word ends at the first blank or tab: "foo %U" gives "foo", and
    // an empty Exec gives an empty word.
    return std::string(exec.substr(0, exec.find_first_of(" \t")));
  }
  // An unclosed quote runs to the end of the line; "\"/opt/my app/run\" %f" gives "/opt/my
  // app/run".
  for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    word.push_back(exec[i]);
  }
  return word;
}

fs::path programOnSearchPath(const std::string& word, const DesktopFolders& folders) {
  if (word.empty()) return {};
  // An absolute word is taken as it stands.
  if (word.front() == '/') return fs::path(word);
  if (word.find('/') != std::string::npos) return {};  // relative to nothing we know
  for (const fs::path& folder : folders.searchPath) {
    const fs::path candidate = folder / word;
    std::error_code error;
    // The error_code overload turns a missing or unreadable folder into false, and access requires
    // execute permission for this process.
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

// The desktop entry of an id: the file in the first applications folder that has one.
std::optional<fs::path> desktopEntry(const std::string& id,
                                     const std::vector<fs::path>& applications) {
  for (const fs::path& folder : applications) {
    std::error_code error;
    // The error_code overload keeps a missing applications folder from throwing; the first folder
    // that holds the file wins.
    if (fs::is_regular_file(folder / id, error)) return folder / id;
  }
  return std::nullopt;
}

// The program of the first listed entry that is installed and names one.
fs::path programOfEntries(const std::vector<std::string>& ids,
                          const std::vector<fs::path>& applications,
                          const DesktopFolders& folders) {
  for (const std::string& id : ids) {
    const std::optional<fs::path> entry = desktopEntry(id, applications);
    // An id is passed over for the next one when its file is absent, its entry has no Exec, or its
    // program is not found.
    if (!entry) continue;
    const std::optional<std::string> exec =
        groupValue(readCapped(*entry), "Desktop Entry", "Exec", false);
    if (!exec) continue;
    if (fs::path program = programOnSearchPath(firstWord(*exec), folders); !program.empty()) {
      return program;
    }
  }
  return {};
}

std::vector<fs::path> absoluteFolders(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  // An unset or empty variable falls back to the default list.
  std::string_view list = value && value[0] != '\0' ? std::string_view(value) : fallback;
  std::vector<fs::path> folders;
  while (!list.empty()) {
    const size_t end = list.find(':');
    const std::string_view folder = list.substr(0, end);
    // Empty and relative entries are dropped: "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return folders;
}

}  // namespace

// configHome and dataHome come from the caller; only the lists are read from the environment here.
DesktopFolders desktopFoldersFromEnvironment(const fs::path& configHome, const fs::path& dataHome) {
  DesktopFolders folders;
  folders.configHome = configHome;
  folders.dataHome = dataHome;
  folders.configDirs = absoluteFolders("XDG_CONFIG_DIRS", "/etc/xdg");
  folders.dataDirs = absoluteFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  folders.searchPath = absoluteFolders("PATH", "/usr/local/bin:/usr/bin:/bin");
  return folders;
}

fs::path associatedProgram(const fs::path& file, const DesktopFolders& folders) {
  // Only the file name is weighed, never the file's contents or its folder.
  const std::string type = mimeTypeOfName(file.filename().string(), folders);
  if (type.empty()) return {};
  const std::vector<fs::path> applications = applicationFolders(folders);

  // Where the default applications are listed, in the order they count; the
  // caches of what the installed entries declare come last.
  struct Listing {
    fs::path file;
    // The view points at either the constant defaults or the literal "MIME Cache", both of which
    // live for the whole program.
    std::string_view section;
  };
  std::vector<Listing> listings;
  constexpr std::string_view defaults = "Default Applications";
  if (!folders.configHome.empty())
    listings.push_back({folders.configHome / "mimeapps.list", defaults});
  for (const fs::path& folder : folders.configDirs) {
    listings.push_back({folder / "mimeapps.list", defaults});
  }
  for (const fs::path& folder : applications)
    listings.push_back({folder / "mimeapps.list", defaults});
  for (const fs::path& folder : applications) {
    listings.push_back({folder / "mimeinfo.cache", "MIME Cache"});
  }

  // Listings are tried in order. A listing that names the type but none of whose entries yields a
  // program falls through to the next one, so a default whose entry is missing does not block the
  // ones after it.
  for (const Listing& listing : listings) {
    // MIME types ignore case.
    const std::optional<std::string> ids =
        groupValue(readCapped(listing.file), listing.section, type, true);
    if (!ids) continue;
    if (fs::path program = programOfEntries(desktopIds(*ids), applications, folders);
        !program.empty()) {
      return program;
    }
  }
  return {};
}

}  // namespace quillo::host

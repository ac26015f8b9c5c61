// The registry's stand-in: the string values a game reads with the registry
// command come from a text file the player or a packager writes, one per game:
//
//   $XDG_CONFIG_HOME/quillo/<game>/registry.ini   (XDG_CONFIG_HOME: ~/.config)
//
// where <game> is the name of the game folder's last component with ASCII
// letters in lower case, and any byte a file name should not hold (control
// characters, '/', '\', ':', a leading '.') replaced by '_' (registryGameName).
// Two games in folders of the same name share the file, as games share the
// registry they were written for; their keys tell them apart.
//
// The file is UTF-8 (a byte order mark is skipped), read up to its first
// megabyte; lines end at LF, CR LF or a lone CR:
//
//   ; a comment (so is a line starting with '#'); blank lines are skipped
//   [HKEY_CURRENT_USER\Software\Maker\Game]
//   InstallPath=C:\Games\Game
//   "Value With Spaces"="text"
//   @=the key's unnamed value
//
// A section names a key: the root's name, '\', the key's path ('/' counts as
// '\'; a '\' at the end is dropped). Each line below it sets a value: its name,
// '=', its text. Blanks around the name and the text are dropped; a name or a
// text written in double quotes keeps what lies between them as it stands
// (there are no escapes, so C:\Games needs no doubling), and a quoted name may
// hold '='. "@" names the key's unnamed value. Keys and value names match
// ignoring ASCII case. When a file sets the same value twice, the later line
// wins (a key's sections may repeat; they add up). Lines that fit none of
// these forms are skipped, and so are values before the first section or
// below a section line that is not closed with ']'.
//
// The file only answers reads: nothing the game does writes to it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace quillo {

// The values of a registry file, by key and value name.
class RegistryValues {
 public:
  // Sets (or replaces) a value; key and name as the file writes them.
  void set(std::string_view key, std::string_view name, std::string_view text);
  // The text of value `name` under `key` (UTF-8, '\' or '/' between the key's
  // components; any ASCII case), or nullptr when the file sets none.
  const std::string* find(std::string_view key, std::string_view name) const;
  size_t size() const { return values_.size(); }

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

// Reads the text of a registry file. Never fails: what it cannot read is
// skipped. Its memory stays proportional to the text's length.
RegistryValues parseRegistryFile(std::string_view text);

// The folder below the configuration folder that holds the game's file.
std::string registryGameName(const std::filesystem::path& gameFolder);

// Where the game's registry file lies.
std::filesystem::path registryFilePath(const std::filesystem::path& configFolder,
                                       const std::filesystem::path& gameFolder);

}  // namespace quillo

// Feeds arbitrary text to the registry file reader, which never fails and keeps
// at most one value per line. The same bytes, split at their first NUL into a
// key and a value name, must be found again when asked for in another ASCII
// case and with '/' for '\'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/registry_file.h"

namespace {

std::string otherSpelling(std::string_view text) {
  std::string spelt(text);
  for (char& c : spelt) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '\\') {
      c = '/';
    }
  }
  return spelt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quillo::RegistryValues values = quillo::parseRegistryFile(text);
  size_t lineEnds = 0;
  for (const char c : text) lineEnds += c == '\n' || c == '\r';
  if (values.size() > lineEnds + 1) std::abort();

  const size_t split = text.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string_view key = text.substr(0, split);
  const std::string_view name = text.substr(split + 1);
  if (name.find_first_of("/\\") != std::string_view::npos) return 0;  // names keep their slashes
  quillo::RegistryValues stored;
  stored.set(key, name, "value");
  const std::string* found = stored.find(otherSpelling(key), otherSpelling(name));
  if (!found || *found != "value") std::abort();
  return 0;
}

// Script templates in tests: "@NAME" placeholders filled with values.
#pragma once

#include <string>

namespace quillo::test {

// Replaces every `name` in `text` with `value`.
inline std::string fillTemplate(std::string text, const std::string& name,
                                const std::string& value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    text.replace(at, name.size(), value);
    at += value.size();
  }
  return text;
}

}  // namespace quillo::test

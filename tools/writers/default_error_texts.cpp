/*
 * Builds the default error texts from the entries of common/errors.def. The macro expansion keeps
 * the number and UTF-8 text of every named and unnamed entry and drops the aliases. A compile-time
 * check requires the numbers to ascend strictly. defaultErrorTexts converts the texts to Shift-JIS
 * once, on its first call, and then returns the same vector.
 */
#include "writers/default_error_texts.h"

#include <iterator>

#include "common/sjis.h"

namespace quillo {

namespace {

struct DefaultText {
  ErrorNumber number;
  const char* utf8;
};

// Aliases expand to nothing, so a number that an alias shares appears once.
constexpr DefaultText defaultTexts[] = {
#define ERROR_ENTRY(name, number, kinds, text) {number, text},
#define ERROR_ALIAS(name, number)
#define ERROR_UNNAMED(number, kinds, text) {number, text},
#include "common/errors.def"
#undef ERROR_ENTRY
#undef ERROR_ALIAS
#undef ERROR_UNNAMED
};

// The written file lists every number once, in ascending order.
constexpr bool strictlyAscending() {
  for (size_t i = 1; i < std::size(defaultTexts); ++i) {
    if (defaultTexts[i].number <= defaultTexts[i - 1].number) return false;
  }
  return true;
}
static_assert(strictlyAscending(), "errors.def must list each number once, in ascending order");

}  // namespace

const std::vector<ErrorTextEntry>& defaultErrorTexts() {
  // A function-local static is initialised on the first call only, and C++ makes that
  // initialisation thread-safe.
  static const std::vector<ErrorTextEntry> texts = [] {
    std::vector<ErrorTextEntry> converted;
    converted.reserve(std::size(defaultTexts));
    for (const DefaultText& text : defaultTexts)
      converted.push_back({text.number, sjisFromUtf8(text.utf8)});
    return converted;
  }();
  return texts;
}

}  // namespace quillo

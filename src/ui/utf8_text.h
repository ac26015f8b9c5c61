// UTF-8 and code points for the dialogs: their texts arrive and leave as UTF-8,
// while editing and layout count whole characters.
#pragma once

#include <string>
#include <string_view>

namespace quillo::ui {

// Decodes UTF-8; a byte that starts no valid sequence (a stray continuation, a
// truncated or overlong form, a surrogate) becomes U+FFFD on its own.
std::u32string decodeUtf8(std::string_view text);

// Encodes code points; one beyond U+10FFFF or a surrogate becomes U+FFFD.
std::string encodeUtf8(std::u32string_view text);

}  // namespace quillo::ui

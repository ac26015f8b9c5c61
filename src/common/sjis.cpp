/*
 * Edits Shift-JIS strings byte by byte for ASCII changes, stepping over the trail byte after each
 * lead byte so that it is never taken for an ASCII character. Converts between code page 932 and
 * UTF-8 through iconv. Both directions share convert, which carries on past a bad sequence by
 * appending a replacement and skipping ahead.
 */
#include "common/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace quillo {

std::string lowerAscii(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    // A trail byte can fall in A-Z, so it is skipped rather than lowered.
    if (isLeadByte(byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      out[i] = static_cast<char>(byte + ('a' - 'A'));
    }
  }
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto left = static_cast<unsigned char>(a[i]);
    auto right = static_cast<unsigned char>(b[i]);
    // A lead byte must match exactly and its trail byte is compared as it stands; a lead byte in
    // the last position has no trail to compare.
    if (isLeadByte(left)) {
      if (left != right) return false;
      ++i;
      if (i < a.size() && a[i] != b[i]) return false;
      continue;
    }
    if (left >= 'A' && left <= 'Z') left += 'a' - 'A';
    if (right >= 'A' && right <= 'Z') right += 'a' - 'A';
    if (left != right) return false;
  }
  return true;
}

std::string replaceAsciiChar(std::string_view sjis, char from, char to) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size(); ++i) {
    if (isLeadByte(static_cast<unsigned char>(out[i]))) {
      ++i;
    } else if (out[i] == from) {
      out[i] = to;
    }
  }
  return out;
}

namespace {

// Converts with iconv, replacing what cannot be converted; returns false when
// anything was replaced.
bool convert(const char* to, const char* from, std::string_view in, std::string& out,
             std::string_view replacement, size_t invalidStep) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  // When iconv cannot open this pair of encodings, the input is copied unchanged and reported as
  // not whole.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out.assign(in);
    return false;
  }
  bool whole = true;
  char buffer[256];
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // Converts as much as fits in the 256-byte buffer; what was produced is appended before the
    // result is checked, so output from a failing pass is kept.
    size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    // E2BIG only means the buffer filled; the loop comes back with an empty buffer and the input
    // still left.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): replace and step over.
    whole = false;
    out.append(replacement);
    size_t step = invalidStep;
    // Skips the lead byte and every following 10xxxxxx continuation byte, so one replacement
    // stands for one bad UTF-8 character; e.g. E3 82 then 'A' skips two bytes.
    if (from == std::string_view("UTF-8")) {
      // Step over one whole UTF-8 character.
      step = 1;
      while (step < inLeft && (static_cast<unsigned char>(inPtr[step]) & 0xC0) == 0x80) ++step;
    }
    step = std::min(step, inLeft);
    inPtr += step;
    inLeft -= step;
    // Resets iconv's conversion state after the skip, so the next call starts fresh.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return whole;
}

}  // namespace

std::string sjisToUtf8(std::string_view sjis) {
  std::string out;
  // The whole/not-whole result is dropped here; the caller gets only the converted text.
  convert("UTF-8", "CP932", sjis, out, "\xEF\xBF\xBD", 1);
  return out;
}

bool utf8ToSjis(std::string_view utf8, std::string& sjis) {
  return convert("CP932", "UTF-8", utf8, sjis, "?", 1);
}

std::string sjisFromUtf8(std::string_view utf8) {
  std::string out;
  utf8ToSjis(utf8, out);
  return out;
}

}  // namespace quillo

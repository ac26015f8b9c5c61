/*
 * Counts, indexes, widens, narrows and case-maps Shift-JIS text. forEachCharacter splits the text
 * into single bytes and two-byte codes, and each transform passes them through a table.
 * widenCharacters maps half-width katakana and printable ASCII to double-byte codes.
 * narrowCharacters searches the same tables in reverse and splits voiced katakana into a base byte
 * and a mark. mapCase shifts ASCII letters and, when asked, codes inside the double-byte case
 * runs. Characters that match nothing are copied as they are.
 */
#include "common/sjis_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/sjis.h"

namespace quillo {
namespace {

// Full-width characters of the half-width bytes 0xA1-0xDF, in code order.
constexpr std::array<uint16_t, 63> fullWidthKatakana = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};
// Index 0 of fullWidthKatakana; semiVoicedMark ends the range, so the 63 entries cover 0xA1-0xDF.
constexpr unsigned char firstHalfWidthKatakana = 0xA1;
constexpr unsigned char voicedMark = 0xDE;
constexpr unsigned char semiVoicedMark = 0xDF;

// Code page 932 forms of the printable ASCII characters 0x20-0x7E.
constexpr std::array<uint16_t, 95> fullWidthAscii = {
    0x8140, 0x8149, 0xFA57, 0x8194, 0x8190, 0x8193, 0x8195, 0xFA56, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x815F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160};
// Index 0 of fullWidthAscii; 0x7E is index 94, the last of the 95 entries.
constexpr unsigned char firstPrintableAscii = 0x20;

// Voiced katakana: the code and the half-width byte of its unvoiced base.
struct VoicedKatakana {
  // narrowCharacters writes base, then mark, turning one double-byte code into two half-width
  // bytes.
  uint16_t code;
  unsigned char base;
  unsigned char mark;
};
constexpr std::array<VoicedKatakana, 26> voicedKatakana = {{
    {0x834B, 0xB6, voicedMark},     {0x834D, 0xB7, voicedMark},     {0x834F, 0xB8, voicedMark},
    {0x8351, 0xB9, voicedMark},     {0x8353, 0xBA, voicedMark},     {0x8355, 0xBB, voicedMark},
    {0x8357, 0xBC, voicedMark},     {0x8359, 0xBD, voicedMark},     {0x835B, 0xBE, voicedMark},
    {0x835D, 0xBF, voicedMark},     {0x835F, 0xC0, voicedMark},     {0x8361, 0xC1, voicedMark},
    {0x8364, 0xC2, voicedMark},     {0x8366, 0xC3, voicedMark},     {0x8368, 0xC4, voicedMark},
    {0x836F, 0xCA, voicedMark},     {0x8372, 0xCB, voicedMark},     {0x8375, 0xCC, voicedMark},
    {0x8378, 0xCD, voicedMark},     {0x837B, 0xCE, voicedMark},     {0x8370, 0xCA, semiVoicedMark},
    {0x8373, 0xCB, semiVoicedMark}, {0x8376, 0xCC, semiVoicedMark}, {0x8379, 0xCD, semiVoicedMark},
    {0x837C, 0xCE, semiVoicedMark}, {0x8394, 0xB3, voicedMark},
}};

// Case pairs among the double-byte letters: a run of upper-case codes and the
// run of their lower-case codes.
struct CaseRun {
  uint16_t upper;
  uint16_t lower;
  // A code c in [upper, upper + length) pairs with lower + (c - upper), and the other way round.
  uint16_t length;
};
constexpr std::array<CaseRun, 4> wideCaseRuns = {{
    {0x8260, 0x8281, 26},  // full-width Latin
    {0x839F, 0x83BF, 24},  // Greek
    {0x8440, 0x8470, 15},  // Cyrillic up to the gap at 0x847F
    {0x844F, 0x8480, 18},  // the rest of the Cyrillic letters
}};

// Lead byte first, then trail byte.
void appendCode(std::string& out, uint16_t code) {
  out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

// Calls `single(byte)` or `pair(code)` for every character of the text.
template <typename Single, typename Pair>
void forEachCharacter(std::string_view sjis, Single single, Pair pair) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto byte = static_cast<unsigned char>(sjis[i]);
    // A lead byte in the last position has no trail byte, so it is passed to single as a lone
    // byte.
    if (isLeadByte(byte) && i + 1 < sjis.size()) {
      pair(static_cast<uint16_t>(byte << 8 | static_cast<unsigned char>(sjis[i + 1])));
      ++i;
    } else {
      single(byte);
    }
  }
}

enum class Case : uint8_t { upper, lower };

// The 26 bytes from 'a' (to upper) or 'A' (to lower) shift by 32 the other way, e.g. 'q' 0x71
// becomes 'Q' 0x51; double-byte codes change only when wide is set.
std::string mapCase(std::string_view sjis, Case to, bool wide) {
  std::string out;
  out.reserve(sjis.size());
  const char from = to == Case::upper ? 'a' : 'A';
  const int shift = to == Case::upper ? 'A' - 'a' : 'a' - 'A';
  forEachCharacter(
      sjis,
      [&](unsigned char byte) {
        const bool letter = byte >= static_cast<unsigned char>(from) &&
                            byte < static_cast<unsigned char>(from + 26);
        out.push_back(static_cast<char>(letter ? byte + shift : byte));
      },
      [&](uint16_t code) {
        if (wide) {
          for (const CaseRun& run : wideCaseRuns) {
            const uint16_t source = to == Case::upper ? run.lower : run.upper;
            const uint16_t target = to == Case::upper ? run.upper : run.lower;
            // The first run whose source range holds the code wins, e.g. to upper, 0x8282 in
            // [0x8281, 0x829B) gives 0x8260 + 1 = 0x8261.
            if (code >= source && code < source + run.length) {
              code = static_cast<uint16_t>(target + (code - source));
              break;
            }
          }
        }
        appendCode(out, code);
      });
  return out;
}

}  // namespace

size_t countCharacters(std::string_view sjis) {
  size_t count = 0;
  // Steps two bytes at a lead byte; a lead byte in the last position still counts as one
  // character.
  for (size_t i = 0; i < sjis.size(); i += isLeadByte(static_cast<unsigned char>(sjis[i])) ? 2 : 1)
    ++count;
  return count;
}

size_t characterOffset(std::string_view sjis, size_t index) {
  size_t offset = 0;
  for (size_t k = 0; k < index; ++k) {
    // For "A" plus one two-byte character (3 bytes), index 2 gives 3 and index 3 gives npos; the
    // min keeps a trailing lone lead byte from pointing past the end.
    if (offset >= sjis.size()) return std::string_view::npos;
    offset += isLeadByte(static_cast<unsigned char>(sjis[offset])) ? 2 : 1;
  }
  return std::min(offset, sjis.size());
}

std::string widenCharacters(std::string_view sjis) {
  std::string out;
  // Each byte becomes at most one two-byte code, so twice the input size is enough.
  out.reserve(sjis.size() * 2);
  forEachCharacter(
      sjis,
      [&](unsigned char byte) {
        // Control bytes, 0x7F and other single bytes outside both ranges, such as 0x80 or 0xA0,
        // are copied unchanged.
        if (byte >= firstHalfWidthKatakana && byte <= semiVoicedMark) {
          appendCode(out, fullWidthKatakana[byte - firstHalfWidthKatakana]);
        } else if (byte >= firstPrintableAscii && byte < 0x7F) {
          appendCode(out, fullWidthAscii[byte - firstPrintableAscii]);
        } else {
          out.push_back(static_cast<char>(byte));
        }
      },
      [&](uint16_t code) { appendCode(out, code); });
  return out;
}

std::string narrowCharacters(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size());
  forEachCharacter(
      sjis, [&](unsigned char byte) { out.push_back(static_cast<char>(byte)); },
      [&](uint16_t code) {
        // The tables are searched in order: full-width ASCII, then katakana, then voiced forms. In
        // each table the first matching entry decides, and index k gives back the byte that
        // widenCharacters mapped to it.
        for (size_t k = 0; k < fullWidthAscii.size(); ++k) {
          if (fullWidthAscii[k] == code) {
            out.push_back(static_cast<char>(firstPrintableAscii + k));
            return;
          }
        }
        for (size_t k = 0; k < fullWidthKatakana.size(); ++k) {
          if (fullWidthKatakana[k] == code) {
            out.push_back(static_cast<char>(firstHalfWidthKatakana + k));
            return;
          }
        }
        // A voiced form has no single half-width byte, so it narrows to two output bytes.
        for (const VoicedKatakana& voiced : voicedKatakana) {
          if (voiced.code == code) {
            out.push_back(static_cast<char>(voiced.base));
            out.push_back(static_cast<char>(voiced.mark));
            return;
          }
        }
        // Codes in none of the tables are copied as both bytes.
        appendCode(out, code);
      });
  return out;
}

// upperAscii leaves double-byte codes alone; the wide forms also map the codes in wideCaseRuns.
std::string upperAscii(std::string_view sjis) { return mapCase(sjis, Case::upper, false); }
std::string upperWide(std::string_view sjis) { return mapCase(sjis, Case::upper, true); }
std::string lowerWide(std::string_view sjis) { return mapCase(sjis, Case::lower, true); }

}  // namespace quillo

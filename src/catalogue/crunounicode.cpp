/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and sorts code points into kana
 * and kanji by fixed ranges. Both directions replace what they cannot convert with U+FFFD instead
 * of failing. The functions share no state.
 */
#include "catalogue/crunounicode.h"

#include "io/crunocodec.h"

namespace RUNOUnicode {

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    std::size_t length = RUNOCodec::DecodeUtf8(utf8, cp);
    if (length == 0) {
      // Stepping over one byte keeps the loop moving and lets decoding resume at the next byte.
      cp = 0xFFFD;
      length = 1;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, giving the pair D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    utf8.remove_prefix(length);
  }
  return out;
}

std::string ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Three bytes per unit is the most needed: a surrogate pair takes four bytes for two units.
  out.reserve(utf16.size() * 3);
  ForEachUtf16(utf16, [&](std::uint32_t cp) { AppendUtf8(cp, out); });
  return out;
}

void AppendUtf8(std::uint32_t cp, std::string& out) {
  // A lone surrogate (ICU's transliteration can leave one behind) or a value past Unicode
  // has no UTF-8 form: it is written as the replacement character.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+3042 becomes E3 81 82.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsKana(std::uint32_t cp) {
  // The gap at U+3097 to U+309C leaves out the separate voicing marks.
  return (cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x309D && cp <= 0x309F) || (cp >= 0x30A1 && cp <= 0x30FA) ||
         (cp >= 0x30FC && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF);
}

bool IsKanji(std::uint32_t cp) {
  // Unassigned code points inside these ranges count too.
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x20000 && cp <= 0x3134F) || cp == 0x3005 || cp == 0x3006 || cp == 0x3007 || cp == 0x303B;
}

}  // namespace RUNOUnicode

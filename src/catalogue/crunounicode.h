#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small Unicode helpers of the readings: UTF-8 and UTF-16 (ICU's form) each way, and the
// classes of Japanese characters.
namespace RUNOUnicode {

// UTF-8 to UTF-16; a byte that starts no character becomes U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string ToUtf8(std::u16string_view utf16);
// Appends one character; a surrogate or a value past U+10FFFF is appended as U+FFFD.
void AppendUtf8(std::uint32_t codePoint, std::string& out);

// Hiragana, katakana (with ー, the iteration marks and the small katakana of Ainu, not the
// middle dot ・).
bool IsKana(std::uint32_t codePoint);
// CJK ideographs and the marks written among them: 々 〆 〇 〻.
bool IsKanji(std::uint32_t codePoint);

// Calls `each(codePoint)` for every character of UTF-16 text; a lone surrogate is passed on
// as it is.
template <typename Each>
void ForEachUtf16(std::u16string_view text, Each each) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    each(cp);
  }
}

}  // namespace RUNOUnicode

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Conversions between the catalogue's code page 932 bytes and Unicode. The records keep
// CP932 unconverted; the XML files, the command line, the CDDB protocol and the windows
// convert at their boundary through these functions.
namespace RUNOCodec {

// CP932 to UTF-8. A byte sequence that is not valid CP932 becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 to CP932, the form a text is stored in: a character with no CP932 form is written
// as Windows' best fit for code page 932 writes it (ö as o, Ä as A), and where that table
// has no entry either, as is a byte that is not valid UTF-8, as the substitute character
// '?'. `lossy`, when given, tells whether a substitute was written.
std::string Utf8ToCp932(std::string_view utf8, bool* lossy = nullptr);
// The same into `out`, whose storage is reused; `lossy`, when given, is set when a
// substitute was written and left as it is otherwise; `inexact`, when given, is set when the
// bytes read back as other text than `utf8` (a best fit, a one-way entry such as U+301C
// written as 8160, or a substitute) and left as it is otherwise.
void Utf8ToCp932Into(std::string_view utf8, std::string& out, bool* lossy = nullptr, bool* inexact = nullptr);

// Converts whole CP932 characters from `in` to UTF-8 into `out` while they fit, and stops
// before a character that would not fit, before a byte at the end of `in` that is no
// character by itself (a following block may complete it), or at bytes that are no
// character, which sets `invalid`. Returns how many bytes of `in` were used and sets
// `written`. This is the XML reader's decoder.
std::size_t Cp932ToUtf8Some(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize,
                            std::size_t& written, bool& invalid);

// UTF-16 little-endian bytes to CP932, with the same substitution.
std::string Utf16LeToCp932(std::string_view utf16le);

// Latin-1 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

bool IsValidUtf8(std::string_view text);

// One character at the start of `text`: sets its code point and returns its length in
// bytes, or 0 when the bytes there are no (complete) character.
std::size_t DecodeUtf8(std::string_view text, std::uint32_t& codePoint);
std::size_t DecodeCp932(std::string_view text, std::uint32_t& codePoint);
// The CP932 code of a code point: a byte below 0x100, or lead * 256 + trail; 0 when the
// character has no CP932 form (U+0000 is the byte 0).
std::uint16_t EncodeCp932(std::uint32_t codePoint);
// The same, but 0 also for a character whose code reads back as another one (U+301C, whose
// code 8160 reads as U+FF5E), for writers that can say such a character another way.
std::uint16_t EncodeCp932Exactly(std::uint32_t codePoint);
// The code a text is stored with: EncodeCp932's, or where that has none, Windows' best fit;
// 0 when neither has one (the text then gets '?').
std::uint16_t StoreCp932(std::uint32_t codePoint);

}  // namespace RUNOCodec

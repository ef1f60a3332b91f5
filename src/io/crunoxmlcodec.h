#pragma once

#include <string>
#include <string_view>

// libxml2 set up for the program's XML files: "Shift_JIS" is read and written as code page
// 932 (through the codec's tables), and no document can make libxml2 open another file or
// a network resource.
namespace RUNOXml {

// The encoding that exported files declare and that is written as code page 932.
inline constexpr const char* kEncoding = "Shift_JIS";

// Makes "Shift_JIS" mean code page 932 and closes libxml2's way to other files. Every XML
// reader and writer calls it first; safe to call from any thread, any number of times.
void Initialise();

// Appends a catalogue text (CP932) as the content of an element of a Shift_JIS file, in
// the bytes that converting it to UTF-8, escaping it as libxml2's text writer escapes
// content (& < > " and CR) and encoding it back through libxml2's CP932 encoder gives, but
// without either conversion: a character is copied as it is stored when that trip gives it
// back unchanged, else its table entry is written (the code the encoder prefers for a
// character with two codes, a character reference for one without a CP932 form). Control
// characters other than tab and line feed, which XML cannot hold even as references, and
// bytes that are no CP932 character are written as U+FFFD's reference.
void AppendXmlText(std::string& out, std::string_view cp932);

}  // namespace RUNOXml

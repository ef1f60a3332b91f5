#pragma once

// libxml2 set up for the program's XML files: "Shift_JIS" is read and written as code page
// 932 (through the codec's tables), and no document can make libxml2 open another file or
// a network resource.
namespace RUNOXml {

// The encoding that exported files declare and that is written as code page 932.
inline constexpr const char* kEncoding = "Shift_JIS";

// Makes "Shift_JIS" mean code page 932 and closes libxml2's way to other files. Every XML
// reader and writer calls it first; safe to call from any thread, any number of times.
void Initialise();

}  // namespace RUNOXml

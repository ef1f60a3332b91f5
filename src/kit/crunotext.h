#pragma once

#include <QString>
#include <string>
#include <string_view>

// Conversions at the window boundary: catalogue texts are code page 932 bytes, file paths are
// the file system's bytes, messages and captions are UTF-8.
namespace RUNOText {

QString FromCatalogue(std::string_view cp932);
std::string ToCatalogue(const QString& text);
QString FromUtf8(const std::string& utf8);
// What a tooltip adds for a text the file stores in another form (its best fit): the form
// an older program shows, `stored` being that form as UTF-8.
QString StoredNote(const std::string& stored);
std::string PathToNative(const QString& path);
QString PathFromNative(const std::string& path);
// A count as every window shows it: digits in groups of three ("100,000").
QString Count(unsigned long long n);

}  // namespace RUNOText

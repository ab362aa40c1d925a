#pragma once
// Text helpers. All text in memory is UTF-8; files in Windows-1251 are converted at the file
// boundary only (Cp1251.h).

#include <string>
#include <string_view>

namespace vantrel::platform {

// Removes leading and trailing blanks and control characters (bytes up to the space).
std::string Trim(std::string_view Text);
// Upper case for Latin, Latin-1 and Cyrillic letters, as users of this program write names.
std::string UpperCase(std::string_view Utf8);
// Decodes the code point at Pos and advances Pos; false (Pos moved by one byte, Cp = that byte)
// for malformed UTF-8.
bool NextCodePoint(std::string_view Utf8, size_t& Pos, char32_t& Cp);
void AppendUtf8(std::string& Out, char32_t Cp);
// Number of characters (code points) in UTF-8 text.
size_t CharCount(std::string_view Utf8);
// The first Count characters of UTF-8 text.
std::string LeftChars(std::string_view Utf8, size_t Count);

} // namespace vantrel::platform

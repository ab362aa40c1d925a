#pragma once
// Windows-1251, the code page of every text file and every name in the program's binary files.
// Text is converted here, at the file boundary, and nowhere else.

#include <string>
#include <string_view>

namespace vantrel::platform {

std::string Cp1251ToUtf8(std::string_view Bytes);
// Characters that Windows-1251 cannot hold become '?'.
std::string Utf8ToCp1251(std::string_view Utf8);
// Whether every character of Utf8 has a place in Windows-1251.
bool FitsCp1251(std::string_view Utf8);

} // namespace vantrel::platform

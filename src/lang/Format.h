#pragma once
// Filling the placeholders of a message (%d, %s, %2.2f ...) without trusting the message: texts
// come from language files, so a placeholder with no value, or of the wrong kind, is filled
// safely instead of reading arguments that are not there.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::lang {

using TFormatArg = std::variant<long long, double, std::string>;

std::string FormatMessage(std::string_view Format, const std::vector<TFormatArg>& Args);

} // namespace vantrel::lang

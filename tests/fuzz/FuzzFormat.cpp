// The message formatter: any message from a language file, with values of every kind including
// absurd numbers, is filled without reading past the values or undefined behaviour.

#include "lang/Format.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Message(reinterpret_cast<const char*>(Data), Size);
    using vantrel::lang::FormatMessage;
    FormatMessage(Message, {});
    FormatMessage(Message, {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<long long>::min(), std::string("text")});
    return 0;
}

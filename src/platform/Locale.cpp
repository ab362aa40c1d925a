#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

namespace vantrel::platform {

namespace {
std::string FromEnvironment() {
    std::string Separator = ".";
    if (locale_t Loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* Radix = nl_langinfo_l(RADIXCHAR, Loc);
        if (Radix && *Radix)
            Separator = Radix;
        freelocale(Loc);
    }
    return Separator;
}

std::string& Current() {
    static std::string Separator = FromEnvironment();
    return Separator;
}
} // namespace

const std::string& DecimalSeparator() {
    return Current();
}

void SetDecimalSeparator(std::string Separator) {
    Current() = std::move(Separator);
}

} // namespace vantrel::platform

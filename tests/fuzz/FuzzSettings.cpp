// The settings file: any text loads; saving and loading again gives the same sections, keys and
// values; the program's settings read from it obey their rules and survive a save and a reload.

#include "config/Settings.h"
#include "platform/Ini.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using vantrel::platform::TIniFile;
    namespace config = vantrel::config;
    TIniFile First;
    First.LoadFromText(std::string_view(reinterpret_cast<const char*>(Data), Size));
    TIniFile Second;
    Second.LoadFromText(First.ToText());
    if (Second.ToText() != First.ToText())
        std::abort();
    for (const auto& Section : First.SectionNames())
        for (const auto& Key : First.KeyNames(Section)) {
            First.ReadInteger(Section, Key, 0);
            First.ReadFloat(Section, Key, 0);
        }

    const config::TSettings Read = config::ReadSettings(First, "/nowhere");
    if (!(Read.IntervalT >= 1 && Read.IntervalT <= config::MaxIntervalT))
        std::abort();
    TIniFile Saved, Again;
    config::WriteSettings(Saved, Read);
    config::WriteSettings(Again, config::ReadSettings(Saved, "/nowhere"));
    if (Saved.ToText() != Again.ToText())
        std::abort();
    return 0;
}

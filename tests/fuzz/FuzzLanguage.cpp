// Language files and their value syntax: any text parses; every value decodes, and every path
// and list syntax helper takes any text without undefined behaviour.

#include "lang/LangFile.h"
#include "lang/LanguageSelection.h"
#include "platform/Cp1251.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vantrel::lang;
    const std::string Text = vantrel::platform::Cp1251ToUtf8(
        std::string_view(reinterpret_cast<const char*>(Data), Size));
    TLanguageFile File;
    File.LoadFromText(Text);
    for (const auto& Section : File.SectionNames())
        for (const auto& [Key, Raw] : File.SectionValues(Section)) {
            DecodeValue(Raw);
            ParseLineList(Raw);
            PropertyInteger(Raw);
            PropertyNumber(Raw);
            SplitPath(Key);
            CollectionIndex(Key);
            Translate(&File, Section, Key, Raw);
        }
    DecodeValue(Text);
    PropertyInteger(Text);
    return 0;
}

#include "devices/ListFile.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/Text.h"

#include <algorithm>
#include <unordered_set>

namespace vantrel::devices {

namespace {
void Put16(std::string& Out, size_t At, int16_t Value) {
    const auto U = static_cast<uint16_t>(Value);
    Out[At] = static_cast<char>(U & 0xFF);
    Out[At + 1] = static_cast<char>(U >> 8);
}

void Put32(std::string& Out, size_t At, int32_t Value) {
    const auto U = static_cast<uint32_t>(Value);
    for (size_t i = 0; i < 4; ++i)
        Out[At + i] = static_cast<char>((U >> (8 * i)) & 0xFF);
}

uint8_t Byte(const char* P, size_t At) {
    return static_cast<uint8_t>(P[At]);
}

int16_t Get16(const char* P, size_t At) {
    return static_cast<int16_t>(Byte(P, At) | (Byte(P, At + 1) << 8));
}

int32_t Get32(const char* P, size_t At) {
    uint32_t U = 0;
    for (size_t i = 0; i < 4; ++i)
        U |= static_cast<uint32_t>(Byte(P, At + i)) << (8 * i);
    return static_cast<int32_t>(U);
}
} // namespace

std::string EncodeListRecord(const TSensorInfo& Item, uint8_t Flag) {
    std::string Out(ListRecordSize, '\0');
    for (size_t i = 0; i < 8; ++i)
        Put16(Out, 2 * i, Item.ROM[i]);
    for (size_t i = 0; i < SettingsCount; ++i)
        Put32(Out, 16 + 4 * i, Item.Settings[i]);
    // Cut to 30 characters before converting: every character is one byte in Windows-1251.
    std::string Name = platform::Utf8ToCp1251(platform::LeftChars(Item.Name, ListNameMax));
    Name.resize(std::min(Name.size(), ListNameMax));
    Out[60] = static_cast<char>(Name.size());
    std::copy(Name.begin(), Name.end(), Out.begin() + 61);
    Out[91] = static_cast<char>(Flag);
    return Out;
}

TListRecord DecodeListRecord(const char* P) {
    TListRecord R;
    for (size_t i = 0; i < 8; ++i)
        R.ROM[i] = Get16(P, 2 * i);
    for (size_t i = 0; i < SettingsCount; ++i)
        R.Settings[i] = Get32(P, 16 + 4 * i);
    const size_t Length = std::min<size_t>(Byte(P, 60), ListNameMax);
    R.Name = platform::Cp1251ToUtf8(std::string_view(P + 61, Length));
    R.Flag = Byte(P, 91);
    return R;
}

int WriteListFile(const std::string& FileName,
                  const std::vector<std::unique_ptr<TSensorInfo>>& Items,
                  uint8_t (*Flag)(const TSensorInfo&), std::string* Error) {
    std::string Content;
    Content.reserve(Items.size() * ListRecordSize);
    for (const auto& Item : Items)
        Content += EncodeListRecord(*Item, Flag ? Flag(*Item) : 0);
    return platform::WriteFileAtomically(FileName, Content, Error) ? 0 : -1;
}

bool ReadListFile(const std::string& FileName, std::vector<TListRecord>& Records) {
    std::string Content;
    if (!platform::ReadWholeFile(FileName, Content, platform::MaxListFileSize))
        return false;
    Records.clear();
    for (size_t At = 0; At + ListRecordSize <= Content.size(); At += ListRecordSize)
        Records.push_back(DecodeListRecord(Content.data() + At));
    return true;
}

void DropRepeatedRoms(std::vector<TListRecord>& Records) {
    std::unordered_set<std::string> Seen;
    std::erase_if(Records,
                  [&](const TListRecord& R) { return !Seen.insert(SerialIdOf(R.ROM)).second; });
}

} // namespace vantrel::devices

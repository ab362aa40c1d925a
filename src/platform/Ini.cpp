#include "platform/Ini.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/Text.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace vantrel::platform {

namespace {
bool SameName(std::string_view A, std::string_view B) {
    return A == B || UpperCase(A) == UpperCase(B);
}
} // namespace

bool TIniFile::Load() {
    Sections.clear();
    std::string Bytes;
    if (!ReadWholeFile(FileName, Bytes, MaxSettingsFileSize))
        return false;
    LoadFromText(Cp1251ToUtf8(Bytes));
    return true;
}

void TIniFile::LoadFromText(std::string_view Text) {
    Sections.clear();
    // Names seen so far, upper-cased, so that a large file loads in linear time.
    std::unordered_map<std::string, size_t> SectionIndex;
    std::vector<std::unordered_set<std::string>> KeysSeen;
    TSectionData* Current = nullptr;
    std::unordered_set<std::string>* CurrentKeys = nullptr;
    size_t Pos = 0;
    while (Pos <= Text.size()) {
        size_t End = Text.find_first_of("\r\n", Pos);
        if (End == std::string_view::npos)
            End = Text.size();
        const std::string Line = Trim(Text.substr(Pos, End - Pos));
        Pos = End + 1;
        if (End < Text.size() && Text[End] == '\r' && Pos < Text.size() && Text[Pos] == '\n')
            ++Pos;
        if (Line.empty() || Line[0] == ';')
            continue;
        if (Line[0] == '[') {
            const size_t Close = Line.find(']');
            const std::string Name = Trim(std::string_view(Line).substr(
                1, Close == std::string::npos ? std::string::npos : Close - 1));
            const auto [It, Added] = SectionIndex.try_emplace(UpperCase(Name), Sections.size());
            if (Added) {
                Sections.push_back({Name, {}});
                KeysSeen.emplace_back();
            }
            Current = &Sections[It->second];
            CurrentKeys = &KeysSeen[It->second];
            continue;
        }
        if (!Current)
            continue;
        const size_t Eq = Line.find('=');
        if (Eq == std::string::npos)
            continue;
        const std::string Key = Trim(std::string_view(Line).substr(0, Eq));
        if (Key.empty())
            continue;
        if (CurrentKeys->insert(UpperCase(Key)).second)
            Current->Entries.push_back({Key, Trim(std::string_view(Line).substr(Eq + 1))});
    }
}

std::string TIniFile::ToText() const {
    std::string Out;
    for (const TSectionData& S : Sections) {
        if (!Out.empty())
            Out += "\r\n";
        Out += "[" + S.Name + "]\r\n";
        for (const TEntry& E : S.Entries)
            Out += E.Key + "=" + E.Value + "\r\n";
    }
    return Out;
}

bool TIniFile::Save(std::string* Error) const {
    return WriteFileAtomically(FileName, Utf8ToCp1251(ToText()), Error);
}

const TIniFile::TSectionData* TIniFile::Find(std::string_view Name) const {
    for (const TSectionData& S : Sections)
        if (SameName(S.Name, Name))
            return &S;
    return nullptr;
}

TIniFile::TSectionData& TIniFile::FindOrAdd(std::string_view Name) {
    for (TSectionData& S : Sections)
        if (SameName(S.Name, Name))
            return S;
    Sections.push_back({std::string(Name), {}});
    return Sections.back();
}

const TIniFile::TEntry* TIniFile::FindEntry(std::string_view SectionName,
                                            std::string_view Key) const {
    const TSectionData* S = Find(SectionName);
    if (!S)
        return nullptr;
    const std::string Wanted = Trim(Key);
    for (const TEntry& E : S->Entries)
        if (SameName(E.Key, Wanted))
            return &E;
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view Section) const {
    return Find(Section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Key) const {
    return FindEntry(Section, Key) != nullptr;
}

std::vector<std::string> TIniFile::SectionNames() const {
    std::vector<std::string> Names;
    for (const TSectionData& S : Sections)
        Names.push_back(S.Name);
    return Names;
}

std::vector<std::string> TIniFile::KeyNames(std::string_view SectionName) const {
    std::vector<std::string> Names;
    if (const TSectionData* S = Find(SectionName))
        for (const TEntry& E : S->Entries)
            Names.push_back(E.Key);
    return Names;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
    const TEntry* E = FindEntry(Section, Key);
    return E ? E->Value : std::string(Default);
}

long long TIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                                long long Default) const {
    const TEntry* E = FindEntry(Section, Key);
    if (!E || E->Value.empty())
        return Default;
    std::string_view V = E->Value;
    bool Negative = false;
    if (V[0] == '-' || V[0] == '+') {
        Negative = V[0] == '-';
        V.remove_prefix(1);
    }
    int Base = 10;
    if (!V.empty() && V[0] == '$') {
        Base = 16;
        V.remove_prefix(1);
    } else if (V.size() > 2 && V[0] == '0' && (V[1] == 'x' || V[1] == 'X')) {
        Base = 16;
        V.remove_prefix(2);
    }
    // Digits only after the sign: "--5" is no number.
    unsigned long long Magnitude = 0;
    const auto [End, Ec] = std::from_chars(V.data(), V.data() + V.size(), Magnitude, Base);
    if (Ec != std::errc() || End != V.data() + V.size() || V.empty())
        return Default;
    constexpr auto Largest = static_cast<unsigned long long>(LLONG_MAX);
    if (Magnitude > Largest + (Negative ? 1 : 0))
        return Default;
    return static_cast<long long>(Negative ? 0 - Magnitude : Magnitude);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view Section, std::string_view Key, double Default) const {
    const TEntry* E = FindEntry(Section, Key);
    if (!E || E->Value.empty())
        return Default;
    std::string V = E->Value;
    for (char& C : V)
        if (C == ',')
            C = '.'; // files written where the decimal separator is a comma
    char* End = nullptr;
    const double Value = std::strtod(V.c_str(), &End);
    return End && *End == '\0' ? Value : Default;
}

void TIniFile::WriteString(std::string_view SectionName, std::string_view Key,
                           std::string_view Value) {
    TSectionData& S = FindOrAdd(Trim(SectionName));
    const std::string Name = Trim(Key);
    for (TEntry& E : S.Entries)
        if (SameName(E.Key, Name)) {
            E.Value = Trim(Value);
            return;
        }
    S.Entries.push_back({Name, Trim(Value)});
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Key, long long Value) {
    WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
    WriteString(Section, Key, Value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view Section, std::string_view Key, double Value) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.15g", Value);
    WriteString(Section, Key, Buffer);
}

void TIniFile::EraseSection(std::string_view Name) {
    for (auto It = Sections.begin(); It != Sections.end(); ++It)
        if (SameName(It->Name, Name)) {
            Sections.erase(It);
            return;
        }
}

void TIniFile::DeleteKey(std::string_view SectionName, std::string_view Key) {
    for (TSectionData& S : Sections)
        if (SameName(S.Name, SectionName))
            for (auto It = S.Entries.begin(); It != S.Entries.end(); ++It)
                if (SameName(It->Key, Key)) {
                    S.Entries.erase(It);
                    return;
                }
}

} // namespace vantrel::platform

#include "lang/LangFile.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/Text.h"

#include <string>

namespace vantrel::lang {

namespace {

void AppendCp1251Char(std::string& Out, unsigned Code) {
    const char Byte = static_cast<char>(Code & 0xFF);
    Out += platform::Cp1251ToUtf8(std::string_view(&Byte, 1));
}

} // namespace

std::string DecodeValue(std::string_view V) {
    if (platform::CharCount(V) < 2)
        return {};
    std::string Out;
    bool Quoted = false;
    size_t i = 0;
    const size_t N = V.size();
    while (i < N) {
        const char C = V[i];
        if (Quoted) {
            if (C != '\'') {
                Out += C;
                ++i;
            } else if (i + 1 < N && V[i + 1] == '\'') {
                Out += '\'';
                i += 2;
            } else if (i + 1 == N || V[i + 1] == '#') {
                Quoted = false;
                ++i;
            } else {
                return {}; // text after a closing quote
            }
            continue;
        }
        if (C == '\'') {
            if (i + 1 < N && V[i + 1] == '\'') {
                i += 2;
            } else {
                Quoted = true;
                ++i;
            }
        } else if (C == '#') {
            ++i;
            unsigned Code = 0;
            bool Digits = false;
            while (i < N && V[i] >= '0' && V[i] <= '9') {
                // Only the low 8 bits matter, so the number may be as long as it likes.
                Code = (Code * 10 + static_cast<unsigned>(V[i] - '0')) & 0xFF;
                Digits = true;
                ++i;
            }
            AppendCp1251Char(Out, Digits ? Code : 255);
        } else {
            Out += C;
            ++i;
        }
    }
    return Quoted ? std::string() : Out;
}

bool TLanguageFile::LoadFromFile(const std::string& Path) {
    std::string Bytes;
    if (!platform::ReadWholeFile(Path, Bytes, platform::MaxLanguageFileSize))
        return false;
    LoadFromText(platform::Cp1251ToUtf8(Bytes));
    return true;
}

void TLanguageFile::LoadFromText(std::string_view Text) {
    Sections.clear();
    SectionOrder.clear();
    KeyOrder.clear();
    std::map<std::string, std::string>* Current = nullptr;
    std::vector<std::string>* CurrentOrder = nullptr;
    size_t Pos = 0;
    while (Pos <= Text.size()) {
        size_t End = Text.find_first_of("\r\n", Pos);
        if (End == std::string_view::npos)
            End = Text.size();
        const std::string Line = platform::Trim(Text.substr(Pos, End - Pos));
        Pos = End + 1;
        if (Line.empty() || Line[0] == ';')
            continue;
        if (Line.front() == '[' && Line.back() == ']' && Line.size() >= 2) {
            const std::string Name =
                platform::Trim(std::string_view(Line).substr(1, Line.size() - 2));
            const std::string Upper = platform::UpperCase(Name);
            auto [It, Added] = Sections.try_emplace(Upper);
            if (Added)
                SectionOrder.push_back(Name);
            Current = &It->second;
            CurrentOrder = &KeyOrder[Upper];
            continue;
        }
        const size_t Eq = Line.find('=');
        if (!Current || Eq == std::string::npos)
            continue;
        const std::string Written = platform::Trim(Line.substr(0, Eq));
        if (Current
                ->try_emplace(platform::UpperCase(Written),
                              platform::Trim(std::string_view(Line).substr(Eq + 1)))
                .second)
            CurrentOrder->push_back(Written);
    }
}

std::optional<std::string> TLanguageFile::RawValue(std::string_view Section,
                                                   std::string_view Key) const {
    const auto S = Sections.find(platform::UpperCase(platform::Trim(Section)));
    if (S == Sections.end())
        return std::nullopt;
    const auto K = S->second.find(platform::UpperCase(platform::Trim(Key)));
    if (K == S->second.end())
        return std::nullopt;
    return K->second;
}

std::vector<std::string> TLanguageFile::SectionNames() const {
    return SectionOrder;
}

std::vector<std::pair<std::string, std::string>>
TLanguageFile::SectionValues(std::string_view Section) const {
    std::vector<std::pair<std::string, std::string>> Out;
    const std::string Upper = platform::UpperCase(platform::Trim(Section));
    const auto Order = KeyOrder.find(Upper);
    if (Order == KeyOrder.end())
        return Out;
    const auto& Values = Sections.at(Upper);
    for (const std::string& Key : Order->second)
        Out.emplace_back(Key, Values.at(platform::UpperCase(Key)));
    return Out;
}

std::string Translate(const TLanguageFile* File, std::string_view Section, std::string_view Key,
                      std::string_view Default) {
    if (!File)
        return std::string(Default);
    const auto Raw = File->RawValue(Section, Key);
    return DecodeValue(Raw ? std::string_view(*Raw) : Default);
}

bool TTranslator::LoadLanguage(const std::string& Path) {
    TLanguageFile Next;
    if (!Next.LoadFromFile(Path))
        return false;
    std::lock_guard Guard(Lock);
    File = std::move(Next);
    return true;
}

void TTranslator::LoadLanguageText(std::string_view Utf8) {
    TLanguageFile Next;
    Next.LoadFromText(Utf8);
    std::lock_guard Guard(Lock);
    File = std::move(Next);
}

void TTranslator::Unload() {
    std::lock_guard Guard(Lock);
    File.reset();
}

bool TTranslator::Loaded() const {
    std::lock_guard Guard(Lock);
    return File.has_value();
}

bool TTranslator::HasSections() const {
    std::lock_guard Guard(Lock);
    return File && !File->SectionNames().empty();
}

std::string TTranslator::Translate(std::string_view Section, std::string_view Key,
                                   std::string_view Default) const {
    std::lock_guard Guard(Lock);
    return lang::Translate(File ? &*File : nullptr, Section, Key, Default);
}

std::vector<std::pair<std::string, std::string>>
TTranslator::SectionValues(std::string_view Section) const {
    std::lock_guard Guard(Lock);
    return File ? File->SectionValues(Section) : std::vector<std::pair<std::string, std::string>>{};
}

} // namespace vantrel::lang

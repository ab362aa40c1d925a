#include "lang/LanguageSelection.h"

#include "platform/Locale.h"
#include "platform/Text.h"

#include <climits>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace vantrel::lang {

namespace {

bool SameText(std::string_view A, std::string_view B) {
    return platform::UpperCase(A) == platform::UpperCase(B);
}

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

} // namespace

std::pair<std::string, std::string> SplitPath(std::string_view Path) {
    const size_t Dot = Path.find('.');
    if (Dot == std::string_view::npos)
        return {std::string(Path), {}};
    return {std::string(Path.substr(0, Dot)), std::string(Path.substr(Dot + 1))};
}

std::optional<int> CollectionIndex(std::string_view Part) {
    const size_t Open = Part.find('(');
    const size_t Close = Part.find(')', Open == std::string_view::npos ? 0 : Open);
    if (Open == std::string_view::npos || Close == std::string_view::npos)
        return std::nullopt;
    const std::string Digits = platform::Trim(Part.substr(Open + 1, Close - Open - 1));
    int Index = 0;
    const auto [End, Err] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Index);
    if (Digits.empty() || Err != std::errc() || End != Digits.data() + Digits.size())
        return std::nullopt;
    return Index;
}

long long PropertyInteger(std::string_view Value) {
    std::string Text = platform::Trim(Value);
    int Base = 10;
    if (!Text.empty() && Text[0] == '$') {
        Text.erase(0, 1);
        Base = 16;
    } else if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        Text.erase(0, 2);
        Base = 16;
    }
    const char* First = Text.data();
    bool Negative = false;
    if (Base == 10 && !Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        Negative = Text[0] == '-';
        ++First;
    }
    unsigned long long N = 0;
    const auto [End, Err] = std::from_chars(First, Text.data() + Text.size(), N, Base);
    if (First == Text.data() + Text.size() || Err != std::errc() ||
        End != Text.data() + Text.size())
        return 0;
    // A decimal number out of range is no number; hexadecimal ones are bit patterns.
    constexpr auto Largest = static_cast<unsigned long long>(LLONG_MAX);
    if (Base == 10 && N > Largest + (Negative ? 1 : 0))
        return 0;
    return static_cast<long long>(Negative ? 0 - N : N);
}

double PropertyNumber(std::string_view Value) {
    std::string Text = platform::Trim(Value);
    const std::string& Sep = platform::DecimalSeparator();
    if (Sep != ".") {
        if (Text.find('.') != std::string::npos)
            return 0;
        if (const size_t At = Text.find(Sep); At != std::string::npos)
            Text = Text.substr(0, At) + "." + Text.substr(At + Sep.size());
    }
    double N = 0;
    const auto [End, Err] = std::from_chars(Text.data(), Text.data() + Text.size(), N);
    if (Text.empty() || Err != std::errc() || End != Text.data() + Text.size())
        return 0;
    return N;
}

std::vector<std::string> ParseLineList(std::string_view Value) {
    std::vector<std::string> Lines;
    size_t I = 0;
    const size_t N = Value.size();
    while (true) {
        while (I < N && IsBlank(Value[I]))
            ++I;
        if (I >= N)
            break;
        std::string Item;
        if (Value[I] == '\'') {
            ++I;
            while (I < N) {
                if (Value[I] == '\'') {
                    if (I + 1 < N && Value[I + 1] == '\'') {
                        Item += '\'';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                Item += Value[I++];
            }
        } else {
            while (I < N && Value[I] != ',' && !IsBlank(Value[I]))
                Item += Value[I++];
        }
        Lines.push_back(std::move(Item));
        while (I < N && IsBlank(Value[I]))
            ++I;
        if (I < N && Value[I] == ',') {
            ++I;
            if (I >= N)
                Lines.emplace_back(); // a trailing comma adds an empty last line
        }
    }
    return Lines;
}

bool ResourceKeyMatches(std::string_view Key, unsigned Identifier) {
    const size_t Bar = Key.find('_');
    return platform::Trim(Key.substr(0, Bar)) == std::to_string(Identifier);
}

std::string LocaleLanguage(const char* LcAll, const char* LcMessages, const char* Lang) {
    for (const char* Locale : {LcAll, LcMessages, Lang})
        if (Locale && *Locale) {
            const std::string_view L(Locale);
            const bool Russian = L.substr(0, 2) == "ru" &&
                                 (L.size() == 2 || L[2] == '_' || L[2] == '.' || L[2] == '@');
            return Russian ? "Русский" : "English";
        }
    return "English";
}

// ---------------------------------------------------------------------------------------------

TLanguageCore::TLanguageCore(TTranslator& File_) : File(File_) {}

// The managers belong to their windows, which leave the core before it goes.
TLanguageCore::~TLanguageCore() = default;

std::string TLanguageCore::LangsDir() const {
    std::lock_guard Guard(LangLock);
    return Folder;
}

void TLanguageCore::SetLangsDir(const std::string& NewFolder) {
    std::string Dir = NewFolder;
    if (!Dir.empty() && Dir.back() != '/')
        Dir += '/';
    std::string Remembered;
    bool Rescanned = false;
    {
        std::lock_guard Guard(LangLock);
        if (Dir != Folder) {
            Remembered = Current;
            Folder = Dir;
            Rescan();
            Rescanned = true;
        }
    }
    if (Rescanned)
        Reselect(Remembered);
}

void TLanguageCore::Rescan() {
    // The loaded file stays loaded until another language is selected.
    Current.clear();
    List.clear();
    FileNames.clear();
    std::error_code Ec;
    std::vector<std::filesystem::path> Files;
    for (const auto& Entry :
         std::filesystem::directory_iterator(Folder.empty() ? "." : Folder, Ec)) {
        const std::filesystem::path& P = Entry.path();
        if (SameText(P.extension().string(), ".lng") && !Entry.is_directory(Ec))
            Files.push_back(P.filename());
    }
    // A directory listing has no order of its own here: the languages are listed by name.
    std::sort(Files.begin(), Files.end());
    for (const auto& F : Files) {
        List.push_back(F.stem().string());
        FileNames.push_back(F.string());
    }
}

void TLanguageCore::Reselect(const std::string& Name) {
    SetCurrentLang(Name);
    std::string First;
    {
        std::lock_guard Guard(LangLock);
        if (!Current.empty() || List.empty())
            return;
        First = List.front();
    }
    SetCurrentLang(First);
}

std::string TLanguageCore::CurrentLang() const {
    std::lock_guard Guard(LangLock);
    return Current;
}

bool TLanguageCore::SetCurrentLang(const std::string& Name) {
    {
        std::lock_guard Guard(LangLock);
        if (Name == Current)
            return false;
        const auto Found = std::find_if(List.begin(), List.end(),
                                        [&](const std::string& L) { return SameText(L, Name); });
        if (Found == List.end())
            return false;
        Current = Name;
        File.Unload();
        const std::string Path = Folder + FileNames[static_cast<size_t>(Found - List.begin())];
        std::error_code Ec;
        // A file that cannot be read or holds no section at all is no language: the built-in
        // texts stay, and the program says why.
        if (std::filesystem::is_regular_file(Path, Ec) &&
            (!File.LoadLanguage(Path) || !File.HasSections())) {
            File.Unload();
            if (LoadFailed)
                LoadFailed(Path);
        }
    }
    TranslationPass();
    return true;
}

void TLanguageCore::TranslationPass() {
    std::lock_guard Guard(ManagerLock);
    const std::vector<TLanguageManager*> Pass = Managers;
    for (TLanguageManager* M : Pass) {
        if (M->BeforeAllTranslate)
            M->BeforeAllTranslate(M);
        for (TWindowRetranslator* T : std::vector(M->Translators)) {
            if (T->BeforeTranslate)
                T->BeforeTranslate();
            if (T->TranslateOwner)
                T->TranslateOwner();
            if (T->AfterTranslate)
                T->AfterTranslate();
        }
        if (M->AfterAllTranslate)
            M->AfterAllTranslate(M);
    }
}

std::vector<std::string> TLanguageCore::Languages() const {
    std::lock_guard Guard(LangLock);
    return List;
}

bool TLanguageCore::TranslateResourceStrings() const {
    std::lock_guard Guard(LangLock);
    return ResourceSwitch;
}

void TLanguageCore::SetTranslateResourceStrings(bool On) {
    std::lock_guard Guard(LangLock);
    ResourceSwitch = On;
}

std::optional<std::string> TLanguageCore::ResourceString(unsigned Identifier) const {
    std::lock_guard Guard(LangLock);
    if (!ResourceSwitch || Identifier > 65535)
        return std::nullopt;
    for (const auto& [Key, Raw] : File.SectionValues("ResourceStrings"))
        if (ResourceKeyMatches(Key, Identifier))
            return DecodeValue(Raw);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

TWindowRetranslator::~TWindowRetranslator() {
    SetManager(nullptr);
}

void TWindowRetranslator::SetManager(TLanguageManager* NewManager) {
    if (NewManager == Owner)
        return;
    if (Owner) {
        std::lock_guard Guard(Owner->Core.ManagerLock);
        std::erase(Owner->Translators, this);
    }
    Owner = NewManager;
    if (Owner) {
        std::lock_guard Guard(Owner->Core.ManagerLock);
        Owner->Translators.push_back(this);
    }
}

TLanguageManager::TLanguageManager(TLanguageCore& Core_) : Core(Core_) {
    std::lock_guard Guard(Core.ManagerLock);
    Core.Managers.push_back(this);
}

TLanguageManager::~TLanguageManager() {
    while (!Translators.empty())
        Translators.back()->SetManager(nullptr);
    std::lock_guard Guard(Core.ManagerLock);
    std::erase(Core.Managers, this);
}

void TLanguageManager::SetLangsDir(const std::string& Folder) {
    bool Cancel = false;
    if (LangsDirChanging)
        LangsDirChanging(this, Core.LangsDir(), Folder, Cancel);
    if (!Cancel)
        Core.SetLangsDir(Folder);
}

void TLanguageManager::SetCurrentLang(const std::string& Name) {
    bool Cancel = false;
    if (CurrentLangChanging)
        CurrentLangChanging(this, Core.CurrentLang(), Name, Cancel);
    if (!Cancel)
        Core.SetCurrentLang(Name);
}

int TLanguageManager::GetLangCount() const {
    return static_cast<int>(Core.Languages().size());
}

std::string TLanguageManager::GetLangName(int Index) const {
    const auto List = Core.Languages();
    return Index >= 0 && Index < static_cast<int>(List.size()) ? List[static_cast<size_t>(Index)]
                                                               : std::string();
}

} // namespace vantrel::lang

#pragma once
// Language selection: the languages folder, the list of its language files, the current
// language and the translation pass that retranslates the windows when the language changes.
//
// One core per program holds the state; managers are the program's handles on it, each with
// its translators (one per window that retranslates itself). The loaded file itself lives in a
// TTranslator, which every message lookup goes through.

#include "lang/LangFile.h"

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::lang {

class TLanguageManager;

// Raised when a window's translation cannot go on (a value that names no enumeration member);
// it ends the translation and the operation that started it.
class TTranslationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits a property path at its first "." into head and rest (rest empty without a dot).
std::pair<std::string, std::string> SplitPath(std::string_view Path);
// The item index of a collection path part: the number in parentheses, any text before "("
// ignored ("(3)" and "Items(3)" alike); nothing when there is none.
std::optional<int> CollectionIndex(std::string_view Part);
// An integer property value: decimal, or hexadecimal after "$" or "0x"; anything else is 0.
long long PropertyInteger(std::string_view Value);
// A decimal property value in the system's number format; anything else is 0.
double PropertyNumber(std::string_view Value);
// A line-list value: a comma-separated list, items optionally in single quotes (doubled quotes
// inside stand for one); a comma at the very end adds an empty last item.
std::vector<std::string> ParseLineList(std::string_view Value);
// Whether a "ResourceStrings" key names this identifier: the part before its first "_" (the
// whole key without one), trimmed, is the identifier in decimal.
bool ResourceKeyMatches(std::string_view Key, unsigned Identifier);

// The interface language of the user's locale, for settings that choose none: the first of
// LC_ALL, LC_MESSAGES and LANG (the values given, each may be null) that is set and not empty
// decides; a locale of "ru" gives "Русский", any other (and none at all) "English".
std::string LocaleLanguage(const char* LcAll, const char* LcMessages, const char* Lang);

class TLanguageCore {
public:
    // File: where the selected language is loaded; every lookup reads it.
    explicit TLanguageCore(TTranslator& File);
    TLanguageCore(const TLanguageCore&) = delete;
    TLanguageCore& operator=(const TLanguageCore&) = delete;
    ~TLanguageCore();

    std::string LangsDir() const;
    // Sets the folder (a "/" is added when missing); a different folder is rescanned and the
    // language selected so far is selected again, or the first of the folder.
    void SetLangsDir(const std::string& Folder);
    std::string CurrentLang() const;
    // Selects a language of the list (case-insensitive); true when the language changed, in
    // which case the translation pass has run.
    bool SetCurrentLang(const std::string& Name);
    std::vector<std::string> Languages() const;
    bool TranslateResourceStrings() const;
    void SetTranslateResourceStrings(bool On);
    // A numbered built-in text: identifiers above 65535 are not looked up; otherwise the first
    // matching "ResourceStrings" key of the loaded file. Nothing while the switch is off.
    std::optional<std::string> ResourceString(unsigned Identifier) const;

    TTranslator& File;
    // Called when a selected language's file exists but cannot be read or holds no section:
    // the language is current and the built-in texts are used.
    std::function<void(const std::string& Path)> LoadFailed;

private:
    friend class TLanguageManager;
    friend class TWindowRetranslator;
    void Rescan();
    void Reselect(const std::string& Name);
    void TranslationPass();

    mutable std::recursive_mutex LangLock;
    std::recursive_mutex ManagerLock;
    std::string Folder;
    std::vector<std::string> List;
    std::vector<std::string> FileNames; // parallel to List, as the folder spells them
    std::string Current;
    bool ResourceSwitch = false;
    std::vector<TLanguageManager*> Managers;
};

// Retranslates its owner on every language change.
class TWindowRetranslator {
public:
    TWindowRetranslator() = default;
    TWindowRetranslator(const TWindowRetranslator&) = delete;
    TWindowRetranslator& operator=(const TWindowRetranslator&) = delete;
    ~TWindowRetranslator();

    TLanguageManager* Manager() const { return Owner; }
    // Moves the translator from its old manager's list to the new one's.
    void SetManager(TLanguageManager* NewManager);

    std::function<void()> BeforeTranslate, AfterTranslate;
    // Translates the owning window (set by the owner).
    std::function<void()> TranslateOwner;

private:
    friend class TLanguageManager;
    TLanguageManager* Owner = nullptr;
};

class TLanguageManager {
public:
    explicit TLanguageManager(TLanguageCore& Core);
    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;
    // Releases its translators, then leaves the core.
    ~TLanguageManager();

    std::string LangsDir() const { return Core.LangsDir(); }
    void SetLangsDir(const std::string& Folder);
    std::string CurrentLang() const { return Core.CurrentLang(); }
    void SetCurrentLang(const std::string& Name);
    bool TranslateResourceStrings() const { return Core.TranslateResourceStrings(); }
    void SetTranslateResourceStrings(bool On) { Core.SetTranslateResourceStrings(On); }
    int GetLangCount() const;
    std::string GetLangName(int Index) const;
    std::string Translate(std::string_view Section, std::string_view Key,
                          std::string_view Default) const {
        return Core.File.Translate(Section, Key, Default);
    }

    std::function<void(TLanguageManager* Sender, const std::string& OldLanguage,
                       const std::string& NewLanguage, bool& Cancel)>
        CurrentLangChanging;
    std::function<void(TLanguageManager* Sender, const std::string& OldFolder,
                       const std::string& NewFolder, bool& Cancel)>
        LangsDirChanging;
    std::function<void(TLanguageManager*Sender)> BeforeAllTranslate, AfterAllTranslate;

    TLanguageCore& Core;

private:
    friend class TLanguageCore;
    friend class TWindowRetranslator;
    std::vector<TWindowRetranslator*> Translators;
};

} // namespace vantrel::lang

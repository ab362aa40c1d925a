#pragma once
// Language files and the message lookup.
//
// A language file is an INI-style text file in Windows-1251. Its values use a small syntax of
// their own: quoted parts with doubled quotes, #nn character codes, and a few cases that decode
// to the empty text. Every text the program shows is asked for by section and key with the
// built-in Russian text as the default; without a loaded file the default is returned as it is.

#include "lang/Messages.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::lang {

// Decodes a value written in the language file syntax (UTF-8 in, UTF-8 out). A code #nn stands
// for the Windows-1251 character nn, so #13#10 is a line break and #192 is "А".
std::string DecodeValue(std::string_view Value);

// One parsed language file: sections and keys compare without regard to case, the first of two
// equal keys in a section counts, values are kept raw (decoded on lookup).
class TLanguageFile {
public:
    // Reads a Windows-1251 file; false when it cannot be read.
    bool LoadFromFile(const std::string& Path);
    // Parses text already in UTF-8.
    void LoadFromText(std::string_view Utf8);

    // The raw value, or nothing when the section or the key is missing.
    std::optional<std::string> RawValue(std::string_view Section, std::string_view Key) const;
    std::vector<std::string> SectionNames() const;
    // The keys of a section in file order (as written, first of equal keys only) with their raw
    // values; empty when the section is missing.
    std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view Section) const;

private:
    // Upper-cased section name -> (upper-cased key -> raw value).
    std::map<std::string, std::map<std::string, std::string>> Sections;
    // Upper-cased section name -> keys as written, in file order.
    std::map<std::string, std::vector<std::string>> KeyOrder;
    std::vector<std::string> SectionOrder;
};

// Looks a text up in File (none loaded: null). A missing key gives Default decoded by the value
// syntax; with no file loaded Default comes back unchanged.
std::string Translate(const TLanguageFile* File, std::string_view Section, std::string_view Key,
                      std::string_view Default);

// The program's translator: holds the loaded language behind a lock, so a change of language
// never replaces the file in the middle of a lookup.
class TTranslator {
public:
    // Loads a language file; on failure the previous language stays.
    bool LoadLanguage(const std::string& Path);
    void LoadLanguageText(std::string_view Utf8);
    // Back to the built-in texts.
    void Unload();
    bool Loaded() const;
    // Whether the loaded file has at least one section.
    bool HasSections() const;

    std::string Translate(std::string_view Section, std::string_view Key,
                          std::string_view Default) const;
    // A numbered message of the catalogue: section "Messages", key "Mes<N>".
    std::string Message(TMes Id) const;
    // The keys of a section of the loaded file in file order with their raw values.
    std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view Section) const;

private:
    mutable std::recursive_mutex Lock;
    std::optional<TLanguageFile> File;
};

} // namespace vantrel::lang

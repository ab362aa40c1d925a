#pragma once
// Settings files with the semantics users of Windows INI files know: "[Section]" headers and
// "Key=Value" lines; section and key names compare without regard to case (Cyrillic included)
// and may hold blanks; blanks around names and values are dropped; the first of repeated keys
// wins; lines starting with ';' are comments. Files are Windows-1251 on disk, UTF-8 here.
// Saving keeps the order of sections and keys and replaces the file atomically.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

class TIniFile {
public:
    TIniFile() = default;
    explicit TIniFile(std::string Path) : FileName(std::move(Path)) {}

    // Reads FileName; false when it cannot be read (the content is then empty).
    bool Load();
    // Parses text in UTF-8.
    void LoadFromText(std::string_view Utf8);
    // Writes FileName atomically, Windows-1251 with CR LF line ends.
    [[nodiscard]] bool Save(std::string* Error = nullptr) const;
    std::string ToText() const;

    const std::string& Path() const { return FileName; }
    void SetPath(std::string Path) { FileName = std::move(Path); }

    bool SectionExists(std::string_view Section) const;
    bool ValueExists(std::string_view Section, std::string_view Key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view Section) const;

    std::string ReadString(std::string_view Section, std::string_view Key,
                           std::string_view Default) const;
    // Decimal or "$"/"0x" hexadecimal; Default when missing or not a number.
    long long ReadInteger(std::string_view Section, std::string_view Key, long long Default) const;
    bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
    double ReadFloat(std::string_view Section, std::string_view Key, double Default) const;

    void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Key, long long Value);
    void WriteBool(std::string_view Section, std::string_view Key, bool Value);
    void WriteFloat(std::string_view Section, std::string_view Key, double Value);

    void EraseSection(std::string_view Section);
    void DeleteKey(std::string_view Section, std::string_view Key);

private:
    struct TEntry {
        std::string Key, Value;
    };
    struct TSectionData {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    const TSectionData* Find(std::string_view Name) const;
    TSectionData& FindOrAdd(std::string_view Name);
    const TEntry* FindEntry(std::string_view SectionName, std::string_view Key) const;

    std::string FileName;
    std::vector<TSectionData> Sections;
};

} // namespace vantrel::platform

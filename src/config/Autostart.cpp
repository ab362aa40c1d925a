/*
 * Builds, writes and removes a desktop entry that starts the program at login. SetAutostart drives
 * the rest: it refuses text that would break the line format, then either removes an entry whose
 * marker matches the data folder or composes a new one and writes it atomically. Values taken from
 * an existing entry are already escaped and are copied as they stand, while raw paths first pass
 * through ExecArgument or StringValue.
 */
#include "config/Autostart.h"

#include "platform/AtomicFile.h"
#include "platform/BuildInfo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantrel::config {

namespace {

const std::string DataDirKey = "X-Vantrel-DataDir";

bool HasControlCharacter(const std::string& Text) {
    return std::any_of(Text.begin(), Text.end(), [](char C) {
        // Where char is signed, bytes of 0x80 and up are negative, and without the cast UTF-8 text
        // would count as control characters.
        const auto U = static_cast<unsigned char>(C);
        return U < 0x20 || U == 0x7f;
    });
}

// A string value: the backslash is the only character left to escape once control
// characters are refused.
std::string StringValue(const std::string& Text) {
    std::string Value;
    for (char C : Text) {
        if (C == '\\')
            Value += '\\';
        Value += C;
    }
    return Value;
}

// The value of Key= in the [Desktop Entry] group of the file at Path, or empty.
std::string EntryValue(const std::string& Path, const std::string& Key) {
    // Returns the first match, still escaped as stored. The key must be followed directly by the
    // equals sign, so a localised key such as Icon[de] does not match Icon. A file that cannot be
    // opened gives empty.
    std::ifstream In(Path);
    bool InGroup = false;
    for (std::string Line; std::getline(In, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty() && Line.front() == '[')
            InGroup = Line == "[Desktop Entry]";
        else if (InGroup && Line.compare(0, Key.size() + 1, Key + "=") == 0)
            return Line.substr(Key.size() + 1);
    }
    return {};
}

} // namespace

std::string AutostartEntryPath() {
    std::string Base;
    // A variable that is set but empty counts as unset. With neither variable the path is empty,
    // which SetAutostart refuses.
    if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg && *Xdg)
        Base = Xdg;
    else if (const char* Home = std::getenv("HOME"); Home && *Home)
        Base = std::string(Home) + "/.config";
    else
        return {};
    return Base + "/autostart/vantrel.desktop";
}

std::string InstalledEntryPath(const std::string& ProgramDir) {
    const std::filesystem::path Entry = std::filesystem::path(ProgramDir) /
                                        platform::DataFromProgramDir / "applications" /
                                        (std::string(platform::DesktopId) + ".desktop");
    std::error_code Ec;
    return std::filesystem::is_regular_file(Entry, Ec) ? Entry.lexically_normal().string() : "";
}

std::string ExecArgument(const std::string& Argument) {
    // Inside a quoted argument the format reserves ", `, $ and \; the value as a whole then
    // escapes each backslash once more, and a literal % is written %%.
    std::string Quoted = "\"";
    // Two passes: a$b becomes "a\$b" here and "a\\$b" after the second loop, so one literal
    // backslash ends up as four.
    for (char C : Argument) {
        if (C == '"' || C == '`' || C == '$' || C == '\\')
            Quoted += '\\';
        Quoted += C;
    }
    Quoted += '"';
    std::string Value;
    for (char C : Quoted) {
        if (C == '\\' || C == '%')
            Value += C;
        Value += C;
    }
    return Value;
}

bool SetAutostart(bool On, const TAutostartTarget& Target, const std::string& EntryPath) {
    if (EntryPath.empty() || HasControlCharacter(Target.ProgramPath) ||
        HasControlCharacter(Target.DataDir))
        return false;
    const std::string Marker = StringValue(Target.DataDir);
    std::error_code Ec;
    if (!On) {
        // Both sides are compared in escaped form, since EntryValue does not unescape.
        if (!std::filesystem::exists(EntryPath, Ec) || EntryValue(EntryPath, DataDirKey) != Marker)
            return true; // nothing of this data folder to remove
        std::filesystem::remove(EntryPath, Ec);
        return !Ec;
    }
    std::string Exec, Icon;
    if (!Target.InstalledEntry.empty()) {
        Exec = EntryValue(Target.InstalledEntry, "Exec");
        Icon = EntryValue(Target.InstalledEntry, "Icon");
    }
    // Icon is dropped together with Exec, so the entry does not mix an installed icon with the
    // fallback command.
    if (Exec.empty() || HasControlCharacter(Exec) || HasControlCharacter(Icon)) {
        Exec = ExecArgument(Target.ProgramPath);
        Icon.clear();
    }
    std::filesystem::create_directories(std::filesystem::path(EntryPath).parent_path(), Ec);
    if (Ec)
        return false;
    std::string Text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vantrel\n"
                       "Comment=1-Wire temperature monitor\n"
                       "Exec=" +
                       Exec + " --data-dir " + ExecArgument(Target.DataDir) + "\n";
    if (!Icon.empty())
        Text += "Icon=" + Icon + "\n";
    Text += "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n" +
            DataDirKey + "=" + Marker + "\n";
    return platform::WriteFileAtomically(EntryPath, Text);
}

} // namespace vantrel::config

#include "config/Autostart.h"

#include "platform/AtomicFile.h"

#include <cstdlib>
#include <filesystem>

namespace vantrel::config {

std::string AutostartEntryPath() {
    std::string Base;
    if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg && *Xdg)
        Base = Xdg;
    else if (const char* Home = std::getenv("HOME"); Home && *Home)
        Base = std::string(Home) + "/.config";
    else
        return {};
    return Base + "/autostart/vantrel.desktop";
}

std::string AutostartExec(const std::string& ProgramPath) {
    // Inside a quoted argument the desktop entry format reserves ", `, $ and \; the value as a
    // whole then escapes each backslash once more.
    std::string Quoted = "\"";
    for (char C : ProgramPath) {
        if (C == '"' || C == '`' || C == '$' || C == '\\')
            Quoted += '\\';
        Quoted += C;
    }
    Quoted += '"';
    std::string Value;
    for (char C : Quoted) {
        if (C == '\\')
            Value += '\\';
        Value += C;
    }
    return Value;
}

bool SetAutostart(bool On, const std::string& ProgramPath, const std::string& EntryPath) {
    if (EntryPath.empty())
        return false;
    std::error_code Ec;
    if (!On) {
        std::filesystem::remove(EntryPath, Ec);
        return !Ec;
    }
    std::filesystem::create_directories(std::filesystem::path(EntryPath).parent_path(), Ec);
    if (Ec)
        return false;
    const std::string Text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Vantrel\n"
                             "Comment=1-Wire temperature monitor\n"
                             "Exec=" +
                             AutostartExec(ProgramPath) +
                             "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    return platform::WriteFileAtomically(EntryPath, Text);
}

} // namespace vantrel::config

#pragma once
// Starting the program with the user's desktop session: an XDG autostart entry
// (~/.config/autostart/vantrel.desktop) that starts the program on its data folder. The entry
// names the data folder that made it, so that another folder (a test's, say) never removes it.

#include <string>

namespace vantrel::config {

struct TAutostartTarget {
    std::string ProgramPath;    // the running program
    std::string DataDir;        // the data folder it runs on
    std::string InstalledEntry; // the installed desktop entry, whose Exec and Icon are taken;
                                // empty or unreadable: the program path, no icon
};

// $XDG_CONFIG_HOME/autostart/vantrel.desktop, or ~/.config/autostart/vantrel.desktop.
std::string AutostartEntryPath();
// The installed desktop entry when the program in ProgramDir runs from its install layout
// (PREFIX/bin beside PREFIX/share/applications/DesktopId.desktop); empty otherwise.
std::string InstalledEntryPath(const std::string& ProgramDir);
// On: write the entry for Target. Off: remove the entry when Target's data folder made it.
// False when the entry cannot be written or removed, or when the program path or data folder
// holds a control character (a line break would add lines to the entry); the caller carries
// on, as with a registry that cannot be opened.
bool SetAutostart(bool On, const TAutostartTarget& Target,
                  const std::string& EntryPath = AutostartEntryPath());
// One argument of an Exec value: in double quotes, with the characters the desktop entry
// format reserves escaped and % doubled.
std::string ExecArgument(const std::string& Argument);

} // namespace vantrel::config

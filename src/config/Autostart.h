#pragma once
// Starting the program with the user's desktop session: an XDG autostart entry
// (~/.config/autostart/vantrel.desktop) whose Exec line runs the program by its full path.

#include <string>

namespace vantrel::config {

// $XDG_CONFIG_HOME/autostart/vantrel.desktop, or ~/.config/autostart/vantrel.desktop.
std::string AutostartEntryPath();
// On: write the entry for ProgramPath (quoted); off: remove it. False when the folder or file
// cannot be written; the caller carries on silently, as with a registry that cannot be opened.
bool SetAutostart(bool On, const std::string& ProgramPath,
                  const std::string& EntryPath = AutostartEntryPath());
// The Exec value of an entry: the program path in double quotes, with the characters the
// desktop entry format reserves escaped.
std::string AutostartExec(const std::string& ProgramPath);

} // namespace vantrel::config

#pragma once
// The one way to the settings file "Vantrel.INI" of a data folder. Anyone may read it; while a
// monitor runs on the folder it is the only writer, and front ends hand their changes to it.

#include "config/Settings.h"
#include "platform/Ini.h"

#include <string>

namespace vantrel::config {

class TSettingsStore {
public:
    explicit TSettingsStore(std::string DataDir);

    const std::string& Path() const { return FilePath; }

    // The settings the file holds; missing or unreadable keys give the defaults. Nothing is
    // written.
    TSettings Read() const;
    // Read() for the writer when it starts: a file without column widths gets the default ones
    // written at once.
    TSettings Open() const;
    // The whole file, for the sections outside the settings table (the port map, "IO").
    platform::TIniFile File() const;
    // Writes every key of S, keeping whatever else the file holds.
    bool Write(const TSettings& S, std::string* Error = nullptr) const;

private:
    std::string Dir;
    std::string FilePath;
};

} // namespace vantrel::config

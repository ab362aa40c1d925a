#include "config/SettingsStore.h"

namespace vantrel::config {

TSettingsStore::TSettingsStore(std::string DataDir)
    : Dir(std::move(DataDir)), FilePath(Dir + "/" + SettingsFileName) {}

platform::IniFile TSettingsStore::File() const {
    platform::IniFile Ini(FilePath);
    Ini.Load(); // a missing or unreadable file means the defaults
    return Ini;
}

TSettings TSettingsStore::Read() const {
    return ReadSettings(File(), Dir);
}

TSettings TSettingsStore::Open() const {
    platform::IniFile Ini = File();
    if (!Ini.SectionExists("ObjLst")) {
        WriteColumnWidths(Ini, DefaultColumnWidths);
        Ini.Save();
    }
    return ReadSettings(Ini, Dir);
}

bool TSettingsStore::Write(const TSettings& S, std::string* Error) const {
    platform::IniFile Ini = File();
    WriteSettings(Ini, S);
    return Ini.Save(Error);
}

} // namespace vantrel::config

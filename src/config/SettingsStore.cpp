#include "config/SettingsStore.h"

namespace vantrel::config {

TSettingsStore::TSettingsStore(std::string DataDir)
    : Dir(std::move(DataDir)), FilePath(Dir + "/" + SettingsFileName) {}

platform::TIniFile TSettingsStore::File() const {
    platform::TIniFile Ini(FilePath);
    Ini.Load(); // a missing or unreadable file means the defaults
    return Ini;
}

TSettings TSettingsStore::Read() const {
    return ReadSettings(File(), Dir);
}

TSettings TSettingsStore::Open() const {
    platform::TIniFile Ini = File();
    if (!Ini.SectionExists("ObjLst")) {
        WriteColumnWidths(Ini, DefaultColumnWidths);
        (void)Ini.Save(); // a read-only folder keeps the defaults in memory
    }
    return ReadSettings(Ini, Dir);
}

bool TSettingsStore::Write(const TSettings& S, std::string* Error) const {
    platform::TIniFile Ini = File();
    WriteSettings(Ini, S);
    return Ini.Save(Error);
}

} // namespace vantrel::config

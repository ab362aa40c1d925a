#include "devices/DeviceStack.h"

#include "config/Settings.h"

namespace vantrel::devices {

TDeviceStack::TDeviceStack(const std::string& DataDir, onewire::TTickClock Clock,
                           platform::TEventPump& Pump)
    : Factory(DataDir, std::move(Clock)), Api(Factory.Opener()), Session(Api), Sensors(Pump) {
    Session.Name = "Session";
    Sensors.Name = "TempLst";
    Switches.Name = "SwLst";
    Sensors.SetSession(&Session);
    Switches.SetSession(&Session);
}

void TDeviceStack::Configure(const platform::TIniFile& File, const config::TSettings& S) {
    Factory.LoadPortMap(File);
    Session.SetPortNum(S.PortNum);
    Session.SetPortType(static_cast<TDriver>(config::DriverOfPortType(S.PortType)));
    ApplyMeasurement(S);
}

void TDeviceStack::ApplyMeasurement(const config::TSettings& S) {
    Sensors.SetTempFormat(static_cast<TTempFormat>(S.TempFormat));
    Sensors.SetHighResolution(S.HighRes);
    Sensors.SetSkipFamily(S.OverDrive);
    Sensors.SetTimeConv(static_cast<uint32_t>(S.TConvert));
    Sensors.SetReadRetries(S.ReadRetries);
}

std::string PortTarget(const std::string& DataDir, const platform::TIniFile& File, int PortType,
                       int PortNum) {
    TAdapterFactory Targets(DataDir, [] { return 0u; });
    Targets.LoadPortMap(File);
    return Targets.TargetOf(PortType, PortNum);
}

} // namespace vantrel::devices

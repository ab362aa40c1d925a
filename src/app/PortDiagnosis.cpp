#include "app/PortDiagnosis.h"

#include "config/SettingsStore.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"

namespace vantrel::app {

std::vector<devices::TDoctorLine> PortDiagnosis(const std::string& DataDir, int PortType,
                                                int PortNum) {
    devices::AdapterFactory Factory(DataDir, [] { return 0u; });
    Factory.LoadPortMap(config::TSettingsStore(DataDir).File());
    const auto Driver = static_cast<devices::TDriver>(config::DriverOfPortType(PortType));
    const int Tmex = devices::TmexPortType(Driver);
    return devices::CheckPort("/", DataDir, devices::AdapterFactory::PortNameOf(Tmex, PortNum),
                              Factory.TargetOf(Tmex, PortNum), Driver == devices::drvDS1490,
                              devices::CurrentUser());
}

std::string DiagnosisText(const std::vector<devices::TDoctorLine>& Lines) {
    std::string Text;
    for (const devices::TDoctorLine& L : Lines) {
        Text += (L.Ok ? "OK    " : "FAIL  ") + L.Text + "\n";
        if (!L.Ok && !L.Fix.empty())
            Text += "      fix: " + L.Fix + "\n";
    }
    return Text;
}

} // namespace vantrel::app

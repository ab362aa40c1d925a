#include "app/PortDiagnosis.h"

#include "config/SettingsStore.h"
#include "devices/BusSession.h"
#include "devices/DeviceStack.h"

namespace vantrel::app {

std::vector<devices::TDoctorLine> PortDiagnosis(const std::string& DataDir, int PortType,
                                                int PortNum) {
    const auto Driver = static_cast<devices::TDriver>(config::DriverOfPortType(PortType));
    const int Tmex = devices::TmexPortType(Driver);
    const std::string Target =
        devices::PortTarget(DataDir, config::TSettingsStore(DataDir).File(), Tmex, PortNum);
    return devices::CheckPort("/", DataDir, devices::AdapterFactory::PortNameOf(Tmex, PortNum),
                              Target, Driver == devices::drvDS1490, devices::CurrentUser());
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

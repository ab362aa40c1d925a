#include "app/PortDiagnosis.h"

#include "config/SettingsStore.h"
#include "devices/BusSession.h"
#include "devices/DeviceStack.h"
#include "lang/Catalogue.h"
#include "lang/Format.h"

#include <QString>

#include <algorithm>

namespace vantrel::app {

std::vector<devices::TDoctorLine> PortDiagnosis(const std::string& DataDir, int PortType,
                                                int PortNum) {
    const auto Driver = static_cast<devices::TDriver>(config::DriverOfPortType(PortType));
    const int Tmex = devices::TmexPortType(Driver);
    const std::string Target =
        devices::PortTarget(DataDir, config::TSettingsStore(DataDir).File(), Tmex, PortNum);
    return devices::CheckPort("/", DataDir, devices::TAdapterFactory::PortNameOf(Tmex, PortNum),
                              Target, Driver == devices::drvDS1490, devices::CurrentUser());
}

std::string DiagnosisText(const std::vector<devices::TDoctorLine>& Lines,
                          const lang::TTranslator& Translator) {
    const auto Text = [&Translator](std::string_view Section, const std::string& Key,
                                    const std::vector<lang::TFormatArg>& Args) {
        return lang::FormatMessage(
            Translator.Translate(Section, Key, lang::BuiltinText(Section, Key)), Args);
    };
    const auto Checked = [&](const devices::TDoctorText& T) {
        return Text(devices::DoctorSection, T.Key, {T.Args.begin(), T.Args.end()});
    };
    // The verdicts padded to one width, as the fixes are indented.
    QString Ok = QString::fromStdString(Text("TMainForm", "DiagnosisOk", {}));
    QString Fail = QString::fromStdString(Text("TMainForm", "DiagnosisFail", {}));
    const qsizetype Width = std::max(Ok.size(), Fail.size()) + 2;
    Ok = Ok.leftJustified(Width);
    Fail = Fail.leftJustified(Width);
    const std::string Indent(static_cast<size_t>(Width), ' ');

    std::string Out;
    for (const devices::TDoctorLine& L : Lines) {
        Out += (L.Ok ? Ok : Fail).toStdString() + Checked(L.Text) + "\n";
        if (!L.Ok && !L.Fix.Key.empty())
            Out += Indent + Text("TMainForm", "DiagnosisFix", {Checked(L.Fix)}) + "\n";
    }
    return Out;
}

} // namespace vantrel::app

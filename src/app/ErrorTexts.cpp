#include "app/ErrorTexts.h"

#include "devices/DeviceRecord.h"
#include "lang/Catalogue.h"

namespace vantrel::app {

namespace {

// The codes whose descriptions a session failure or a thermocouple's fault carries, longest
// description first where one could contain another.
constexpr int SessionCodes[] = {devices::errPortNotInitialized,
                                devices::errPortNotAvailable,
                                devices::errNoDriver,
                                devices::errSessionNotValid,
                                devices::errShorted,
                                devices::errNotPresent,
                                devices::errNotSupported,
                                devices::errThermocoupleOpen,
                                devices::errThermocoupleShortGnd,
                                devices::errThermocoupleShortVdd,
                                devices::errGeneral};

} // namespace

std::string LocalErrorTexts(std::string Text, const lang::TTranslator& Translator) {
    for (const int Code : SessionCodes) {
        const std::string English = devices::ErrorText(Code);
        const std::string Key = "E" + std::to_string(-Code);
        const std::string Local =
            Translator.Translate("Errors", Key, lang::BuiltinText("Errors", Key));
        if (Local.empty() || Local == English)
            continue;
        for (size_t At = Text.find(English); At != std::string::npos;
             At = Text.find(English, At + Local.size()))
            Text.replace(At, English.size(), Local);
    }
    return Text;
}

} // namespace vantrel::app

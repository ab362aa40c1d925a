#pragma once
// The doctor's checks of the port the settings file configures, for the question the window asks
// after a session failure: where the port leads and what is wrong with the device behind it.

#include "devices/PortDoctor.h"
#include "lang/LangFile.h"

#include <string>
#include <vector>

namespace vantrel::app {

// PortType and PortNum as the settings hold them; the [Ports] map is read from DataDir.
std::vector<devices::TDoctorLine> PortDiagnosis(const std::string& DataDir, int PortType,
                                                int PortNum);
// One line a check in the interface language, "OK" or "FAIL" first; a failed check's fix on the
// line after it.
std::string DiagnosisText(const std::vector<devices::TDoctorLine>& Lines,
                          const lang::TTranslator& Translator);

} // namespace vantrel::app

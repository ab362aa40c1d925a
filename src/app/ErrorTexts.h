#pragma once
// The adapter and bus layers describe a failure in English ("Port not available (COM1:
// /dev/ttyS0: No such file or directory)"); the window shows those descriptions in the interface
// language. The system's own reason in brackets stays as the system gave it.

#include "lang/LangFile.h"

#include <string>

namespace vantrel::app {

// Text with every error description of the bus layer replaced by the language's (section
// "Errors", key "E" and the code without its sign: "E250").
std::string LocalErrorTexts(std::string Text, const lang::TTranslator& Translator);

} // namespace vantrel::app

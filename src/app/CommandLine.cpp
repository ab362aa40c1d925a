#include "app/CommandLine.h"

#include "platform/BuildInfo.h"

#include <string_view>

namespace vantrel::app {

std::string HelpText() {
    return "Usage: vantrel [OPTIONS]\n"
           "Watches 1-Wire thermometers: readings, chart, alarms, actuators and data logs.\n"
           "\n"
           "Options:\n"
           "  --data-dir DIR        the data folder (settings, device lists, journal, logs);\n"
           "                        by default the program's own folder when it holds the\n"
           "                        program's files and can be written, else\n"
           "                        ~/.local/share/vantrel\n"
           "  --quit-after SECONDS  end the program after SECONDS (demonstrations, tests)\n"
           "  -h, --help            show this text\n"
           "  -v, --version         show the program's version\n"
           "\n"
           "Qt's own options (such as -platform NAME) are taken as well.\n";
}

std::string VersionText() {
    return std::string("vantrel ") + platform::Version + "\n";
}

std::optional<std::string> InfoRequested(int argc, const char* const* argv) {
    for (int I = 1; I < argc; ++I) {
        const std::string_view Arg = argv[I];
        if (Arg == "--")
            break;
        if (Arg == "--data-dir" || Arg == "--quit-after")
            ++I;
        else if (Arg == "-h" || Arg == "--help")
            return HelpText();
        else if (Arg == "-v" || Arg == "--version")
            return VersionText();
    }
    return std::nullopt;
}

} // namespace vantrel::app

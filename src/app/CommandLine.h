#pragma once
// The window program's own options, and the answers to --help and --version, which need no
// display: they are given before the windows' library starts.

#include <optional>
#include <string>

namespace vantrel::app {

std::string HelpText();
std::string VersionText();
// The text --help or --version asks for (the first of them on the command line), or nothing
// when the program is to start. The value of an option that takes one is never read as --help.
std::optional<std::string> InfoRequested(int argc, const char* const* argv);

} // namespace vantrel::app

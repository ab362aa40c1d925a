#pragma once
// Where the user's guide answers a window's help button.

#include <string>

namespace vantrel::app {

// The guide's page for a help context (0 for its contents) in the interface language, as a path
// inside the data folder with the section as a fragment: "Help/en/index.html#options-log". The
// guide is in English and Russian; any other language gets the English one.
std::string HelpPage(int Context, const std::string& Language);

} // namespace vantrel::app

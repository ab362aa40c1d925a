#include "app/HelpPages.h"

#include <utility>

namespace vantrel::app {

std::string HelpPage(int Context, const std::string& Language) {
    static const std::pair<int, const char*> Sections[] = {
        {13, "options-general"}, {14, "options-log"},    {15, "options-chart"},
        {16, "options-sound"},   {17, "options-colour"}, {18, "manager"},
        {19, "manager-sensor"},  {20, "manager-switch"}, {26, "manager-port"},
        {27, "remote"},
    };
    // The built-in texts are Russian, so no language file means the Russian guide.
    const bool Russian = Language.empty() || Language == "Русский";
    std::string Page = Russian ? "Help/ru/index.html" : "Help/en/index.html";
    for (const auto& [Number, Section] : Sections)
        if (Number == Context)
            Page += std::string("#") + Section;
    return Page;
}

} // namespace vantrel::app

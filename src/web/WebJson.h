#pragma once
// The texts of the web API: the bus health as every JSON output shows it, the journal's date
// texts read back, query numbers, and the page's language.

#include "devices/BusHealth.h"
#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <functional>

#include <optional>
#include <string>

namespace vantrel::web {

// The bus health as `vantrel-cli health --json` and /api/v1/health give it; NameOf names a
// sensor by its ROM ("" when it is not listed).
nlohmann::json BusHealthJson(const devices::TBusHealth& Health,
                             const std::function<std::string(const std::string&)>& NameOf,
                             platform::TDateTime Now);
// The moment of a journal date text ("17-Декабрь-2026 22:40:05", month names of the built-in or
// the current language); nothing when it is not one.
std::optional<platform::TDateTime> JournalTime(const std::string& Text);
// An empty Text leaves Value as it was; false when Text is not a whole number in Min..Max.
bool ParseCount(const std::string& Text, int Min, int Max, int& Value);
// "ru" or "en": the interface language when it is one of them, else the browser's first choice
// of the two, else English.
std::string PageLanguage(const std::string& InterfaceLanguage, const std::string& AcceptLanguage);

} // namespace vantrel::web

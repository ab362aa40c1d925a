#pragma once
// The texts of the web API: times as RFC 3339 with the local offset, the journal's date texts
// read back, query numbers, and the page's language.

#include "platform/DateTime.h"

#include <optional>
#include <string>

namespace vantrel::web {

// "2026-12-17T22:40:05+01:00" for a local time.
std::string Rfc3339(platform::TDateTime Value);
// The moment of a journal date text ("17-Декабрь-2026 22:40:05", month names of the built-in or
// the current language); nothing when it is not one.
std::optional<platform::TDateTime> JournalTime(const std::string& Text);
// An empty Text leaves Value as it was; false when Text is not a whole number in Min..Max.
bool ParseCount(const std::string& Text, int Min, int Max, int& Value);
// "ru" or "en": the interface language when it is one of them, else the browser's first choice
// of the two, else English.
std::string PageLanguage(const std::string& InterfaceLanguage, const std::string& AcceptLanguage);

} // namespace vantrel::web

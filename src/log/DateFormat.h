#pragma once
// Date and time texts as the program writes them: the patterns "dd.mm.yyyy", "hh:nn:ss",
// "dd-mmmm-yyyy hh:nn:ss" and their kin. Month names are those of the interface language: the
// built-in Russian ones until the program sets others.

#include "platform/DateTime.h"

#include <array>
#include <string>
#include <string_view>

namespace vantrel::log {

// Pattern letters: "yyyy" year, "mmmm" full month name, "mm" month, "dd" day, "hh" hours,
// "nn" minutes, "ss" seconds (all two digits but the year); anything else is copied.
std::string FormatDateTime(std::string_view Pattern, platform::TDateTime Value);
// Full month name of the interface language, 1 = "Январь" (built in); empty for other numbers.
std::string LongMonthName(int Month);
// The full month names, January first, as every date text shows them from now on (on any
// thread).
void SetLongMonthNames(const std::array<std::string, 12>& Names);
// The built-in names, "Январь" to "Декабрь".
const std::array<std::string, 12>& BuiltinLongMonthNames();
// The date text of a journal entry: "dd-mmmm-yyyy hh:nn:ss".
std::string JournalDateText(platform::TDateTime Value);

} // namespace vantrel::log

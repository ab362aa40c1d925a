#pragma once
// Date and time texts as the program writes them: the patterns "dd.mm.yyyy", "hh:nn:ss",
// "dd-mmmm-yyyy hh:nn:ss" and their kin, with the Russian month names users of the program see.

#include "platform/DateTime.h"

#include <string>
#include <string_view>

namespace vantrel::log {

// Pattern letters: "yyyy" year, "mmmm" full month name, "mm" month, "dd" day, "hh" hours,
// "nn" minutes, "ss" seconds (all two digits but the year); anything else is copied.
std::string FormatDateTime(std::string_view Pattern, platform::TDateTime Value);
// Full month name, 1 = "Январь".
std::string_view LongMonthName(int Month);
// The date text of a journal entry: "dd-mmmm-yyyy hh:nn:ss".
std::string JournalDateText(platform::TDateTime Value);

} // namespace vantrel::log

/*
 * Builds date texts by walking a letter pattern, and keeps the one table of month names they
 * share. FormatDateTime decodes the value once, copies characters it does not know, and asks
 * LongMonthName for "mmmm". That reader and SetLongMonthNames both take NamesLock, so a name is
 * seen whole, old or new.
 */
#include "log/DateFormat.h"

#include <cstdio>
#include <mutex>

namespace vantrel::log {

namespace {

// The monitor's thread writes dated journal entries while the window changes the language.
std::mutex NamesLock;

// The reference outlives the call, so callers hold NamesLock while they use it.
std::array<std::string, 12>& Names() {
    static std::array<std::string, 12> Current = BuiltinLongMonthNames();
    return Current;
}

} // namespace

const std::array<std::string, 12>& BuiltinLongMonthNames() {
    static const std::array<std::string, 12> Builtin = {"Январь",   "Февраль", "Март",   "Апрель",
                                                        "Май",      "Июнь",    "Июль",   "Август",
                                                        "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return Builtin;
}

void SetLongMonthNames(const std::array<std::string, 12>& NewNames) {
    const std::lock_guard<std::mutex> Hold(NamesLock);
    Names() = NewNames;
}

std::string LongMonthName(int Month) {
    if (Month < 1 || Month > 12)
        return {};
    const std::lock_guard<std::mutex> Hold(NamesLock);
    // The copy is made before Hold releases the lock, so the caller's text cannot change under it.
    return Names()[static_cast<size_t>(Month - 1)];
}

std::string FormatDateTime(std::string_view Pattern, platform::TDateTime Value) {
    const auto P = platform::DecodeDateTime(Value);
    std::string Out;
    Out.reserve(Pattern.size() + 8);
    // Writes the last two digits with a leading zero: 7 gives "07".
    auto Two = [&Out](int N) {
        Out += static_cast<char>('0' + (N / 10) % 10);
        Out += static_cast<char>('0' + N % 10);
    };
    for (size_t i = 0; i < Pattern.size();) {
        // Longer runs are tested first: were "mm" tried before "mmmm", a month name would come out
        // as the number twice.
        const std::string_view Rest = Pattern.substr(i);
        if (Rest.starts_with("yyyy")) {
            if (P.Year >= 0 && P.Year <= 9999) {
                // 2024 is written as 20 and then 24.
                Two(P.Year / 100);
                Two(P.Year % 100);
            } else {
                Out += std::to_string(P.Year);
            }
            i += 4;
        } else if (Rest.starts_with("mmmm")) {
            Out += LongMonthName(P.Month);
            i += 4;
        } else if (Rest.starts_with("mm")) {
            Two(P.Month);
            i += 2;
        } else if (Rest.starts_with("dd")) {
            Two(P.Day);
            i += 2;
        } else if (Rest.starts_with("hh")) {
            Two(P.Hour);
            i += 2;
        } else if (Rest.starts_with("nn")) {
            Two(P.Minute);
            i += 2;
        } else if (Rest.starts_with("ss")) {
            Two(P.Second);
            i += 2;
        } else {
            Out += Pattern[i++];
        }
    }
    return Out;
}

std::string JournalDateText(platform::TDateTime Value) {
    return FormatDateTime("dd-mmmm-yyyy hh:nn:ss", Value);
}

} // namespace vantrel::log

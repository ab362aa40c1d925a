#include "platform/Throttle.h"

namespace vantrel::platform {

std::optional<std::string> TJournalThrottle::Note(double Now, const std::string& Text) {
    ++Count;
    if (!LastLine || Now - *LastLine >= Period) {
        // Held lines of a period that is over go out with this one.
        HeldText = Text;
        ++Held;
        std::string Line = Held > 1 ? Summary() : Text;
        Held = 0;
        LastLine = Now;
        return Line;
    }
    HeldText = Text;
    ++Held;
    return std::nullopt;
}

std::optional<std::string> TJournalThrottle::Due(double Now) {
    if (Held == 0 || Now - *LastLine < Period)
        return std::nullopt;
    std::string Line = Summary();
    Held = 0;
    LastLine = Now;
    return Line;
}

std::optional<double> TJournalThrottle::NextDue() const {
    if (Held == 0)
        return std::nullopt;
    return *LastLine + Period;
}

std::string TJournalThrottle::Summary() const {
    return HeldText + " (" + std::to_string(Held) + (Held == 1 ? " time" : " times") +
           " since the last entry)";
}

bool TRateLimit::Allow(const std::string& Key, double Now) {
    std::deque<double>& Times = Accepted[Key];
    while (!Times.empty() && Now - Times.front() >= 60)
        Times.pop_front();
    if (static_cast<int>(Times.size()) >= Limit)
        return false;
    Times.push_back(Now);
    return true;
}

} // namespace vantrel::platform

#pragma once
// Limits on what the network can make this program do: how often a repeated problem reaches the
// journal, and how often a switch obeys a command. Times are seconds of a steady clock, given by
// the caller, so the rules are checked without waiting.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace vantrel::platform {

// One kind of repeated journal line: the first of a quiet period goes out at once; those that
// follow within Period are only counted, and one line with their count goes out once Period has
// passed since the last line.
class TJournalThrottle {
public:
    explicit TJournalThrottle(double Period = 60) : Period(Period) {}

    // The line to journal for an occurrence at Now, or none when it is only counted.
    std::optional<std::string> Note(double Now, const std::string& Text);
    // The line with the count of what was held back, once it is due.
    std::optional<std::string> Due(double Now);
    // When Due() will have a line; none while nothing is held back.
    std::optional<double> NextDue() const;
    uint64_t Total() const { return Count; }

private:
    std::string Summary() const;

    double Period;
    std::optional<double> LastLine;
    std::string HeldText; // the latest of those held back
    uint64_t Held = 0;
    uint64_t Count = 0; // every occurrence
};

// At most Limit accepted actions per key within any minute.
class TRateLimit {
public:
    explicit TRateLimit(int Limit) : Limit(Limit) {}
    // Whether an action at Now is allowed; an allowed one is counted.
    bool Allow(const std::string& Key, double Now);
    int GetLimit() const { return Limit; }

private:
    int Limit;
    std::map<std::string, std::deque<double>> Accepted;
};

} // namespace vantrel::platform

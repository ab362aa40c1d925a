#include "app/Journal.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace vantrel::app {

namespace {

const char* const MonthNames[12] = {"Январь", "Февраль", "Март",     "Апрель",
                                    "Май",    "Июнь",    "Июль",     "Август",
                                    "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

class TMemoryJournal : public TJournal {
public:
    void Add(const std::string& Date, const std::string& Event,
             const std::string& Extra) override {
        if (Entries.size() >= 1000)
            Entries.pop_back();
        Entries.push_front({Date, Event, Extra});
        if (OnChange)
            OnChange();
    }
    int Count() const override { return static_cast<int>(Entries.size()); }
    TJournalEntry Entry(int Index) const override { return Entries.at(static_cast<size_t>(Index)); }
    void Clear() override {
        Entries.clear();
        if (OnChange)
            OnChange();
    }
    void LoadFromFile(const std::string&) override {}
    void SaveToFile(const std::string&) override {}

private:
    std::deque<TJournalEntry> Entries;
};

} // namespace

std::unique_ptr<TJournal> MakeJournal() { return std::make_unique<TMemoryJournal>(); }

std::string JournalDate(double Now) {
    const auto P = platform::DecodeDateTime(Now);
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%02d-%s-%04d %02d:%02d:%02d", P.Day,
                  MonthNames[std::clamp(P.Month, 1, 12) - 1], P.Year, P.Hour, P.Minute, P.Second);
    return Buffer;
}

std::string LongDate(double Now) {
    const auto P = platform::DecodeDateTime(Now);
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%02d %s %04d", P.Day,
                  MonthNames[std::clamp(P.Month, 1, 12) - 1], P.Year);
    return Buffer;
}

} // namespace vantrel::app

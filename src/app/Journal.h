#pragma once
// What the windows need of the event journal: add at the top, count, read an entry, clear, load
// and save "event.dat", and a change notification.

#include <functional>
#include <memory>
#include <string>

namespace vantrel::app {

struct TJournalEntry {
    std::string Date, Event, Extra;
};

class TJournal {
public:
    virtual ~TJournal() = default;
    virtual void Add(const std::string& Date, const std::string& Event,
                     const std::string& Extra) = 0;
    virtual int Count() const = 0;
    virtual TJournalEntry Entry(int Index) const = 0;
    virtual void Clear() = 0;
    virtual void LoadFromFile(const std::string& Path) = 0;
    virtual void SaveToFile(const std::string& Path) = 0;
    std::function<void()> OnChange;
};

// The program's journal, 1000 entries at most.
std::unique_ptr<TJournal> MakeJournal();
// Date text of an entry: "dd-mmmm-yyyy hh:nn:ss" of a TDateTime.
std::string JournalDate(double Now);
// "dd mmmm yyyy" of a TDateTime, as the chart title shows it.
std::string LongDate(double Now);

} // namespace vantrel::app

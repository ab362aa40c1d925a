#pragma once
// The event journal: what the program and the user did, newest entry first, kept in memory,
// read from "event.dat" at start and written back at exit.
//
// File: Windows-1251 text, one entry per line ended by CR LF, in list order:
//   "[" date "]" event-with-every-">"-doubled ">" extra
// An extra that starts with ">" (after any backslashes) is written with one more backslash in
// front, so that reading gives back exactly what was written; line breaks inside a text are
// written as blanks.

#include "devices/DeviceRecord.h"

#include <string>
#include <vector>

namespace vantrel::log {

struct TEventEntry {
    std::string Date;
    std::string Event;
    std::string Extra;
};

class TEventLog : public devices::TComponent {
public:
    TEventLog() { Name = "EventLog"; }

    int GetMaxElement() const { return MaxElement; }
    // 0 means no limit; a negative value is ignored.
    void SetMaxElement(int Value);

    // Inserts at Position (clamped to the list), first dropping the oldest entry when the list
    // is full.
    void Add(const std::string& Date, const std::string& Event, const std::string& Extra,
             int Position = 0);
    void Clear();
    int Count() const { return static_cast<int>(Entries.size()); }
    const TEventEntry& Entry(int Index) const { return Entries.at(static_cast<size_t>(Index)); }

    // Loading a file that cannot be read (missing, not a regular file, too large) leaves the
    // journal as it was; Error (if given) says why.
    bool LoadFromFile(const std::string& Path, std::string* Error = nullptr);
    // Replaces the file atomically; false (with the file and reason in Error) when it could not
    // be written.
    [[nodiscard]] bool SaveToFile(const std::string& Path, std::string* Error = nullptr) const;
    // The file's bytes (Windows-1251) and back.
    std::string ToFileBytes() const;
    void LoadFromBytes(std::string_view Bytes);

    devices::TNotifyEvent OnChange;
    devices::TNotifyEvent OnLoad;
    devices::TNotifyEvent OnSave;

private:
    void Changed() {
        if (OnChange)
            OnChange(this);
    }

    std::vector<TEventEntry> Entries;
    int MaxElement = 0;
};

// One line of the file parsed; false when the line holds no entry.
[[nodiscard]] bool ParseJournalLine(std::string_view Line, TEventEntry& Entry);

} // namespace vantrel::log

#pragma once
// Keeps the journal file up to date while the program runs, so that a crash or a power cut
// loses at most the last moment's entries: a change is saved DelayMs after the first change not
// yet saved, and every change within that time goes into the same save.
//
// The owner calls Changed() from the journal's OnChange and arranges to call SaveIfDue() once
// MsUntilDue() has passed (a timer of its event loop, or the wait of its cycle); nothing here
// polls or sleeps.

#include "log/EventLog.h"
#include "platform/EventPump.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel::log {

class TJournalAutoSave {
public:
    TJournalAutoSave(const TEventLog& Journal, std::string Path, platform::TEventPump& Pump,
                     uint32_t DelayMs = 1000);

    void Changed();
    // Milliseconds until the pending save is due (0: now); nothing when all is saved.
    std::optional<uint32_t> MsUntilDue() const;
    // Saves when a save is due; true when nothing failed.
    bool SaveIfDue();
    // Saves now if anything is unsaved (at exit).
    bool Flush();
    const std::string& Path() const { return FileName; }

    // Called with the file and reason when a save fails, once for a run of failures, and with
    // an empty text when a save works again after a failure.
    std::function<void(const std::string& Error)> OnSaveError;

private:
    bool Save();

    const TEventLog& Journal;
    std::string FileName;
    platform::TEventPump& Pump;
    uint32_t Delay;
    bool Pending = false;
    uint32_t PendingSince = 0;
    bool Failing = false;
};

} // namespace vantrel::log

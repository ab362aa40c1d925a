/*
 * Delays journal writes so that a run of changes shares one save. Changed starts the wait,
 * MsUntilDue measures it, and SaveIfDue and Flush both end in Save, which alone clears Pending.
 */
#include "log/JournalAutoSave.h"

namespace vantrel::log {

TJournalAutoSave::TJournalAutoSave(const TEventLog& Journal, std::string Path,
                                   platform::TEventPump& Pump, uint32_t DelayMs)
    : Journal(Journal), FileName(std::move(Path)), Pump(Pump), Delay(DelayMs) {}

void TJournalAutoSave::Changed() {
    // Later changes leave PendingSince alone, so steady activity cannot keep putting the save off.
    if (Pending)
        return;
    Pending = true;
    PendingSince = Pump.TickCount();
}

std::optional<uint32_t> TJournalAutoSave::MsUntilDue() const {
    if (!Pending)
        return std::nullopt;
    const uint32_t Waited = platform::TicksSince(PendingSince, Pump.TickCount());
    return Waited >= Delay ? 0 : Delay - Waited;
}

bool TJournalAutoSave::SaveIfDue() {
    const auto Due = MsUntilDue();
    return !Due || *Due > 0 || Save();
}

bool TJournalAutoSave::Flush() {
    return !Pending || Save();
}

bool TJournalAutoSave::Save() {
    std::string Error;
    // A failed save stays pending: the next change or the next due time tries again.
    const bool Saved = Journal.SaveToFile(FileName, &Error);
    Pending = !Saved;
    // After a failure this starts a new full wait before the next due time.
    PendingSince = Pump.TickCount();
    if (Saved == !Failing) // no change from the last save
        return Saved;
    Failing = !Saved;
    if (OnSaveError)
        OnSaveError(Saved ? std::string() : Error);
    return Saved;
}

} // namespace vantrel::log

#pragma once
// The DS2405 addressable switches (family 0x05): the list, the search, reading output state and
// sensed level, and switching. Reading selects a switch by a ROM search, which leaves its output
// alone; one plain addressed access flips the output, so switching sends it only when the state
// must change.

#include "devices/BusSession.h"
#include "devices/DeviceList.h"

#include <string>

namespace vantrel::devices {

class TSwitchList : public TNumberedList {
public:
    TSwitchList() = default;
    TSwitchList(const TSwitchList&) = delete;
    TSwitchList& operator=(const TSwitchList&) = delete;

    bool Delete(int Index);
    bool Remove(TSensorInfo* Item) { return Delete(IndexOf(Item)); }
    // Null when the ROM is already in the list; a new switch is read at once.
    TSensorInfo* AddSwitch(const TRom& Rom);
    int Search(int& Total);
    int CheckSession() const { return devices::CheckSession(Session); }

    void ReadState(TSensorInfo* Item);
    bool GetState(int Index);
    bool GetLevel(int Index);
    void SetState(int Index, bool State);

    // 0, or -1 with the file and the reason in Error (if given).
    int SaveToFile(const std::string& FileName, std::string* Error = nullptr);
    int LoadFromFile(const std::string& FileName);

    TBusSession* GetSession() const { return Session; }
    void SetSession(TBusSession* Value) { Session = Value; }
    int32_t GetLastError() const { return LastError; }

    TErrorEvent OnError;
    TSensorEvent OnAddSensor;
    TNotifyEvent OnSearchStart, OnSaveFile, OnLoadFile;
    TEndSearchEvent OnSearchEnd;
    TSearchNextEvent OnSearchNext;
    TStateChange OnChange;
    // Fired with OnChange, naming the switch whose output was turned.
    std::function<void(TComponent* Sender, TSensorInfo* Item, bool State)> OnSwitched;

private:
    // Appends a numbered switch without looking for its ROM in the list.
    TSensorInfo& AppendSwitch(const TRom& Rom);
    int32_t Handle() const { return Session ? Session->Handle() : -1; }
    int SelectRom(TMState& State, const TSensorInfo& Item);
    TSensorInfo* AddFound(TMState& State);
    void Report(TSensorInfo* Item, int Code);

    TBusSession* Session = nullptr;
    int32_t LastError = 0;
    TMState ReadBuffer;
    TMState SwitchBuffer;
};

} // namespace vantrel::devices

#pragma once
// The I/O ports whose bits can act on a sensor's alarm. Entries 0..2 are always the three
// parallel ports; user ports follow. Addresses are unique; numbers are never reused. The list
// does no I/O itself (platform/PortIo does).

#include "devices/DeviceList.h"

#include <string>

namespace vantrel::devices {

class TPortList : public TDeviceList {
public:
    TPortList() = default;
    TPortList(const TPortList&) = delete;
    TPortList& operator=(const TPortList&) = delete;

    int32_t GetUnique() const { return Unique; }
    using TDeviceList::IndexOfName;
    int IndexOfName(const std::string& Name) const { return IndexOfName(Name, Name); }
    int IndexOfAddress(int32_t Address) const;
    // Null when a port with that address exists.
    TSensorInfo* AddPort(const std::string& PortName, int32_t Address, int32_t BitCount);
    // Empties the list and adds LPT1, LPT2 and LPT3 as numbers 0, 1, 2.
    void Reset();
    // The three parallel ports cannot be deleted.
    bool Delete(int Index);
    bool Remove(TSensorInfo* Item) { return Delete(IndexOf(Item)); }

    int SaveToFile(const std::string& FileName);
    int LoadFromFile(const std::string& FileName);

    TSensorEvent OnAddPort;
    TNotifyEvent OnSaveFile, OnLoadFile;

private:
    void AddDefaults();

    int32_t Unique = 0;
};

} // namespace vantrel::devices

/*
 * Keeps the I/O ports in memory and moves them to and from a list file. Ports enter through
 * AddPort, which refuses an address already listed. Loading resets to the three defaults first,
 * then adds the file's records behind them.
 */
#include "devices/PortList.h"

#include "devices/ListFile.h"

namespace vantrel::devices {

int TPortList::IndexOfAddress(int32_t Address) const {
    for (int i = 0; i < Count(); ++i)
        if (List[static_cast<size_t>(i)]->Settings[swAddress] == Address)
            return i;
    return -1;
}

TSensorInfo* TPortList::AddPort(const std::string& PortName, int32_t Address, int32_t BitCount) {
    if (IndexOfAddress(Address) != -1)
        return nullptr;
    // The ROM is the same for each port, so only the address tells duplicates apart.
    TSensorInfo& Item = Append(TRom{famPort, 0, 0, 0, 0, 0, 0, 0});
    Item.Name = PortName;
    Item.Settings[swAddress] = Address;
    Item.Settings[swBitCount] = BitCount;
    // Taken after the duplicate check, so a refused port uses up no number.
    Item.Number = Unique++;
    if (OnAddPort)
        OnAddPort(this, &Item);
    return &Item;
}

void TPortList::AddDefaults() {
    AddPort("LPT1", 888, 8);
    AddPort("LPT2", 632, 8);
    AddPort("LPT3", 956, 8);
}

void TPortList::Reset() {
    List.clear();
    Unique = 0;
    AddDefaults();
}

bool TPortList::Delete(int Index) {
    // Also stops the negative index Remove passes for an item not in the list.
    if (Index <= 2 || !Items(Index))
        return false;
    Erase(Index);
    return true;
}

int TPortList::SaveToFile(const std::string& FileName) {
    const int R = WriteListFile(FileName, List, nullptr);
    if (R == 0 && OnSaveFile)
        OnSaveFile(this);
    return R;
}

int TPortList::LoadFromFile(const std::string& FileName) {
    std::vector<TListRecord> Records;
    if (!ReadListFile(FileName, Records)) {
        // Ports already listed stay; defaults whose addresses are taken are refused. OnLoadFile is
        // not called.
        AddDefaults();
        return Count();
    }
    Reset();
    for (const TListRecord& R : Records) {
        // A saved record at 888 is skipped, since Reset has just added LPT1 there.
        TSensorInfo* Item = AddPort(R.Name, R.Settings[swAddress], R.Settings[swBitCount]);
        if (!Item)
            continue;
        // Brings the remaining settings; OnAddPort has already run without them.
        Item->Settings = R.Settings;
        Item->Name = R.Name;
    }
    if (List.empty())
        AddDefaults();
    if (OnLoadFile)
        OnLoadFile(this);
    return Count();
}

} // namespace vantrel::devices

/*
 * Stores device records in order, each on the heap, so a record keeps its address while others
 * come and go, though its position can shift. Look-ups by value scan from the front and give the
 * first match or -1; a ROM is looked up through its serial text. Loading reads the file in full,
 * empties the list and lets a callback make each record, which then takes its stored name and
 * settings.
 */
#include "devices/DeviceList.h"

#include "devices/ListFile.h"
#include "platform/Text.h"

#include <cstdio>

namespace vantrel::devices {

TSensorInfo* TDeviceList::Items(int Index) const {
    return Index >= 0 && Index < Count() ? List[static_cast<size_t>(Index)].get() : nullptr;
}

int TDeviceList::IndexOf(const TSensorInfo* Item) const {
    for (int i = 0; i < Count(); ++i)
        if (List[static_cast<size_t>(i)].get() == Item)
            return i;
    return -1;
}

int TDeviceList::IndexOfSerial(const std::string& Text) const {
    for (int i = 0; i < Count(); ++i)
        if (List[static_cast<size_t>(i)]->SerialID == Text)
            return i;
    return -1;
}

int TDeviceList::IndexOfROM(const TRom& Rom) const {
    return IndexOfSerial(SerialIdOf(Rom));
}

int TDeviceList::IndexOfName(const std::string& Name, const std::string& Fallback) const {
    std::string Key = platform::UpperCase(platform::Trim(Name));
    if (Key.empty())
        Key = platform::UpperCase(platform::Trim(Fallback));
    for (int i = 0; i < Count(); ++i)
        if (platform::UpperCase(platform::Trim(List[static_cast<size_t>(i)]->Name)) == Key)
            return i;
    return -1;
}

TSensorInfo& TDeviceList::Append(const TRom& Rom) {
    List.push_back(std::make_unique<TSensorInfo>(Rom));
    return *List.back();
}

void TDeviceList::Erase(int Index) {
    // Index must be within 0..Count()-1; the record is destroyed, so links to it have to be
    // cleared first.
    List.erase(List.begin() + Index);
}

void TNumberedList::Clear() {
    List.clear();
    NextNumber = 0;
}

int TNumberedList::LoadRecords(const std::string& FileName,
                               const std::function<TSensorInfo&(const TListRecord&)>& Add) {
    std::vector<TListRecord> Records;
    if (!ReadListFile(FileName, Records))
        return -2;
    // A failed read has returned by now with the old records still in place.
    Clear();
    DropRepeatedRoms(Records);
    for (const TListRecord& R : Records) {
        TSensorInfo& Item = Add(R);
        Item.Settings = R.Settings;
        Item.Name = R.Name;
    }
    return Count();
}

TSensorInfo& TNumberedList::AppendNumbered(const TRom& Rom, int NameFamily, int ValueCount) {
    TSensorInfo& Item = Append(Rom);
    Item.Number = NextNumber;
    Item.Values.assign(static_cast<size_t>(ValueCount), 0);
    Item.LastValues.assign(static_cast<size_t>(ValueCount), 0);
    char Name[48];
    // The number goes into the name before it is advanced: NextNumber 3 with DS1820_%d gives
    // DS1820_3.
    std::snprintf(Name, sizeof Name, DefaultNameFormat(NameFamily).c_str(), NextNumber);
    Item.Name = Name;
    ++NextNumber;
    return Item;
}

void TNumberedList::Erase(int Index) {
    TDeviceList::Erase(Index);
    // After erasing number 1 from records 0, 1 and 2 the next number is still 3.
    if (List.empty())
        NextNumber = 0;
}

} // namespace vantrel::devices

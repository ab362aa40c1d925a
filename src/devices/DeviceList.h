#pragma once
// What the sensor, switch and port lists have in common: an owning, ordered list of device
// records with look-ups by position, serial text, ROM and name.

#include "devices/DeviceRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::devices {

struct TListRecord;

class TDeviceList : public TComponent {
public:
    int Count() const { return static_cast<int>(List.size()); }
    // The record at Index, or null outside 0..Count-1.
    TSensorInfo* Items(int Index) const;
    int IndexOf(const TSensorInfo* Item) const;
    // Exact, case-sensitive comparison with SerialID.
    int IndexOfSerial(const std::string& Text) const;
    int IndexOfROM(const TRom& Rom) const;
    // Compares upper-cased, trimmed names with Name (or Fallback when Name is blank).
    int IndexOfName(const std::string& Name, const std::string& Fallback) const;

protected:
    // Appends a record made from Rom and returns it.
    TSensorInfo& Append(const TRom& Rom);
    void Erase(int Index);

    std::vector<std::unique_ptr<TSensorInfo>> List;
};

// The sensor and switch lists number their records from 0 and name them after the number; the
// numbering starts again once the list is empty, and a deleted record's number is not reused.
class TNumberedList : public TDeviceList {
public:
    // Removes and destroys every record; numbering starts again at 0.
    void Clear();

protected:
    // Appends a record numbered and named by the family's default name, with ValueCount zero
    // words in Values and LastValues.
    TSensorInfo& AppendNumbered(const TRom& Rom, int NameFamily, int ValueCount);
    void Erase(int Index);
    // Empties the list and appends the records of a list file through Add, which makes the
    // record of a ROM (a repeated ROM is taken once); the record gets the file's name and
    // settings. The number of records, or -2 when the file cannot be read.
    int LoadRecords(const std::string& FileName,
                    const std::function<TSensorInfo&(const TListRecord&)>& Add);

    int32_t NextNumber = 0;
};

} // namespace vantrel::devices

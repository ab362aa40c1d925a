#pragma once
// What the sensor, switch and port lists have in common: an owning, ordered list of device
// records with look-ups by position, serial text, ROM and name.

#include "devices/TmexConst.h"

#include <memory>
#include <string>
#include <vector>

namespace vantrel::devices {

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

} // namespace vantrel::devices

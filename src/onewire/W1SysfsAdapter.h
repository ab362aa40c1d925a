#pragma once
// A kernel 1-Wire master read through the files its device drivers offer, for users without
// the privilege the netlink connector needs. The kernel owns the bus; this driver takes the
// 1-Wire transactions the device lists send and serves each from the files of the addressed
// device, so search, conversion, scratchpad read with CRC check, alarm limits and DS2405
// switching work unchanged:
//   search 0xF0                  the master's w1_master_slaves
//   skip ROM, convert 0x44       the master's therm_bulk_read ("trigger"); without it every
//                                sensor converts when it is read
//   read scratchpad 0xBE         the sensor's w1_slave (nine bytes as read, CRC included); after
//                                a bulk conversion its temperature, alarms ("TL TH") and
//                                resolution, so the sensor does not convert again
//   write scratchpad 0x4E        alarms (TH, TL) and resolution (DS18B20 configuration)
//   copy scratchpad 0x48         eeprom_cmd "save" (kernels without it: "0" to w1_slave)
//   DS2405 match / search        output (toggle) and state (level) of w1_ds2405
// Refused with linkNotSupported, saying why: single bits, the alarm search of sensors, and any
// other command. Devices of family 00 (noise on the line) are ignored with a notice.

#include "onewire/OneWireAdapter.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace vantrel::onewire {

class TW1SysfsAdapter : public TOneWireAdapter {
public:
    // MasterDir: the master's folder (/sys/bus/w1/devices/w1_bus_master1). Throws
    // AdapterError(linkPortNotAvailable) when it is not there.
    explicit TW1SysfsAdapter(std::string MasterDir);

    int Setup() override { return setupOk; }
    TResetResult Reset() override;
    bool TouchBit(bool Bit) override;
    uint8_t TouchByte(uint8_t Byte) override;
    bool SearchPass(uint8_t Command, TSearchState& State) override;
    TResetResult Access(const TRomCode& Rom) override;
    bool SearchAccess(uint8_t Command, const TRomCode& Rom) override;
    std::string Description() const override;

private:
    enum class TMode { Idle, MatchRom, Skip, Selected, WriteScratchpad, Done };
    std::vector<TRomCode> Slaves();
    bool Present(const TRomCode& Rom);
    std::string FileOf(const TRomCode& Rom, const char* Name) const;
    void Select(const TRomCode& Rom);
    uint8_t Function(uint8_t Byte);
    void ReadScratchpad();
    bool WriteLimits();
    // Copies the addressed sensor's scratchpad (limits, resolution) to its EEPROM.
    bool SaveToEeprom();
    [[noreturn]] void Refuse(const std::string& What) const;
    // The device is there but the driver module that makes its files is not: says which.
    std::string NoDriver(const TRomCode& Rom, const char* File, const char* Module);
    bool Write(const std::string& Path, const std::string& Text);

    std::string Dir;
    TMode State = TMode::Idle;
    TRomCode Target{};
    std::vector<uint8_t> Collected;
    std::deque<uint8_t> Pending;      // bytes the addressed device sends next
    std::set<TRomCode> BulkConverted; // sensors whose bulk conversion is not read yet
    bool WriteFailed = false;
};

} // namespace vantrel::onewire

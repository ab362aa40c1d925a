#pragma once
// What the tests of each adapter's whole stack share: the devices of their network, and the
// sensor and switch lists wired to a session as the monitoring wires them, so that readings and
// session errors are collected.

#include "devices/BusSession.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "onewire/SimulatedNetwork.h"

#include <map>
#include <string>
#include <vector>

namespace vantrel::test {

inline const onewire::TRomCode RomA = onewire::MakeRom(0x28, 0x000000000010);
inline const onewire::TRomCode RomB = onewire::MakeRom(0x28, 0x000000000011); // one bit from RomA
inline const onewire::TRomCode RomE3 = onewire::MakeRom(0x28, 0x0000E3000005);
inline const onewire::TRomCode RomS = onewire::MakeRom(0x10, 0x000000ABCDEF);
inline const onewire::TRomCode RomSw = onewire::MakeRom(0x05, 0x000000000042);

inline onewire::TRomCode RomOf(const devices::TSensorInfo& Item) {
    onewire::TRomCode R{};
    for (size_t i = 0; i < 8; ++i)
        R[i] = static_cast<uint8_t>(Item.ROM[i]);
    return R;
}

inline int IndexOf(devices::TSensorList& Temp, const onewire::TRomCode& Rom) {
    for (int i = 0; i < Temp.Count(); ++i)
        if (RomOf(*Temp.Items(i)) == Rom)
            return i;
    return -1;
}

// Both lists work on Session; its errors go to SessionErrors, each reading to Readings.
inline void WireLists(devices::TBusSession& Session, devices::TSensorList& Temp,
                      devices::TSwitchList& Sw, std::vector<int>& SessionErrors,
                      std::map<onewire::TRomCode, double>& Readings) {
    using devices::TComponent;
    using devices::TSensorInfo;
    Session.OnError = [&SessionErrors](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
        SessionErrors.push_back(Err);
    };
    Temp.SetSession(&Session);
    Sw.SetSession(&Session);
    Temp.OnTemperature = [&Readings](TComponent*, TSensorInfo* Item, double T) {
        Readings[RomOf(*Item)] = T;
    };
}

} // namespace vantrel::test

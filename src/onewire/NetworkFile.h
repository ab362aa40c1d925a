#pragma once
// Simulated networks described by a JSON file:
//   {"bus": {"short": false, "present": true},
//    "devices": [{"type": "DS18B20", "rom": "790000035D3BA228", "celsius": 21.5,
//                 "th": 30, "tl": -10, "resolution": 12, "parasite": false,
//                 "faults": {"absent": false, "crc_every": 0}},
//                {"type": "DS18S20", "celsius": {"base": 20, "amplitude": 6, "period_s": 300}},
//                {"type": "DS2405", "output": false, "level": true}]}
// "rom" is written as the program shows it (CRC byte first, family code last). Without it a
// device gets a valid ROM of its own that is the same on every load of the file.

#include "onewire/SimulatedNetwork.h"

#include <memory>
#include <string>

namespace vantrel::onewire {

// Builds the network, or returns null with one message naming the device and field at fault.
std::shared_ptr<TSimulatedNetwork> LoadNetworkFile(const std::string& Path, TTickClock Clock,
                                                   std::string& Error);
std::shared_ptr<TSimulatedNetwork> ParseNetwork(const std::string& Json, TTickClock Clock,
                                                std::string& Error);

// "1E0000035D3BA228" -> ROM bytes; false unless 16 hex digits.
bool ParseRomText(const std::string& Text, TRomCode& Rom);
std::string RomText(const TRomCode& Rom);

} // namespace vantrel::onewire

#include "remote/RemoteTypes.h"

#include "devices/Family.h"

#include <cstdio>

namespace vantrel::remote {

std::string FamilyName(int Family) {
    if (const devices::TFamily* F = devices::FindFamily(Family))
        return std::string(F->Name);
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "%02X", Family & 0xFF);
    return Hex;
}

const char* UnitOf(devices::TTempFormat Scale) {
    switch (Scale) {
    case devices::tfFarenheit:
        return "°F";
    case devices::tfKelvin:
        return "K";
    case devices::tfCelsius:
        break;
    }
    return "°C";
}

} // namespace vantrel::remote

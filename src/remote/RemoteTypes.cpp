#include "remote/RemoteTypes.h"

namespace vantrel::remote {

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

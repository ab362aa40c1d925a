#include "devices/ActuatorLinks.h"

#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"

namespace vantrel::devices {

void ClearActuators(TSensorList& Sensors) {
    for (int i = 0; i < Sensors.Count(); ++i) {
        Sensors.Items(i)->MaxActuator = nullptr;
        Sensors.Items(i)->MinActuator = nullptr;
    }
}

void RebuildActuators(TSensorList& Sensors, TSwitchList& Switches, const TPortList& Ports) {
    struct TDirection {
        int OwnerWord;
        int ActionWord;
        TSensorInfo* TSensorInfo::*Actuator;
    };
    static constexpr TDirection Directions[] = {
        {swMaxOwner, swMaxAction, &TSensorInfo::MaxActuator},
        {swMinOwner, swMinAction, &TSensorInfo::MinActuator},
    };
    for (int s = 0; s < Switches.Count(); ++s) {
        TSensorInfo* Switch = Switches.Items(s);
        for (const TDirection& D : Directions) {
            int32_t& Owner = Switch->Settings[static_cast<size_t>(D.OwnerWord)];
            if (Owner <= 0)
                continue;
            if (TSensorInfo* Sensor = Sensors.Items(Owner - 1)) {
                Sensor->*D.Actuator = Switch;
                Sensor->Settings[static_cast<size_t>(D.ActionWord)] = 1;
            } else {
                Owner = -1;
            }
        }
    }
    for (int i = 0; i < Sensors.Count(); ++i) {
        TSensorInfo* Sensor = Sensors.Items(i);
        for (const TDirection& D : Directions) {
            int32_t& Action = Sensor->Settings[static_cast<size_t>(D.ActionWord)];
            if (Action / 1000 > 0 && Ports.IndexOfAddress(Action / 1000) == -1)
                Action = 0;
            if (Action == 1 && !(Sensor->*D.Actuator))
                Action = 0;
        }
    }
}

} // namespace vantrel::devices

#include "monitor/Actuators.h"

#include "devices/DeviceRecord.h"
#include "devices/SwitchList.h"
#include "platform/PortIo.h"

namespace vantrel::monitor {

using devices::atHigh;
using devices::atLow;
using devices::TSensorInfo;

void TActuators::DoAlarm(TSensorInfo* Sensor, int State) {
    if (!Sensor)
        return;
    if (!(Sensor->Settings[devices::swOptions] & devices::optAlarm))
        State = 0; // signalling off: never drives, always releases
    const int32_t Max = Sensor->Settings[devices::swMaxAction];
    const int32_t Min = Sensor->Settings[devices::swMinAction];
    if (State == atHigh) {
        if (!devices::IsPortAction(Max)) {
            DoSwitch(Sensor, atHigh);
            return;
        }
        DoPort(Max, true);
        if (Min != Max)
            DoPort(Min, false);
    } else if (State == atLow) {
        if (!devices::IsPortAction(Min)) {
            DoSwitch(Sensor, atLow);
            return;
        }
        DoPort(Min, true);
        if (Min != Max)
            DoPort(Max, false);
    } else {
        DoPort(Max, false);
        DoPort(Min, false);
        DoSwitch(Sensor, 0);
    }
}

void TActuators::Switch(TSensorInfo* Item, bool On) {
    if (!Item || Item->Family() != 0x05 || Item->Settings[devices::swManualState] == 1)
        return;
    const int Index = Switches.IndexOf(Item);
    if (Index >= 0)
        Switches.SetState(Index, On);
}

void TActuators::DoSwitch(TSensorInfo* Sensor, int State) {
    if (!Sensor)
        return;
    TSensorInfo* Max = Sensor->MaxActuator;
    TSensorInfo* Min = Sensor->MinActuator;
    if (State == atHigh) {
        if (Min != Max)
            Switch(Min, false);
        Switch(Max, true);
    } else if (State == atLow) {
        Switch(Min, true);
        if (Max != Min)
            Switch(Max, false);
    } else {
        Switch(Min, false);
        Switch(Max, false);
    }
}

void TActuators::DoPort(int32_t Code, bool On) {
    const int32_t Address = Code / 1000;
    if (Address <= 0 || Address > 0xFFFF)
        return;
    const int Bit = (Code % 1000) & 31;
    const auto A = static_cast<uint16_t>(Address);
    const uint32_t Before = Port.ReadDWord(A);
    uint32_t Value = Before;
    if (On)
        Value &= ~(1u << Bit);
    else
        Value |= 1u << Bit;
    Port.WriteDWord(A, Value);
    // Read back, so that a port without access (reads 0, writes nothing) never reports a change.
    if (OnPortBit && ((Port.ReadDWord(A) ^ Before) >> Bit & 1u))
        OnPortBit(Code, On);
}

} // namespace vantrel::monitor

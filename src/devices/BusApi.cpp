#include "devices/BusApi.h"

#include "devices/Family.h"
#include "onewire/Crc8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vantrel::devices {

using onewire::TAdapterError;
using onewire::TResetResult;

namespace {
onewire::TRomCode ToCode(const TRom& Rom) {
    onewire::TRomCode Code{};
    for (size_t i = 0; i < 8; ++i)
        Code[i] = static_cast<uint8_t>(Rom[i] & 0xFF);
    return Code;
}

bool Answered(TResetResult R) {
    return R == TResetResult::Presence || R == TResetResult::AlarmingPresence;
}

std::string FamilyDescription(int Family) {
    char Code[4];
    std::snprintf(Code, sizeof Code, "%02X", Family & 0xFF);
    // A DS1825 and a MAX31850 share their code: which one it is shows in its scratchpad.
    if ((Family & 0xFF) == famDS1825)
        return std::string("DS1825 or MAX31850 (family ") + Code +
               "): 1-Wire digital thermometer with address pins, or thermocouple interface";
    if (const TFamily* F = FindFamily(Family))
        return std::string(F->Name) + " (family " + Code + "): " + std::string(F->Description);
    return std::string("Unknown device (family ") + Code + ")";
}

std::string PortTypeText(int PortType) {
    switch (PortType) {
    case ptDS9097E:
        return "DS9097E passive serial adapter driver";
    case ptDS1410E:
        return "DS1410E parallel adapter: no driver on this system";
    case ptDS9097U:
        return "DS9097U serial adapter (DS2480B line driver) driver";
    case ptDS1490:
        return "DS1490 USB adapter (DS2490 bridge) driver";
    case ptW1:
        return "Kernel 1-Wire master driver (netlink, or the w1_therm files)";
    default:
        return "Unknown port type";
    }
}
} // namespace

TBusApi::TBusApi(TAdapterOpener OpenFn) : Opener(std::move(OpenFn)) {}
TBusApi::~TBusApi() = default;

TBusApi::TSession* TBusApi::Find(int32_t Handle) {
    const auto It = Sessions.find(Handle);
    return It == Sessions.end() ? nullptr : &It->second;
}

TBusApi::TSession* TBusApi::BusSession(int32_t Handle) {
    TSession* S = Find(Handle);
    if (S)
        S->FirstOfFamily.reset();
    Reason.clear();
    return Expired() ? nullptr : S;
}

bool TBusApi::Expired() const {
    return Deadline && std::chrono::steady_clock::now() >= *Deadline;
}

void TBusApi::SetDeadline(std::optional<std::chrono::steady_clock::time_point> Value) {
    Deadline = Value;
}

int16_t TBusApi::Refused(int32_t Handle) {
    if (!Find(Handle))
        return errSessionNotValid;
    Reason = "the adapter answers too slowly: the time allowed for the work is up";
    return errPortNotAvailable;
}

int16_t TBusApi::Failed(const TAdapterError& E) {
    Reason = E.what();
    return static_cast<int16_t>(E.Code);
}

onewire::TOneWireAdapter* TBusApi::AdapterOf(int32_t Handle) const {
    const auto It = Sessions.find(Handle);
    return It == Sessions.end() ? nullptr : It->second.Adapter.get();
}

uint64_t TBusApi::Resyncs() const {
    uint64_t Sum = EndedResyncs;
    for (const auto& [Handle, S] : Sessions)
        Sum += S.Adapter->Resyncs;
    return Sum;
}

int32_t TBusApi::TMExtendedStartSession(int PortNum, int PortType) {
    Reason.clear();
    int Code = errPortNotAvailable;
    auto Adapter = Opener ? Opener(PortType, PortNum, Code, Reason) : nullptr;
    if (!Adapter)
        return Code < 0 ? Code : 0;
    const int32_t Handle = NextHandle++;
    Sessions[Handle] = TSession{PortType, std::move(Adapter), false, std::nullopt};
    return Handle;
}

int16_t TBusApi::TMSetup(int32_t Handle) {
    TSession* S = BusSession(Handle);
    if (!S)
        return 0;
    try {
        return static_cast<int16_t>(S->Adapter->Setup());
    } catch (const TAdapterError& E) {
        Reason = E.what();
        return onewire::setupNotPresent;
    }
}

int16_t TBusApi::TMTouchReset(int32_t Handle) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    S->PrimedPullup = false;
    try {
        switch (S->Adapter->Reset()) {
        case TResetResult::Presence:
            return 1;
        case TResetResult::AlarmingPresence:
            return 2;
        case TResetResult::Short:
            return 3;
        case TResetResult::NoPresence:
            return 0;
        }
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
    return 0;
}

int16_t TBusApi::TMEndSession(int32_t Handle) {
    const auto It = Sessions.find(Handle);
    if (It == Sessions.end())
        return 0;
    EndedResyncs += It->second.Adapter->Resyncs;
    Sessions.erase(It);
    return 1;
}

int16_t TBusApi::TMValidSession(int32_t Handle) const {
    return Sessions.count(Handle) ? 1 : 0;
}

std::string TBusApi::TMGetTypeVersion(int PortType) const {
    for (const auto& [Handle, S] : Sessions)
        if (S.PortType == PortType)
            return S.Adapter->Description();
    return PortTypeText(PortType);
}

namespace {
bool SameFamily(int A, int B) {
    return (A & 0x7F) == (B & 0x7F);
}
} // namespace

int16_t TBusApi::TMFamilySearchSetup(int32_t Handle, TMState& State, int Family) {
    TSession* S = Find(Handle);
    if (!S)
        return errSessionNotValid;
    onewire::TargetFamily(State.Search, static_cast<uint8_t>(Family));
    State.Family = Family & 0xFF;
    State.FirstPass = true;
    State.FoundAhead = false;
    if (S->FirstOfFamily && SameFamily(S->FirstOfFamily->Rom[0], Family)) {
        State.Search = *S->FirstOfFamily;
        State.FirstPass = false;
        State.FoundAhead = true;
    }
    S->FirstOfFamily.reset();
    return 1;
}

int16_t TBusApi::TMNext(int32_t Handle, TMState& State) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    const bool FirstPass = State.FirstPass;
    State.FirstPass = false;
    if (State.FoundAhead) {
        State.FoundAhead = false;
    } else {
        try {
            if (!onewire::SearchNext(*S->Adapter, State.Search, 0xF0))
                return 0;
        } catch (const TAdapterError& E) {
            return Failed(E);
        }
        if (State.Family >= 0 && !SameFamily(State.Search.Rom[0], State.Family)) {
            // Devices come in the order of their ROM codes, family first: the family searched
            // for has no more devices.
            if (FirstPass)
                S->FirstOfFamily = State.Search;
            State.Search.LastDevice = true;
            return 0;
        }
    }
    for (size_t i = 0; i < 8; ++i)
        State.Rom[i] = State.Search.Rom[i];
    return 1;
}

int16_t TBusApi::TMRom(int32_t Handle, TMState& State, TRom& Rom) {
    if (!Find(Handle))
        return errSessionNotValid;
    if (Rom[0] == 0)
        Rom = State.Rom;
    else
        State.Rom = Rom;
    return 1;
}

int16_t TBusApi::TMAccess(int32_t Handle, TMState& State) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    S->PrimedPullup = false;
    try {
        return Answered(S->Adapter->Access(ToCode(State.Rom))) ? 1 : 0;
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
}

int16_t TBusApi::AccessBlock(int32_t Handle, TMState& State, uint8_t* Buffer, int16_t Length) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    S->PrimedPullup = false;
    try {
        const std::span<uint8_t> Data(Buffer, static_cast<size_t>(std::max<int16_t>(Length, 0)));
        return Answered(S->Adapter->AccessBlock(ToCode(State.Rom), Data)) ? 1 : 0;
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
}

int16_t TBusApi::SearchAccess(int32_t Handle, TMState& State, uint8_t Command) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    S->PrimedPullup = false;
    try {
        return S->Adapter->SearchAccess(Command, ToCode(State.Rom)) ? 1 : 0;
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
}

int16_t TBusApi::TMStrongAccess(int32_t Handle, TMState& State) {
    return SearchAccess(Handle, State, 0xF0);
}

int16_t TBusApi::TMStrongAlarmAccess(int32_t Handle, TMState& State) {
    return SearchAccess(Handle, State, 0xEC);
}

int16_t TBusApi::TMAutoOverDrive(int32_t Handle, TMState&, int) {
    // Every supported adapter runs the bus at standard speed, which every device understands.
    return Find(Handle) ? 1 : errSessionNotValid;
}

int16_t TBusApi::TMTouchByte(int32_t Handle, int16_t Byte) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    try {
        const bool Pullup = S->PrimedPullup;
        S->PrimedPullup = false;
        if (Pullup)
            S->Adapter->PrimeStrongPullup();
        return S->Adapter->TouchByte(static_cast<uint8_t>(Byte));
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
}

int16_t TBusApi::TMTouchBit(int32_t Handle, int16_t Bit) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    try {
        return S->Adapter->TouchBit(Bit != 0) ? 1 : 0;
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
}

int16_t TBusApi::TMBlockStream(int32_t Handle, uint8_t* Buffer, int16_t Length) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    S->PrimedPullup = false;
    if (Length <= 0)
        return 0;
    try {
        S->Adapter->TouchBlock(std::span<uint8_t>(Buffer, static_cast<size_t>(Length)));
        return Length;
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
}

uint16_t TBusApi::TMCRC(int Length, const uint8_t* Data, uint16_t Crc, int CrcType) {
    (void)CrcType; // only the 8-bit CRC is used
    auto Value = static_cast<uint8_t>(Crc);
    for (int i = 0; i < Length; ++i)
        Value = onewire::Crc8Update(Value, Data[i]);
    return Value;
}

int16_t TBusApi::TMOneWireLevel(int32_t Handle, int Operation, int Level, int Prime) {
    TSession* S = BusSession(Handle);
    if (!S)
        return Refused(Handle);
    if (Operation != 0)
        return 0;
    try {
        if (Level == 1 && Prime == 2) {
            S->PrimedPullup = true;
        } else {
            S->PrimedPullup = false;
            S->Adapter->EndStrongPullup();
        }
    } catch (const TAdapterError& E) {
        return Failed(E);
    }
    return 1;
}

int16_t TBusApi::TMGetFamilySpec(int32_t Handle, TMState& State, TFamilySpec& Spec) {
    if (!Find(Handle))
        return errSessionNotValid;
    Spec = TFamilySpec{};
    const std::string Text = FamilyDescription(State.Rom[0] & 0xFF);
    std::memcpy(Spec.Description.data(), Text.data(),
                std::min(Text.size(), Spec.Description.size() - 1));
    return 1;
}

} // namespace vantrel::devices

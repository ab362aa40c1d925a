#pragma once
// The 1-Wire interface the device lists work through: sessions identified by handles, ROM search
// and selection, byte and block transfers, CRC, line level and family descriptions. Results are
// the small integers the device lists rely on; a session's bus traffic goes through the adapter
// driver chosen for its port (devices/AdapterFactory), so drivers are interchangeable.

#include "devices/DeviceRecord.h"
#include "onewire/OneWireAdapter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::devices {

// Port types of the interface.
inline constexpr int ptDS9097E = 1;
inline constexpr int ptDS1410E = 2;
inline constexpr int ptDS9097U = 5;
inline constexpr int ptDS1490 = 6;
inline constexpr int ptW1 = 7; // kernel 1-Wire master

// The per-operation work area: search position and the selected ROM.
struct TMState {
    onewire::TSearchState Search;
    TRom Rom{};
    // The family a search set up by TMFamilySearchSetup is confined to (-1: any), and whether
    // its first pass is still to come.
    int Family = -1;
    bool FirstPass = false;
    // The device in Search was found ahead: the next TMNext hands it out without a pass.
    bool FoundAhead = false;
};

// Opens the driver for a port: a driver, or null with Code (< 0) and the system's Reason.
using TAdapterOpener = std::function<std::unique_ptr<onewire::TOneWireAdapter>(
    int PortType, int PortNum, int& Code, std::string& Reason)>;

class TBusApi {
public:
    explicit TBusApi(TAdapterOpener Opener);
    ~TBusApi();
    TBusApi(const TBusApi&) = delete;
    TBusApi& operator=(const TBusApi&) = delete;

    // > 0 handle; 0 none; < 0 result code (-201 no driver, -250 port cannot be opened).
    int32_t TMExtendedStartSession(int PortNum, int PortType);
    // 1 ok; 2 shorted; 3 network or adapter not present; 4 not supported.
    int16_t TMSetup(int32_t Handle);
    // 1 presence, 2 alarming presence, 0 no presence, 3 shorted; < 0 adapter failure.
    int16_t TMTouchReset(int32_t Handle);
    int16_t TMEndSession(int32_t Handle);
    int16_t TMValidSession(int32_t Handle) const;
    std::string TMGetTypeVersion(int PortType) const;
    int16_t TMFamilySearchSetup(int32_t Handle, TMState& State, int Family);
    // 1 when a device is under the cursor after the next search pass.
    int16_t TMNext(int32_t Handle, TMState& State);
    // Rom[0] == 0: returns the ROM under the cursor; otherwise selects Rom. 1 = ok.
    int16_t TMRom(int32_t Handle, TMState& State, TRom& Rom);
    // Reset and match ROM of the selected device: 1 when a presence pulse answered.
    int16_t TMAccess(int32_t Handle, TMState& State);
    // Reset, match ROM of the selected device, then Length bytes touched in place, in one
    // transfer where the adapter can: 1 when a presence pulse answered (Buffer then holds what
    // the bus read back), 0 when none did, < 0 on an adapter failure.
    int16_t AccessBlock(int32_t Handle, TMState& State, uint8_t* Buffer, int16_t Length);
    // Selects the device by a search for its ROM (does not toggle a DS2405): 1 = it answered.
    int16_t TMStrongAccess(int32_t Handle, TMState& State);
    // The same with the alarm search: 1 = the device is in its alarm state (a DS2405: output on).
    int16_t TMStrongAlarmAccess(int32_t Handle, TMState& State);
    int16_t TMAutoOverDrive(int32_t Handle, TMState& State, int Enable);
    // The byte read back, or < 0 on an adapter failure.
    int16_t TMTouchByte(int32_t Handle, int16_t Byte);
    int16_t TMTouchBit(int32_t Handle, int16_t Bit);
    // Touches Length bytes in place (no reset); returns Length, or < 0 on failure.
    int16_t TMBlockStream(int32_t Handle, uint8_t* Buffer, int16_t Length);
    // 8-bit CRC (CrcType 0) of Length bytes, continuing from Crc.
    static uint16_t TMCRC(int Length, const uint8_t* Data, uint16_t Crc, int CrcType);
    // Operation 0 = set; Level 0 normal, 1 strong pull-up; Prime 0 now, 2 after the next byte.
    int16_t TMOneWireLevel(int32_t Handle, int Operation, int Level, int Prime);
    int16_t TMGetFamilySpec(int32_t Handle, TMState& State, TFamilySpec& Spec);

    // Why the last session start or bus operation failed, in the system's words (empty if not
    // known).
    const std::string& LastReason() const { return Reason; }
    // Bus operations after Deadline fail at once with -250 (the command that set it took too
    // long, as with an adapter that answers too slowly); none by default.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> Deadline);
    onewire::TOneWireAdapter* AdapterOf(int32_t Handle) const;
    // Re-synchronisations of the adapters of every session so far, ended sessions included.
    uint64_t Resyncs() const;

private:
    struct TSession {
        int PortType = 0;
        std::unique_ptr<onewire::TOneWireAdapter> Adapter;
        bool PrimedPullup = false;
        // A family search's first pass that met the first device of another family (the family
        // it was set up for is absent): a search set up for that family next would take the very
        // same path, so it starts from this result. Kept only until the next bus operation.
        std::optional<onewire::TSearchState> FirstOfFamily;
    };
    TSession* Find(int32_t Handle);
    // Find for an operation that uses the bus.
    // Null also when the deadline has passed (Expired() tells).
    TSession* BusSession(int32_t Handle);
    bool Expired() const;
    // The result of an operation on Handle that BusSession refused.
    int16_t Refused(int32_t Handle);
    int16_t Failed(const onewire::TAdapterError& E);
    int16_t SearchAccess(int32_t Handle, TMState& State, uint8_t Command);

    TAdapterOpener Opener;
    std::map<int32_t, TSession> Sessions;
    int32_t NextHandle = 1;
    uint64_t EndedResyncs = 0; // of the adapters of ended sessions
    std::string Reason;
    std::optional<std::chrono::steady_clock::time_point> Deadline;
};

} // namespace vantrel::devices

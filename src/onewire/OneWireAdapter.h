#pragma once
// What every 1-Wire adapter driver offers. The session layer (devices/TBusApi) speaks only to this
// interface, so the simulated network, the serial adapters and later the USB adapter are
// interchangeable.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::onewire {

// ROM code bytes: [0] family, [1..6] serial number, [7] CRC.
using TRomCode = std::array<uint8_t, 8>;

enum class TResetResult { Presence, AlarmingPresence, Short, NoPresence };

// Results of Setup(), as the 1-Wire interface reports them.
inline constexpr int setupOk = 1;
inline constexpr int setupShorted = 2;
inline constexpr int setupNotPresent = 3;
inline constexpr int setupNotSupported = 4;

// The operation cannot be done through this adapter (a kernel master offers no bit-level access,
// the sysfs files no raw bus traffic).
inline constexpr int linkNotSupported = -3;
// A value could not be written into the device.
inline constexpr int linkWriteFailed = -301;

// The link to the adapter failed (no answer, garbage, the device vanished). Code is the result
// code the 1-Wire interface reports for it; What() keeps the system's reason for the user.
class TAdapterError : public std::runtime_error {
public:
    TAdapterError(int ResultCode, const std::string& Reason)
        : std::runtime_error(Reason), Code(ResultCode) {}
    int Code;
};

// State of a ROM search between passes.
struct TSearchState {
    TRomCode Rom{};
    int LastDiscrepancy = 0; // 1-based bit position, 0 = none
    int LastFamilyDiscrepancy = 0;
    bool LastDevice = false;
};

class TOneWireAdapter {
public:
    virtual ~TOneWireAdapter() = default;

    // Prepares the adapter and checks the bus: setupOk, setupShorted, setupNotPresent or
    // setupNotSupported.
    virtual int Setup() = 0;
    virtual TResetResult Reset() = 0;
    // Writes a bit (a 1 is a read slot) and returns the bit seen on the bus.
    virtual bool TouchBit(bool Bit) = 0;
    // Writes a byte LSB first; returns what the bus read back (the wired AND).
    virtual uint8_t TouchByte(uint8_t Byte);
    // Touches every byte of Data in place.
    virtual void TouchBlock(std::span<uint8_t> Data);
    // One pass of the ROM search with Command (0xF0 all devices, 0xEC devices in alarm),
    // reset included. Updates State; false when no device answered or the ROM's CRC is wrong.
    virtual bool SearchPass(uint8_t Command, TSearchState& State);
    // Reset followed by Match ROM of Rom; returns what the reset found. A driver may send both
    // in one transfer.
    virtual TResetResult Access(const TRomCode& Rom);
    // Reset, Match ROM of Rom, then Data touched in place when a device answered the reset;
    // returns what the reset found. A driver may do it all in one transfer (a sensor's reading
    // then costs one exchange with the adapter).
    virtual TResetResult AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data);
    // Reset, then a search pass with Command (0xF0, or 0xEC among devices in alarm) that follows
    // Rom: true when that device answered it, and it stays selected. Unlike Access it does not
    // toggle a DS2405. By default one search pass steered to Rom, so a driver that accelerates
    // the search accelerates this too; a driver may do it in one command.
    virtual bool SearchAccess(uint8_t Command, const TRomCode& Rom);
    // Strong pull-up after the next TouchByte, until EndStrongPullup or the next reset.
    virtual void PrimeStrongPullup() {}
    virtual void EndStrongPullup() {}
    // A short description of the driver and where it is connected.
    virtual std::string Description() const = 0;

    // Something the user should know that is no failure of the operation at hand (a phantom
    // device ignored); one line for the journal. Called only when set.
    std::function<void(const std::string&)> OnNotice;
    // How often the adapter lost its state after a failed transfer and was set up again in the
    // middle of the session (a DS2480B re-synchronised, a DS2490 reset): a sign of a bad cable or
    // a flaky USB link even when the retried operation went through.
    uint64_t Resyncs = 0;
};

// Search helpers. Target a family: prime State so the next pass starts at that family code.
void TargetFamily(TSearchState& State, uint8_t Family);
// Runs the next pass after State; false once the last device was found or none answered.
bool SearchNext(TOneWireAdapter& Adapter, TSearchState& State, uint8_t Command);
bool RomCrcValid(const TRomCode& Rom);
// One search pass over devices whose ROMs are known (a kernel master searches the whole bus at
// once): updates State exactly as the bit-by-bit walk over the same devices would.
bool SearchAmong(const std::vector<TRomCode>& Roms, TSearchState& State);
// A ROM as the kernel names the device: "28-0000035d3ba2" (family, serial number high byte first).
std::string KernelRomName(const TRomCode& Rom);

// Bit N of a ROM, least significant bit of byte 0 first (the order a search walks).
inline bool RomBit(const TRomCode& Rom, int N) {
    return (Rom[static_cast<size_t>(N / 8)] >> (N % 8)) & 1;
}

// The strong pull-up an adapter holds after a byte: it powers a conversion or a copy for at
// least the time asked, and ending it sooner first sleeps out the rest.
class TPullupHold {
public:
    void Start(int MinimumMs);
    bool IsOn() const { return On; }
    // The adapter was reset: the pull-up is gone, nothing to wait for.
    void Drop() { On = false; }
    // Sleeps out what is left of the hold and ends it; false when none was on.
    bool End();

private:
    bool On = false;
    int64_t UntilMs = 0;
};

} // namespace vantrel::onewire

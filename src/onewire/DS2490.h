#pragma once
// The DS1490/DS9490 USB adapter: a DS2490 USB-to-1-Wire bridge. Commands go to the chip as vendor
// requests on endpoint 0 (control, communication and mode commands), bus data through the bulk
// endpoints, and the chip's status and result registers come from the interrupt endpoint.
// A block is one bulk transfer each way, Access is the chip's match-access command (reset and
// match ROM in one command), a sensor's reading (reset, match ROM, scratchpad) one block I/O
// command with a reset first, a search pass is one search-access command that also collects
// the next ROMs of the same search, so the following passes cost no bus traffic, and selecting a
// device by a search for its ROM is one search-access command too.
// The bus runs at flexible speed with the timing suited to long lines. A strong pull-up follows
// Convert T and Copy Scratchpad (and any byte the caller primes) and lasts until the next bus
// operation; the caller's wait for the conversion sleeps.
// Every command is followed by a wait for the chip to be idle, which also collects its result
// registers, so no result is left to be taken for the next command's.
// After a stall, a time-out or garbage the chip is reset and set up again before the next
// operation; an unplugged adapter fails every operation with linkPortNotAvailable.

#include "onewire/OneWireAdapter.h"
#include "onewire/UsbTransport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::onewire {

// The chip's USB interface.
namespace ds2490 {
inline constexpr uint16_t VendorId = 0x04FA;
inline constexpr uint16_t ProductId = 0x2490;
inline constexpr int Interface = 0;
inline constexpr int AltSetting = 3; // 1 ms interrupt polling, 64-byte bulk packets
inline constexpr uint8_t EpStatus = 0x81;
inline constexpr uint8_t EpDataOut = 0x02;
inline constexpr uint8_t EpDataIn = 0x83;
inline constexpr size_t FifoSize = 128;

// Vendor request numbers.
inline constexpr uint8_t ControlCmd = 0;
inline constexpr uint8_t CommCmd = 1;
inline constexpr uint8_t ModeCmd = 2;

// Control commands.
inline constexpr uint16_t CtlResetDevice = 0x0000;
inline constexpr uint16_t CtlStartExe = 0x0001;
inline constexpr uint16_t CtlResumeExe = 0x0002;
inline constexpr uint16_t CtlHaltExeIdle = 0x0003;
inline constexpr uint16_t CtlHaltExeDone = 0x0004;
inline constexpr uint16_t CtlFlushCommCmds = 0x0007;
inline constexpr uint16_t CtlFlushRcvBuffer = 0x0008;
inline constexpr uint16_t CtlFlushXmtBuffer = 0x0009;

// Mode commands and their values.
inline constexpr uint16_t ModPulseEn = 0x0000;
inline constexpr uint16_t ModSpeedChangeEn = 0x0001;
inline constexpr uint16_t Mod1WireSpeed = 0x0002;
inline constexpr uint16_t ModStrongPuDuration = 0x0003;
inline constexpr uint16_t ModPulldownSlewRate = 0x0004;
inline constexpr uint16_t ModProgPulseDuration = 0x0005;
inline constexpr uint16_t ModWrite1LowTime = 0x0006;
inline constexpr uint16_t ModDsoW0Trec = 0x0007;
inline constexpr uint16_t PulseSpue = 0x02;
inline constexpr uint16_t SpeedFlexible = 1;

// Communication commands (low byte) and their flags.
inline constexpr uint16_t CommSetDuration = 0x0012;
inline constexpr uint16_t CommBitIo = 0x0020;
inline constexpr uint16_t CommPulse = 0x0030;
inline constexpr uint16_t CommReset = 0x0042;
inline constexpr uint16_t CommByteIo = 0x0052;
inline constexpr uint16_t CommMatchAccess = 0x0064;
inline constexpr uint16_t CommBlockIo = 0x0074;
inline constexpr uint16_t CommSearchAccess = 0x00F4;
inline constexpr uint16_t FlagIm = 0x0001;   // execute at once
inline constexpr uint16_t FlagType = 0x0008; // SE (speed), D (bit value), SM (search mode)
inline constexpr uint16_t FlagRst = 0x0100;  // 1-Wire reset first
inline constexpr uint16_t FlagIcp = 0x0200;  // no data back
inline constexpr uint16_t FlagNtf = 0x0400;  // result register also without an error
inline constexpr uint16_t FlagF = 0x0800;    // clear the buffers on an error
inline constexpr uint16_t FlagSpu = 0x1000;  // strong pull-up after the command's last slot
inline constexpr uint16_t FlagRts = 0x4000;  // search: return the discrepancy information

// Status packet: 16 bytes of registers, then one result byte per reported command.
inline constexpr size_t StatusSize = 16;
inline constexpr size_t StatusFlags = 8;
inline constexpr size_t StatusDataIn = 13; // bytes waiting on the bulk IN endpoint
inline constexpr uint8_t StSpua = 0x01;    // strong pull-up active
inline constexpr uint8_t StHalt = 0x10;
inline constexpr uint8_t StIdle = 0x20;
// Result register flags.
inline constexpr uint8_t ResultDetect = 0xA5; // a device arrived on the bus (not an error)
inline constexpr uint8_t ResultNrs = 0x01;    // no presence pulse
inline constexpr uint8_t ResultSh = 0x02;     // short
inline constexpr uint8_t ResultApp = 0x04;    // alarming presence
inline constexpr uint8_t ResultEos = 0x80;    // search ended with fewer devices than asked for
} // namespace ds2490

class TDS2490 : public TOneWireAdapter {
public:
    explicit TDS2490(std::shared_ptr<TUsbTransport> Link);

    int Setup() override;
    TResetResult Reset() override;
    bool TouchBit(bool Bit) override;
    uint8_t TouchByte(uint8_t Byte) override;
    void TouchBlock(std::span<uint8_t> Data) override;
    bool SearchPass(uint8_t Command, TSearchState& State) override;
    TResetResult Access(const TRomCode& Rom) override;
    TResetResult AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) override;
    bool SearchAccess(uint8_t Command, const TRomCode& Rom) override;
    void PrimeStrongPullup() override { PullupPrimed = true; }
    void EndStrongPullup() override;
    std::string Description() const override;
    TUsbTransport& Transport() { return *Link; }

    // ROMs one search-access command may collect: together with the discrepancy information
    // they fill the chip's receive buffer.
    static constexpr int SearchBatch = 15;

private:
    // Starts a bus operation: recovers the chip if needed and ends a running pull-up.
    void Begin();
    void Configure();
    void Recover();
    void Comm(uint16_t Command, uint16_t Index);
    void Mode(uint16_t Setting, uint16_t Value);
    // Reads status packets until the chip is idle (and, for a command given with NTF, has
    // reported its result); returns the result registers (device arrivals left out) and, when
    // asked, how many bytes wait on the bulk IN endpoint.
    std::vector<uint8_t> WaitIdle(bool WantResult, size_t* DataWaiting = nullptr);
    void ReadExact(std::span<uint8_t> Data);
    static TResetResult DecodeReset(const std::vector<uint8_t>& Results);
    uint8_t ByteIo(uint8_t Byte, bool Pullup, int MinimumMs);
    // A block I/O command of up to FifoSize bytes: Flags may ask for a reset first (its result
    // is returned) and a strong pull-up after the last byte.
    TResetResult BlockIo(std::span<uint8_t> Data, uint16_t Flags);
    // Runs a USB step; turns a failed transfer into an AdapterError and marks the chip for
    // recovery (or as gone).
    template <class F> auto Guarded(F&& Step) -> decltype(Step());
    [[noreturn]] void Garbled(const std::string& What);

    std::shared_ptr<TUsbTransport> Link;
    bool NeedRecovery = false;
    bool Gone = false;
    bool PullupPrimed = false;
    TPullupHold Hold;
    bool FunctionNext = false;
    bool RomCommandNext = false;
    // ROMs that the last search-access command found after the one it returned, each with the
    // search state that leads to it.
    std::vector<TSearchState> Batch;
    size_t BatchPos = 0;
    uint8_t BatchCommand = 0;
};

} // namespace vantrel::onewire

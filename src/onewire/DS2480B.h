#pragma once
// The DS9097U adapter: a DS2480B serial line driver on a serial port. The driver keeps the chip
// in command or data mode as the next operation needs, sends every block of bus bytes as one
// serial write answered by one read, searches with the chip's search accelerator (one exchange
// per pass), and puts a strong pull-up on the last bit of a byte for parasite-powered devices:
// when asked to, and by itself after the function commands that need the power (Convert T 0x44
// and Copy Scratchpad 0x48 right after a device was selected, also when a block carries the
// selection and the command). The pull-up lasts until the next bus operation, so it covers the
// caller's wait for the conversion. A sensor's reading (reset, match ROM, read scratchpad) is
// one exchange.
// After a missing or garbled answer the chip's state is unknown: the next operation starts with a
// break and the timing byte again.

#include "onewire/OneWireAdapter.h"
#include "onewire/SerialPort.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::onewire {

// The 16 bytes that ask the search accelerator for the pass after State: the preferred
// direction r_n of ROM bit n is bit 2*(n%4)+1 of byte n/4.
std::array<uint8_t, 16> SearchAcceleratorRequest(const TSearchState& State);

struct TSearchAcceleratorResult {
    TRomCode Rom{};
    int LastZero = 0;       // 1-based position of the last discrepancy where 0 was taken
    int LastFamilyZero = 0; // the same within the family code
    bool NoDevice = false;
};
// Reads the accelerator's answer: discrepancy d_n in bit 2*(n%4), the bit taken in 2*(n%4)+1.
TSearchAcceleratorResult DecodeSearchAccelerator(const std::array<uint8_t, 16>& Reply);

class TDS2480B : public TOneWireAdapter {
public:
    // Opens the port; throws AdapterError(linkPortNotAvailable) when it cannot.
    explicit TDS2480B(const std::string& Path);

    int Setup() override;
    TResetResult Reset() override;
    bool TouchBit(bool Bit) override;
    uint8_t TouchByte(uint8_t Byte) override;
    void TouchBlock(std::span<uint8_t> Data) override;
    bool SearchPass(uint8_t Command, TSearchState& State) override;
    TResetResult Access(const TRomCode& Rom) override;
    TResetResult AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) override;
    void PrimeStrongPullup() override { PullupPrimed = true; }
    void EndStrongPullup() override;
    std::string Description() const override;

    TSerialPort& Port() { return *Serial; }

private:
    // Starts a transfer: re-synchronises the chip if needed and ends a running pull-up.
    std::vector<uint8_t> Begin();
    void ToCommandMode(std::vector<uint8_t>& Tx);
    void ToDataMode(std::vector<uint8_t>& Tx);
    static void AppendData(std::vector<uint8_t>& Tx, uint8_t Byte);
    // Appends Byte as eight single-bit commands, the last one followed by the strong pull-up.
    void AppendPulledUpByte(std::vector<uint8_t>& Tx, uint8_t Byte);
    // Reads the answers of AppendPulledUpByte back into the byte read; starts the pull-up.
    uint8_t PulledUpByteRead(std::span<const uint8_t> Rx, int MinimumMs);
    // Writes Tx and reads Rx.size() answers (after the answer of an ended pull-up, if any).
    void Exchange(const std::vector<uint8_t>& Tx, std::span<uint8_t> Rx);
    void Synchronise();
    TResetResult DecodeReset(uint8_t Reply);
    [[noreturn]] void Garbled(const char* What);

    std::unique_ptr<TSerialPort> Serial;
    bool DataMode = false;
    bool NeedSync = true;
    // The chip's state was lost after the session's set-up: the next synchronisation counts.
    bool SyncLost = false;
    bool PullupPrimed = false;
    // The next byte is a function command (a device was just selected), or a ROM command.
    bool FunctionNext = false;
    bool RomCommandNext = false;
    // The running pull-up (an EEPROM copy needs 10 ms of it).
    TPullupHold Pullup;
    size_t PendingPulseAnswer = 0;
    // The single-bit commands of the byte sent with the pull-up, to check their answers.
    std::array<uint8_t, 8> PulledUpBits{};
};

} // namespace vantrel::onewire

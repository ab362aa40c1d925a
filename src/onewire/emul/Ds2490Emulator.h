#pragma once
// An emulated DS2490 USB-to-1-Wire bridge in front of a simulated network, at the level of USB
// transfers: it takes the chip's vendor requests (control, communication and mode commands),
// bulk data both ways and status reads as the chip does, so the real DS2490 driver runs
// against it. Commands run at once when they arrive; a command given while the chip is busy
// with an unending strong pull-up or halted waits in the command buffer, as on the chip.
// Faults: a stalled endpoint, a chip that answers nothing, and an unplug after a given number
// of bytes crossed the bus (in the middle of a block, say).

#include "onewire/SimulatedNetwork.h"
#include "onewire/UsbTransport.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::emul {

class TDs2490Emulator : public onewire::TUsbTransport {
public:
    TDs2490Emulator(std::shared_ptr<onewire::TSimulatedNetwork> Network, std::string Source);

    void Control(uint8_t Request, uint16_t Value, uint16_t Index) override;
    void BulkOut(uint8_t Endpoint, std::span<const uint8_t> Data) override;
    size_t BulkIn(uint8_t Endpoint, std::span<uint8_t> Data) override;
    size_t InterruptIn(uint8_t Endpoint, std::span<uint8_t> Data) override;
    void ClearHalt(uint8_t Endpoint) override;
    std::string Description() const override { return "emulated DS2490 (" + Source + ")"; }

    onewire::TSimulatedNetwork& Network() { return *Net; }

    // Faults. The next bulk or interrupt transfer stalls its endpoint (until cleared).
    bool StallNext = false;
    // Nothing answers: every transfer times out.
    bool Silent = false;
    // Unplugged once this many more bytes crossed the bus (-1: never); then every transfer
    // finds no device.
    int UnplugAfterBusBytes = -1;
    bool Unplugged = false;
    // Plugged in again: the chip is back in its power-up state.
    void PlugIn();
    // The status pipe runs one packet behind a communication command, as on the chip when it
    // prepared the packet before it took the command: the first status read after a command
    // shows the state before it (idle, without the command's result).
    bool StatusLags = false;

    // What the chip holds, for tests: the 16 status registers, and whether a strong pull-up is on.
    std::array<uint8_t, 16> Registers() const;
    bool PullupActive() const { return Pullup; }
    // The last byte whose final slot was followed by a strong pull-up (0x44 for a conversion).
    int LastPulledByte = -1;

    // Traffic, counted for the figures: communication commands, all vendor requests, and all
    // transfers (vendor requests, bulk and interrupt).
    uint64_t Commands = 0;
    uint64_t Requests = 0;
    uint64_t Transfers = 0;

private:
    struct TAbort {}; // the chip was unplugged in the middle of a command
    void PowerUp();
    void Transfer(uint8_t Endpoint);
    void Comm(uint16_t Value, uint16_t Index);
    void RunQueued();
    bool Busy() const { return Pullup || Halted; }
    // Bus operations, counting bytes towards an unplug.
    onewire::TResetResult BusReset();
    bool BusBit(bool Bit);
    uint8_t BusByte(uint8_t Byte);
    // Ends a command: the result register when asked for or on an error, and the buffers
    // cleared on an error when asked for.
    void Finish(uint16_t Value, uint8_t Result);
    void StrongPullup(uint16_t Value, uint8_t Byte);
    void Search(uint16_t Value, uint16_t Index);
    // Resets the bus; the result register flags for what the reset found.
    uint8_t ResetResultCode();
    // A status packet as the chip sends it now: the registers and up to MaxResults result
    // bytes, which it hands over.
    std::vector<uint8_t> TakeStatus(size_t MaxResults);

    std::shared_ptr<onewire::TSimulatedNetwork> Net;
    std::string Source;
    // Mode registers: pulse enable, speed, pull-up and programming pulse durations, slew rate,
    // write-1 low time, sample offset.
    uint8_t PulseEnable = 0, SpeedChangeEnable = 0, Speed = 0, PullupDuration = 0;
    uint8_t ProgDuration = 0, SlewRate = 0, Write1Low = 0, SampleOffset = 0;
    bool Pullup = false;
    uint32_t PullupEnd = 0; // on the network's clock; unused while the pull-up is unending
    bool PullupUnending = false;
    bool Halted = false;
    uint16_t LastCommand = 0;
    std::deque<std::pair<uint16_t, uint16_t>> Queue;
    std::deque<uint8_t> DataOut; // host to bus (EP2)
    std::deque<uint8_t> DataIn;  // bus to host (EP3)
    std::vector<uint8_t> Results;
    std::vector<uint8_t> Prepared; // the packet of the next status read while the status lags
    bool WasAbsent = false;        // the last reset saw no presence pulse
    std::array<bool, 4> Halt{};
};

} // namespace vantrel::emul

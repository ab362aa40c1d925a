#pragma once
// Emulated serial 1-Wire adapters: what the adapter chip answers to any byte sequence from the
// host, in front of a simulated network. The pty server (PtyServer.h) feeds them.

#include "onewire/SimulatedNetwork.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::emul {

class TAdapterEmulator {
public:
    explicit TAdapterEmulator(std::shared_ptr<onewire::TSimulatedNetwork> Network)
        : Net(std::move(Network)) {}
    virtual ~TAdapterEmulator() = default;

    // The host sent a break, or opened the port anew: back to the power-up state.
    virtual void Break() = 0;
    // The host changed the line's settings (its rate is now HostBaud). Returns true when the
    // adapter takes the change for a break.
    virtual bool LineChanged(uint32_t HostBaud) = 0;
    // The host discarded what it had written and the adapter may not have read yet (on a pty a
    // flush drops it; on a serial line it would have been sent long before).
    virtual void HostFlushed() {}
    // Bytes from the host, sent at HostBaud; the adapter's answers are appended to Out.
    virtual void Receive(const uint8_t* Data, size_t Count, uint32_t HostBaud,
                         std::vector<uint8_t>& Out) = 0;
    virtual std::string Name() const = 0;

    onewire::TSimulatedNetwork& Network() { return *Net; }

protected:
    std::shared_ptr<onewire::TSimulatedNetwork> Net;
};

// DS2480B serial line driver (adapter DS9097U).
class TDs2480bEmulator : public TAdapterEmulator {
public:
    using TAdapterEmulator::TAdapterEmulator;
    void Break() override;
    // A break cannot cross a pty: a host that leaves the rate the chip runs at has sent one
    // (after a break the host goes back to 9600 baud). Following the chip to the rate it was
    // told to use is no break.
    bool LineChanged(uint32_t HostBaud) override;
    // Hosts end a search with E3 A5, which has no answer, and may flush at once: a flush while
    // the accelerator runs in data mode means the host finished its search.
    void HostFlushed() override;
    void Receive(const uint8_t* Data, size_t Count, uint32_t HostBaud,
                 std::vector<uint8_t>& Out) override;
    std::string Name() const override { return "DS9097U"; }

    // What the chip holds, for tests.
    bool InDataMode() const { return Mode == Data; }
    uint8_t Parameter(int Code) const { return Params[static_cast<size_t>(Code & 7)]; }
    uint32_t ChipBaud() const;
    bool PullupActive() const { return Pulse; }
    // Strong pull-ups begun right after a time slot, and pulses ended by the host.
    uint64_t PullupsAfterBit = 0;
    uint64_t PulsesEnded = 0;
    // The last bus byte completed with a strong pull-up on its final bit (0x44 for a conversion).
    int LastPulledByte = -1;
    // Bytes ignored because they arrived at a rate the chip was not set to.
    uint64_t GarbledBytes = 0;
    // Some chips answer the timing byte; through a USB converter that answer can arrive late,
    // just before the answer to the next command.
    bool AnswerTimingLate = false;

private:
    void Command(uint8_t Byte, std::vector<uint8_t>& Out);
    void DataByte(uint8_t Byte, std::vector<uint8_t>& Out);
    void TrackBit(bool Bit);

    enum { AwaitTiming, CommandMode, Data } Mode = AwaitTiming;
    bool EscapePending = false;
    bool LateAnswer = false;
    bool Accelerator = false;
    bool Pulse = false;
    bool ArmedPullup = false;
    uint8_t Params[8]{};
    // Bits of the byte being sent through single-bit commands, to tell which byte was pulled up.
    uint8_t BitShift = 0;
    int BitCount = 0;
};

// Passive serial adapter (DS9097E): the UART's own waveform is the bus waveform.
class TPassiveEmulator : public TAdapterEmulator {
public:
    using TAdapterEmulator::TAdapterEmulator;
    void Break() override {}
    bool LineChanged(uint32_t) override { return false; }
    void Receive(const uint8_t* Data, size_t Count, uint32_t HostBaud,
                 std::vector<uint8_t>& Out) override;
    std::string Name() const override { return "DS9097E"; }
};

std::unique_ptr<TAdapterEmulator> MakeEmulator(const std::string& Adapter,
                                               std::shared_ptr<onewire::TSimulatedNetwork> Network);

} // namespace vantrel::emul

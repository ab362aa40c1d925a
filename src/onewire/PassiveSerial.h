#pragma once
// The DS9097E adapter: a passive adapter whose serial line is the 1-Wire bus. A reset is one
// character at 9600 baud; at 115200 baud each character is one time slot (FF writes a 1 or
// reads, 00 writes a 0; the bit read is bit 0 of the echo). A block goes out as one write of
// eight characters per byte and comes back as one read.

#include "onewire/OneWireAdapter.h"
#include "onewire/SerialPort.h"

#include <memory>
#include <string>

namespace vantrel::onewire {

class TPassiveSerial : public TOneWireAdapter {
public:
    // Opens the port; throws AdapterError(linkPortNotAvailable) when it cannot.
    explicit TPassiveSerial(const std::string& Path);

    int Setup() override;
    TResetResult Reset() override;
    bool TouchBit(bool Bit) override;
    uint8_t TouchByte(uint8_t Byte) override;
    void TouchBlock(std::span<uint8_t> Data) override;
    bool SearchPass(uint8_t Command, TSearchState& State) override;
    std::string Description() const override;

    TSerialPort& Port() { return *Serial; }

private:
    // Sends one character per slot and returns the bits read.
    void Slots(const uint8_t* Out, uint8_t* In, size_t Count);

    std::unique_ptr<TSerialPort> Serial;
};

} // namespace vantrel::onewire

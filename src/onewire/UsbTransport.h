#pragma once
// The USB transfers a USB 1-Wire adapter needs, and nothing more: vendor requests without a data
// stage on endpoint 0, bulk transfers each way and interrupt reads. The production link is
// libusb (LibusbTransport); an emulated chip (onewire/emul) serves the same calls in tests and
// for trying the driver without hardware.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace vantrel::onewire {

// Why a transfer failed: the endpoint stalled, nothing answered in time, the device is gone, or
// anything else the host reported.
enum class TUsbFailure { Stall, Timeout, NoDevice, Io };

class TUsbError : public std::runtime_error {
public:
    TUsbError(TUsbFailure Kind, const std::string& Reason)
        : std::runtime_error(Reason), Kind(Kind) {}
    TUsbFailure Kind;
};

class TUsbTransport {
public:
    virtual ~TUsbTransport() = default;

    // A vendor request to the device (request type 0x40) without data.
    virtual void Control(uint8_t Request, uint16_t Value, uint16_t Index) = 0;
    // Writes Data to a bulk OUT endpoint.
    virtual void BulkOut(uint8_t Endpoint, std::span<const uint8_t> Data) = 0;
    // Reads up to Data.size() bytes from a bulk IN endpoint; returns how many came.
    virtual size_t BulkIn(uint8_t Endpoint, std::span<uint8_t> Data) = 0;
    // Reads one packet (up to Data.size() bytes) from an interrupt IN endpoint.
    virtual size_t InterruptIn(uint8_t Endpoint, std::span<uint8_t> Data) = 0;
    // Clears a stalled endpoint.
    virtual void ClearHalt(uint8_t Endpoint) = 0;
    // Where the device is, for messages ("USB 1-1.4").
    virtual std::string Description() const = 0;
};

} // namespace vantrel::onewire

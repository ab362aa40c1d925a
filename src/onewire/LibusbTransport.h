#pragma once
// The USB link to a DS2490 adapter through libusb-1.0. Which adapter: a selector "N" (the N-th
// DS2490, counted in the order of USB bus and port path, so the numbers stay put while the
// adapters stay in their sockets), "BUS-PORT" as Linux names USB ports ("1-1.4"), or the
// adapter's USB serial number. The kernel's own ds2490 module binds the adapter on most systems:
// it is detached for the time the link is open and given back afterwards; when the user may not
// detach it, the error says so and how to fix it.

#include "onewire/UsbTransport.h"

#include <memory>
#include <string>

struct libusb_context;
struct libusb_device_handle;

namespace vantrel::onewire {

class TLibusbTransport : public TUsbTransport {
public:
    // Opens and claims the adapter; throws AdapterError(linkPortNotAvailable) with the reason
    // ("no DS2490 found", no permission, the kernel module holds it).
    static std::shared_ptr<TLibusbTransport> Open(const std::string& Selector);
    ~TLibusbTransport() override;
    TLibusbTransport(const TLibusbTransport&) = delete;
    TLibusbTransport& operator=(const TLibusbTransport&) = delete;

    void Control(uint8_t Request, uint16_t Value, uint16_t Index) override;
    void BulkOut(uint8_t Endpoint, std::span<const uint8_t> Data) override;
    size_t BulkIn(uint8_t Endpoint, std::span<uint8_t> Data) override;
    size_t InterruptIn(uint8_t Endpoint, std::span<uint8_t> Data) override;
    void ClearHalt(uint8_t Endpoint) override;
    std::string Description() const override { return Where; }

    unsigned TimeoutMs = 1000;

private:
    TLibusbTransport() = default;

    libusb_context* Context = nullptr;
    libusb_device_handle* Handle = nullptr;
    std::string Where;
};

} // namespace vantrel::onewire

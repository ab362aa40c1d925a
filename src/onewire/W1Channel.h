#pragma once
// The way to the kernel's 1-Wire subsystem: whole netlink datagrams out and in. The kernel's
// connector socket is one implementation; the emulated kernel master of the tests is another.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantrel::onewire {

class TW1Channel {
public:
    virtual ~TW1Channel() = default;
    // Throws AdapterError when the datagram cannot be sent.
    virtual void Send(std::span<const uint8_t> Datagram) = 0;
    // The next datagram, or an empty one when none came within TimeoutMs.
    virtual std::vector<uint8_t> Receive(int TimeoutMs) = 0;
    // The port id replies are addressed to.
    virtual uint32_t PortId() const = 0;
};

// Opens the netlink connector socket. Throws AdapterError(linkPortNotAvailable) with the reason,
// and with the fix when the kernel refuses an unprivileged program.
std::unique_ptr<TW1Channel> OpenKernelChannel();

// Why the kernel refused (Errno, at What), and what to do about it.
std::string RefusalReason(const std::string& What, int Errno);

} // namespace vantrel::onewire

/*
 * Talks to the kernel's netlink connector through one datagram socket, opened and bound on
 * construction and closed on destruction. The kernel picks the port id at bind time, and callers
 * put it into the requests they encode, so it is fetched before the first send. Failures to open,
 * bind or send throw with a text that RefusalReason builds from errno, while a receive that yields
 * nothing returns an empty vector.
 */
#include "onewire/W1Channel.h"

#include "onewire/OneWireAdapter.h"
#include "onewire/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::onewire {

namespace {
// NETLINK_CONNECTOR; the kernel header that names it is not always installed.
constexpr int netlinkConnector = 11;

class TKernelChannel : public TW1Channel {
public:
    TKernelChannel() {
        Fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, netlinkConnector);
        if (Fd < 0)
            throw TAdapterError(linkPortNotAvailable, RefusalReason("socket", errno));
        // No multicast group: the kernel answers a request to the port that sent it, and only
        // joining a group would need privileges.
        sockaddr_nl Address{};
        Address.nl_family = AF_NETLINK;
        if (bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
            // close may change errno, so the cause is saved first. The destructor does not run
            // when the constructor throws, so the socket has to be closed here.
            const int E = errno;
            close(Fd);
            throw TAdapterError(linkPortNotAvailable, RefusalReason("bind", E));
        }
        // The address was bound with port 0, which lets the kernel choose a free one; the chosen
        // value is read back here.
        socklen_t Length = sizeof Address;
        getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
        Port = Address.nl_pid;
    }
    ~TKernelChannel() override { close(Fd); }

    void Send(std::span<const uint8_t> Datagram) override {
        sockaddr_nl Kernel{};
        Kernel.nl_family = AF_NETLINK;
        if (sendto(Fd, Datagram.data(), Datagram.size(), 0, reinterpret_cast<sockaddr*>(&Kernel),
                   sizeof Kernel) < 0)
            throw TAdapterError(linkPortNotAvailable, RefusalReason("send", errno));
    }

    // A timeout, a poll error and a failed recv all give an empty vector, so callers cannot tell
    // them apart.
    std::vector<uint8_t> Receive(int TimeoutMs) override {
        pollfd P{Fd, POLLIN, 0};
        if (poll(&P, 1, TimeoutMs) <= 0)
            return {};
        std::vector<uint8_t> Buffer(65536);
        const ssize_t N = recv(Fd, Buffer.data(), Buffer.size(), 0);
        if (N <= 0)
            return {};
        Buffer.resize(static_cast<size_t>(N));
        return Buffer;
    }

    uint32_t PortId() const override { return Port; }

private:
    int Fd = -1;
    uint32_t Port = 0;
};
} // namespace

// Permission and missing-protocol errors get advice appended; any other errno gives just the
// strerror text.
std::string RefusalReason(const std::string& What, int Errno) {
    std::string Text = "kernel 1-Wire netlink connector: " + What + ": " + std::strerror(Errno);
    if (Errno == EPERM || Errno == EACCES)
        Text += ". The kernel refuses this program access to its 1-Wire masters: give it the "
                "CAP_NET_ADMIN capability (for the service: AmbientCapabilities=CAP_NET_ADMIN in "
                "its systemd unit), or read the sensors through the w1_therm files without "
                "privileges: [Ports] W1=sysfs:";
    else if (Errno == EPROTONOSUPPORT || Errno == EAFNOSUPPORT)
        Text += ". This kernel has no netlink connector (CONFIG_CONNECTOR); read the sensors "
                "through the w1_therm files: [Ports] W1=sysfs:";
    return Text;
}

std::unique_ptr<TW1Channel> OpenKernelChannel() {
    return std::make_unique<TKernelChannel>();
}

} // namespace vantrel::onewire

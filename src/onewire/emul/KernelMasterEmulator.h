#pragma once
// The kernel's 1-Wire subsystem as its netlink connector answers, in front of simulated
// networks (one per bus master): W1_LIST_MASTERS, master commands (reset, search, alarm search,
// read, write, touch, list slaves) and slave commands (reset and match ROM first), with a data
// reply for each command that returns data and a status reply for each command, laid out and
// numbered as the kernel does (replies carry the request's seq; data replies ack = seq + 1,
// status replies the request's ack). Requests are answered at once; Receive hands the replies
// out in order.

#include "onewire/OneWireAdapter.h"
#include "onewire/SimulatedNetwork.h"
#include "onewire/W1Channel.h"
#include "onewire/W1Netlink.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace vantrel::emul {

class TKernelMasterEmulator : public onewire::TW1Channel {
public:
    void AddMaster(uint32_t Id, std::shared_ptr<onewire::TSimulatedNetwork> Network);

    void Send(std::span<const uint8_t> Datagram) override;
    std::vector<uint8_t> Receive(int TimeoutMs) override;
    uint32_t PortId() const override { return 4242; }

    // Devices the search reports besides the real ones, as noise on a long line does.
    std::vector<onewire::TRomCode> Phantoms;
    // A kernel without the w1 netlink callback: requests go unanswered.
    bool Silent = false;
    // Requests received (each a round trip for the client).
    uint64_t Requests = 0;

private:
    struct TMaster {
        std::shared_ptr<onewire::TSimulatedNetwork> Net;
        std::unique_ptr<onewire::TSimulatedAdapter> Bus;
    };
    void Reply(const onewire::w1::TConnectorMessage& Request, uint32_t Ack,
               onewire::w1::TMessage Message);
    void Error(const onewire::w1::TConnectorMessage& Request, const onewire::w1::TMessage& Message,
               int Errno);
    int Run(TMaster& M, const onewire::w1::TConnectorMessage& Request,
            const onewire::w1::TMessage& Message, onewire::w1::TCommand& C);
    TMaster* MasterOfSlave(const onewire::TRomCode& Rom);

    std::map<uint32_t, TMaster> Masters;
    std::deque<std::vector<uint8_t>> Out;
};

} // namespace vantrel::emul

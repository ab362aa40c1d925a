#pragma once
// A master of the kernel's 1-Wire subsystem (w1-gpio, DS2482 on I2C, any w1 bus master) driven
// through the netlink connector: reset, search and alarm search, and byte transfers, each a
// request that the kernel answers with data and a status per command. The kernel has no bit
// transfers and no strong pull-up on this interface; searches come back whole and are walked
// here, and selecting a device by its search path goes out as one block of time slots.

#include "onewire/OneWireAdapter.h"
#include "onewire/W1Channel.h"
#include "onewire/W1Netlink.h"

#include <memory>
#include <string>
#include <vector>

namespace vantrel::onewire {

class TW1NetlinkAdapter : public TOneWireAdapter {
public:
    // Master "w1_bus_masterN" names the kernel's master N; an empty Master takes the Index-th
    // (1-based) master the kernel lists. Throws AdapterError(linkPortNotAvailable) when the
    // kernel does not answer or has no such master.
    TW1NetlinkAdapter(std::unique_ptr<TW1Channel> Channel, const std::string& Master, int Index);

    int Setup() override;
    TResetResult Reset() override;
    bool TouchBit(bool Bit) override;
    uint8_t TouchByte(uint8_t Byte) override;
    void TouchBlock(std::span<uint8_t> Data) override;
    bool SearchPass(uint8_t Command, TSearchState& State) override;
    TResetResult Access(const TRomCode& Rom) override;
    TResetResult AccessBlock(const TRomCode& Rom, std::span<uint8_t> Data) override;
    bool SearchAccess(uint8_t Command, const TRomCode& Rom) override;
    std::string Description() const override;

    uint32_t MasterId() const { return Id; }
    // Requests answered so far (each one round trip to the kernel).
    uint64_t Exchanges() const { return Requests; }
    // How long to wait for the kernel's answer.
    int TimeoutMs = 10000;
    // The kernel lists its masters at once, or not at all when its w1 subsystem is not loaded.
    static constexpr int ListTimeoutMs = 1000;

private:
    struct TAnswer {
        std::vector<w1::TCommand> Data; // data replies in order
        std::vector<uint8_t> Status;    // one status per command
    };
    TAnswer Exchange(w1::TMessage Request);
    std::vector<uint32_t> ListMasters();
    std::string Name() const;

    std::unique_ptr<TW1Channel> Link;
    uint32_t Id = 0;
    uint32_t Seq = 0;
    uint64_t Requests = 0;
    std::vector<TRomCode> Found; // the last search's devices, walked pass by pass
};

} // namespace vantrel::onewire

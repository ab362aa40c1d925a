#pragma once
// A session on a simulated network, on a virtual clock, for the device list tests. The adapter
// records the bytes written so tests can check what went out on the bus, and can short the bus
// when the next scratchpad block starts.

#include "devices/BusSession.h"
#include "devices/BusApi.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/EventPump.h"

#include <memory>
#include <vector>

namespace vantrel::test {

class RecordingAdapter : public onewire::SimulatedAdapter {
public:
    RecordingAdapter(std::shared_ptr<onewire::SimulatedNetwork> Net, std::vector<uint8_t>& Bytes,
                     int& Matches, bool& ShortOnRead)
        : SimulatedAdapter(std::move(Net), "test"), Bytes(Bytes), Matches(Matches),
          ShortOnRead(ShortOnRead) {}
    uint8_t TouchByte(uint8_t Byte) override {
        if (!InBlock)
            Bytes.push_back(Byte);
        return SimulatedAdapter::TouchByte(Byte);
    }
    void TouchBlock(std::span<uint8_t> Data) override {
        if (!Data.empty() && Data[0] == 0x55)
            ++Matches;
        if (Data.size() == 11 && ShortOnRead)
            Network().Shorted = true;
        InBlock = true;
        SimulatedAdapter::TouchBlock(Data);
        InBlock = false;
    }

private:
    std::vector<uint8_t>& Bytes;
    int& Matches;
    bool& ShortOnRead;
    bool InBlock = false;
};

struct SimBus {
    platform::VirtualEventPump Pump;
    std::shared_ptr<onewire::SimulatedNetwork> Net =
        std::make_shared<onewire::SimulatedNetwork>([this] { return Pump.TickCount(); });
    std::vector<uint8_t> Sent; // bytes sent one by one (not in blocks or search slots)
    int Matches = 0;           // match-ROM frames (addressed accesses)
    bool ShortOnRead = false;
    devices::TBusApi Api{[this](int, int, int&, std::string&) {
        return std::make_unique<RecordingAdapter>(Net, Sent, Matches, ShortOnRead);
    }};
    devices::TBusSession Session{Api};

    onewire::SimThermometer& AddThermometer(uint8_t Family, uint64_t Serial, double Celsius) {
        auto& T = Net->AddThermometer(onewire::MakeRom(Family, Serial));
        T.Celsius.Base = Celsius;
        return T;
    }
    onewire::SimSwitch& AddSwitch(uint64_t Serial) {
        return Net->AddSwitch(onewire::MakeRom(0x05, Serial));
    }
    static devices::TRom RomOf(const onewire::SimChip& Chip) {
        devices::TRom Rom{};
        for (size_t i = 0; i < 8; ++i)
            Rom[i] = Chip.Code()[i];
        return Rom;
    }
};

} // namespace vantrel::test

#pragma once
// A session on a simulated network, on a virtual clock, for the device list tests. The adapter
// records the bytes written so tests can check what went out on the bus, and can short the bus
// when the next scratchpad block starts.

#include "devices/BusApi.h"
#include "devices/BusSession.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/EventPump.h"

#include <memory>
#include <vector>

namespace vantrel::test {

class TRecordingAdapter : public onewire::TSimulatedAdapter {
public:
    TRecordingAdapter(std::shared_ptr<onewire::TSimulatedNetwork> Net, std::vector<uint8_t>& Bytes,
                      int& Matches, bool& ShortOnRead)
        : TSimulatedAdapter(std::move(Net), "test"), Bytes(Bytes), Matches(Matches),
          ShortOnRead(ShortOnRead) {}
    uint8_t TouchByte(uint8_t Byte) override {
        if (!InBlock)
            Bytes.push_back(Byte);
        return TSimulatedAdapter::TouchByte(Byte);
    }
    void TouchBlock(std::span<uint8_t> Data) override {
        if (!Data.empty() && Data[0] == 0x55)
            ++Matches;
        if (Data.size() == 11 && ShortOnRead)
            Network().Shorted = true;
        InBlock = true;
        TSimulatedAdapter::TouchBlock(Data);
        InBlock = false;
    }

private:
    std::vector<uint8_t>& Bytes;
    int& Matches;
    bool& ShortOnRead;
    bool InBlock = false;
};

struct TSimBus {
    platform::TVirtualEventPump Pump;
    std::shared_ptr<onewire::TSimulatedNetwork> Net =
        std::make_shared<onewire::TSimulatedNetwork>([this] { return Pump.TickCount(); });
    std::vector<uint8_t> Sent; // bytes sent one by one (not in blocks or search slots)
    int Matches = 0;           // match-ROM frames (addressed accesses)
    bool ShortOnRead = false;
    devices::TBusApi Api{[this](int, int, int&, std::string&) {
        return std::make_unique<TRecordingAdapter>(Net, Sent, Matches, ShortOnRead);
    }};
    devices::TBusSession Session{Api};

    onewire::TSimThermometer& AddThermometer(uint8_t Family, uint64_t Serial, double Celsius) {
        auto& T = Net->AddThermometer(onewire::MakeRom(Family, Serial));
        T.Celsius.Base = Celsius;
        return T;
    }
    onewire::TSimSwitch& AddSwitch(uint64_t Serial) {
        return Net->AddSwitch(onewire::MakeRom(0x05, Serial));
    }
    static devices::TRom RomOf(const onewire::TSimChip& Chip) {
        devices::TRom Rom{};
        for (size_t i = 0; i < 8; ++i)
            Rom[i] = Chip.Code()[i];
        return Rom;
    }
};

} // namespace vantrel::test

// Exchanges with a DS9097U that the device lists' work costs, counted by the emulated adapter:
// twenty DS18B20 on the bus, with and without a DS2405.

#include "SerialRig.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "devices/Family.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "platform/EventPump.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel;
using namespace vantrel::devices;

namespace {

constexpr int sensorCount = 20;

struct TNetwork {
    explicit TNetwork(bool WithSwitch) {
        for (uint64_t S = 1; S <= sensorCount; ++S)
            Rig.Net->AddThermometer(onewire::MakeRom(0x28, S * 0x0101)).Celsius.Base = 20;
        if (WithSwitch)
            Rig.Net->AddSwitch(onewire::MakeRom(0x05, 0x42));
        Rig.Start();
        Factory.MapPort("COM1", Rig.Path());
        Session.SetPortType(drvDS9097U);
        Session.SetPortNum(1);
        Session.SetActive(true);
        EXPECT_TRUE(Session.GetActive());
        Sensors.SetSession(&Session);
        Sensors.SetSkipFamily(true); // one conversion command for all
        Switches.SetSession(&Session);
    }
    uint64_t Exchanges(const std::function<void()>& Work) {
        Rig.Locked([&] { Rig.Pty().ResetCounters(); });
        Work();
        return Rig.Locked([&] { return Rig.Pty().RoundTrips; });
    }
    void Search() {
        int Total = 0;
        Switches.Search(Total);
        Sensors.Search(Total);
    }
    void Read() {
        Sensors.ConvertAll();
        Sensors.ReadAll();
    }

    platform::TVirtualEventPump Pump;
    test::TSerialRig Rig{"DS9097U", [this] { return Pump.TickCount(); }};
    TAdapterFactory Factory{"", [] { return 0u; }};
    TBusApi Api{Factory.Opener()};
    TBusSession Session{Api};
    TSensorList Sensors{Pump};
    TSwitchList Switches;
};

TEST(BusTraffic, SearchReadAndSwitchStateTakeOneExchangePerStep) {
    TNetwork Bus(true);
    // One search pass per device found and one per family searched (the switches' family and
    // every thermometer family), plus the new switch's first read.
    const uint64_t Families = 1 + ThermometerFamilies().size();
    EXPECT_LE(Bus.Exchanges([&] { Bus.Search(); }), sensorCount + 1 + Families + 3);
    ASSERT_EQ(Bus.Sensors.Count(), sensorCount);
    ASSERT_EQ(Bus.Switches.Count(), 1);
    // Reset, then skip ROM and convert T, the reset before the reads; then one exchange per
    // sensor: reset, match ROM and the scratchpad.
    const uint64_t Read = Bus.Exchanges([&] { Bus.Read(); });
    EXPECT_LE(Read, sensorCount + 3u);
    for (int i = 0; i < sensorCount; ++i)
        EXPECT_EQ(Bus.Sensors.Items(i)->Values[tvStatus], 1);
    // The switch's state and level: a steered search, the level, an alarm search.
    EXPECT_LE(Bus.Exchanges([&] { Bus.Switches.ReadState(Bus.Switches.Items(0)); }), 3u);
    EXPECT_EQ(Bus.Switches.GetLastError(), 0);

    TNetwork Plain(false);
    const uint64_t Search = Plain.Exchanges([&] { Plain.Search(); });
    EXPECT_LE(Search, sensorCount + ThermometerFamilies().size());
    EXPECT_EQ(Plain.Exchanges([&] { Plain.Read(); }), Read)
        << "a switch on the bus costs the sensors' read nothing";
}

} // namespace

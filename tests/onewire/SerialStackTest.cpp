// The sensor and switch lists over the real serial drivers and an emulated adapter on a pty:
// what the user's monitoring does with a DS9097U or DS9097E.

#include "SerialRig.h"
#include "StackLists.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "onewire/emul/AdapterEmulator.h"
#include "platform/EventPump.h"

#include <gtest/gtest.h>

#include <map>

using namespace vantrel;
using namespace vantrel::devices;
using onewire::MakeRom;
using onewire::TRomCode;

namespace {

using test::RomA;
using test::RomB;
using test::RomE3;
using test::RomS;
using test::RomSw;

class SerialStack : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::map<TRomCode, double> Temps = {
            {RomA, 21.5}, {RomB, 22.0}, {RomE3, -7.25}, {RomS, 36.5}};
        for (const auto& [Rom, C] : Temps)
            Rig.Net->AddThermometer(Rom).Celsius.Base = C;
        Rig.Net->AddSwitch(RomSw);
        Rig.Start();
        Factory.MapPort("COM1", Rig.Path());
        Session.SetPortType(std::string(GetParam()) == "DS9097U" ? drvDS9097U : drvDS9097E);
        test::WireLists(Session, Temp, Sw, SessionErrors, Readings);
        Session.SetActive(true);
        ASSERT_TRUE(Session.GetActive());
        int Total = 0;
        ASSERT_EQ(Temp.Search(Total), 4);
        ASSERT_EQ(Sw.Search(Total), 1);
    }
    int IndexOf(const TRomCode& Rom) { return test::IndexOf(Temp, Rom); }
    onewire::TSimThermometer& Chip(const TRomCode& Rom) {
        return dynamic_cast<onewire::TSimThermometer&>(*Rig.Net->Find(Rom));
    }

    platform::TVirtualEventPump Pump;
    test::TSerialRig Rig{GetParam(), [this] { return Pump.TickCount(); }};
    TAdapterFactory Factory{"", [] { return 0u; }};
    TBusApi Api{Factory.Opener()};
    TBusSession Session{Api};
    TSensorList Temp{Pump};
    TSwitchList Sw;
    std::vector<int> SessionErrors;
    std::map<TRomCode, double> Readings;
};

TEST_P(SerialStack, ConvertsAndReadsEverySensorWithAndWithoutSkipRom) {
    for (bool Skip : {true, false}) {
        Readings.clear();
        Temp.SetSkipFamily(Skip);
        Temp.ConvertAll();
        Temp.ReadAll();
        EXPECT_EQ(Readings, (std::map<TRomCode, double>{
                                {RomA, 21.5}, {RomB, 22.0}, {RomE3, -7.25}, {RomS, 36.5}}))
            << "SkipFamily " << Skip;
    }
    EXPECT_TRUE(SessionErrors.empty());
}

TEST_P(SerialStack, WritesLimitsIntoTheSensor) {
    const int I = IndexOf(RomE3);
    ASSERT_GE(I, 0);
    Temp.SetLimits(I, {30, -10});
    EXPECT_EQ(Temp.GetLimits(I), (TLimits{30, -10}));
    Rig.Locked([&] {
        EXPECT_EQ(Chip(RomE3).EepromTH, 30);
        EXPECT_EQ(Chip(RomE3).EepromTL, -10);
    });
}

TEST_P(SerialStack, TogglesTheSwitch) {
    auto Output = [&] {
        return Rig.Locked(
            [&] { return dynamic_cast<onewire::TSimSwitch*>(Rig.Net->Find(RomSw))->Output; });
    };
    EXPECT_FALSE(Sw.GetState(0));
    Sw.SetState(0, true);
    EXPECT_TRUE(Output());
    EXPECT_TRUE(Sw.GetState(0));
    EXPECT_FALSE(Sw.GetLevel(0)) << "the output pulls the line low";
    Sw.SetState(0, false);
    EXPECT_FALSE(Output());
}

TEST_P(SerialStack, ShortedBusDuringMonitoringIsReportedBySession) {
    Rig.Locked([&] { Rig.Net->Shorted = true; });
    Temp.SetSkipFamily(true);
    Temp.ConvertAll();
    Temp.ReadAll();
    EXPECT_EQ(SessionErrors, (std::vector<int>{errShorted, errShorted}));
    EXPECT_TRUE(Readings.empty());
}

TEST_P(SerialStack, SilentAdapterFailsTheReadAndTheNextSessionStartWorks) {
    std::vector<int> SensorErrors;
    Temp.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
        SensorErrors.push_back(Err);
    };
    Temp.ConvertAll();
    Temp.ReadTemperature(0); // the adapter answers: a reading
    Rig.Pty().Mute = true;
    EXPECT_EQ(Temp.ReadTemperature(1), errSensorNotFound - 1000);
    Temp.ReadAll();
    EXPECT_EQ(SensorErrors, (std::vector<int>{errSensorNotFound - 1000}));
    EXPECT_EQ(SessionErrors, (std::vector<int>{errPortNotAvailable}))
        << "the failed reset stops the cycle; an adapter that does not answer is no short";
    EXPECT_NE(Session.LastReason().find("no answer from the adapter"), std::string::npos);
    Rig.Pty().Mute = false;
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    Readings.clear();
    Temp.ReadAll();
    EXPECT_EQ(Readings.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Adapters, SerialStack, ::testing::Values("DS9097U", "DS9097E"));

} // namespace

// The sensor and switch lists over the DS2490 driver and the emulated chip: what the user's
// monitoring does with a DS9490 USB adapter, from the session start to an unplugged adapter.

#include "StackLists.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "devices/Family.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "onewire/DS2490.h"
#include "onewire/emul/Ds2490Emulator.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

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

class UsbStack : public ::testing::Test {
protected:
    void SetUp() override {
        const std::map<TRomCode, double> Temps = {
            {RomA, 21.5}, {RomB, 22.0}, {RomE3, -7.25}, {RomS, 36.5}};
        for (const auto& [Rom, C] : Temps)
            Net->AddThermometer(Rom).Celsius.Base = C;
        Thermometer(RomS).Parasite = true;
        Net->AddSwitch(RomSw);
        Session.SetPortType(drvDS1490);
        test::WireLists(Session, Temp, Sw, SessionErrors, Readings);
    }
    void StartAndSearch() {
        Session.SetActive(true);
        ASSERT_TRUE(Session.GetActive());
        int Total = 0;
        ASSERT_EQ(Temp.Search(Total), 4);
        ASSERT_EQ(Sw.Search(Total), 1);
    }
    int IndexOf(const TRomCode& Rom) { return test::IndexOf(Temp, Rom); }
    onewire::TSimThermometer& Thermometer(const TRomCode& Rom) {
        return dynamic_cast<onewire::TSimThermometer&>(*Net->Find(Rom));
    }
    std::map<TRomCode, double> Expected() const {
        return {{RomA, 21.5}, {RomB, 22.0}, {RomE3, -7.25}, {RomS, 36.5}};
    }

    platform::TVirtualEventPump Pump;
    std::shared_ptr<onewire::TSimulatedNetwork> Net =
        std::make_shared<onewire::TSimulatedNetwork>([this] { return Pump.TickCount(); });
    std::shared_ptr<emul::TDs2490Emulator> Chip = std::make_shared<emul::TDs2490Emulator>(Net, "t");
    // Finds the emulated adapter while it is plugged in, as the USB enumeration would.
    TBusApi Api{[this](int, int, int& Code,
                       std::string& Reason) -> std::unique_ptr<onewire::TOneWireAdapter> {
        if (Chip->Unplugged) {
            Code = errPortNotAvailable;
            Reason = "no DS2490 found";
            return nullptr;
        }
        return std::make_unique<onewire::TDS2490>(Chip);
    }};
    TBusSession Session{Api};
    TSensorList Temp{Pump};
    TSwitchList Sw;
    std::vector<int> SessionErrors;
    std::map<TRomCode, double> Readings;
};

TEST_F(UsbStack, SearchesConvertsAndReadsBothFamilies) {
    StartAndSearch();
    for (bool Skip : {true, false}) {
        Readings.clear();
        Temp.SetSkipFamily(Skip);
        Temp.ConvertAll();
        EXPECT_EQ(Chip->LastPulledByte, 0x44) << "the conversion ran under the strong pull-up";
        Temp.ReadAll();
        EXPECT_EQ(Readings, Expected()) << "SkipFamily " << Skip;
    }
    EXPECT_TRUE(SessionErrors.empty());
    EXPECT_FALSE(Chip->PullupActive());
}

TEST_F(UsbStack, WritesLimitsIntoTheSensorsEeprom) {
    StartAndSearch();
    const int I = IndexOf(RomE3);
    ASSERT_GE(I, 0);
    Temp.SetLimits(I, {30, -10});
    EXPECT_EQ(Temp.GetLimits(I), (TLimits{30, -10}));
    EXPECT_EQ(Thermometer(RomE3).EepromTH, 30);
    EXPECT_EQ(Thermometer(RomE3).EepromTL, -10);
}

TEST_F(UsbStack, TogglesTheSwitch) {
    StartAndSearch();
    auto& Switch = dynamic_cast<onewire::TSimSwitch&>(*Net->Find(RomSw));
    EXPECT_FALSE(Sw.GetState(0));
    Sw.SetState(0, true);
    EXPECT_TRUE(Switch.Output);
    EXPECT_TRUE(Sw.GetState(0));
    EXPECT_FALSE(Sw.GetLevel(0)) << "the output pulls the line low";
    Sw.SetState(0, false);
    EXPECT_FALSE(Switch.Output);
}

TEST_F(UsbStack, ShortedOrAbsentBusAtStartAndDuringMonitoring) {
    Net->Shorted = true;
    Session.SetActive(true);
    Net->Shorted = false;
    Net->Present = false;
    Session.SetActive(true);
    EXPECT_EQ(SessionErrors, (std::vector<int>{errShorted, errNotPresent}));
    EXPECT_FALSE(Session.GetActive());
    Net->Present = true;
    SessionErrors.clear();
    StartAndSearch();
    Net->Shorted = true;
    Temp.SetSkipFamily(true);
    Temp.ConvertAll();
    Temp.ReadAll();
    EXPECT_EQ(SessionErrors, (std::vector<int>{errShorted, errShorted}));
    EXPECT_TRUE(Readings.empty());
}

TEST_F(UsbStack, ReadsEveryThermometerFamilyAndReportsThermocoupleFaults) {
    const TRomCode R22 = MakeRom(0x22, 0x61), R25 = MakeRom(0x3B, 0x62), RTc = MakeRom(0x3B, 0x63),
                   ROpen = MakeRom(0x3B, 0x64), R42 = MakeRom(0x42, 0x65);
    Net->AddThermometer(R22).Celsius.Base = -10.125;
    auto& Ds1825 = Net->AddThermometer(R25);
    Ds1825.Celsius.Base = 30.5;
    Ds1825.AddressPins = 5;
    for (const TRomCode& R : {RTc, ROpen}) {
        auto& T = Net->AddThermometer(R);
        T.Thermocouple = true;
        T.Celsius.Base = 401.75;
        T.PowerOn();
    }
    Thermometer(ROpen).ThermocoupleFault = 1;
    Net->AddThermometer(R42).Celsius.Base = 4.0625;
    std::map<TRomCode, int> Errors;
    Temp.OnError = [&](TComponent*, TSensorInfo* Item, int32_t Err, const std::string&) {
        Errors[test::RomOf(*Item)] = Err;
    };
    Session.SetActive(true);
    int Total = 0;
    ASSERT_EQ(Temp.Search(Total), 9);
    EXPECT_EQ(Temp.Items(IndexOf(R22))->Name.rfind("DS1822_", 0), 0u);
    Temp.ConvertAll();
    Temp.ReadAll();
    auto Want = Expected();
    Want.insert({{R22, -10.125},
                 {R25, 30.5},
                 {RTc, 401.75},
                 {R42, 4.0625},
                 {ROpen, errThermocoupleOpen - 1000.0}});
    EXPECT_EQ(Readings, Want);
    EXPECT_EQ(Errors, (std::map<TRomCode, int>{{ROpen, errThermocoupleOpen - 1000}}));
    EXPECT_EQ(ErrorText(errThermocoupleOpen), "Thermocouple open");
    // The DS1825 and the thermocouple interface share a family code; the scratchpad tells.
    EXPECT_EQ(FamilyName(0x3B, Temp.Items(IndexOf(R25))->Values), "DS1825");
    EXPECT_EQ(FamilyName(0x3B, Temp.Items(IndexOf(RTc))->Values), "MAX31850");
    // A thermocouple interface keeps no limits.
    const int Tc = IndexOf(RTc);
    EXPECT_EQ(Temp.WriteLimits(Temp.Items(Tc), {30, 10}), errNotSupported);
    Temp.SetLimits(IndexOf(R42), {30, -10});
    EXPECT_EQ(Thermometer(R42).EepromTH, 30);
}

TEST_F(UsbStack, StalledReadIsReadAgainOnceTheChipIsSetUpAgain) {
    StartAndSearch();
    Temp.SetSkipFamily(true);
    Temp.ConvertAll();
    std::vector<int> SensorErrors;
    Temp.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
        SensorErrors.push_back(Err);
    };
    Chip->StallNext = true; // the first sensor's transfer
    for (int i = 0; i < Temp.Count(); ++i)
        Temp.ReadTemperature(i);
    EXPECT_EQ(Readings, Expected());
    EXPECT_TRUE(SensorErrors.empty());
    EXPECT_EQ(Temp.Items(0)->LastRead.Retries, 1);
    EXPECT_EQ(Api.Resyncs(), 1u);
    EXPECT_TRUE(SessionErrors.empty());
}

TEST_F(UsbStack, UnplugMidReadFailsTheReadAndTheNextStartWorksWhenBack) {
    StartAndSearch();
    std::vector<int> SensorErrors;
    Temp.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
        SensorErrors.push_back(Err);
    };
    Temp.ConvertAll();
    Chip->UnplugAfterBusBytes = 12; // in the scratchpad block
    EXPECT_EQ(Temp.ReadTemperature(0), errPortNotAvailable - 1000);
    EXPECT_EQ(SensorErrors, (std::vector<int>{errPortNotAvailable - 1000}));
    Session.SetActive(true);
    EXPECT_FALSE(Session.GetActive());
    EXPECT_EQ(SessionErrors, (std::vector<int>{errPortNotAvailable}));
    EXPECT_NE(Session.LastReason().find("no DS2490 found"), std::string::npos);
    Chip->PlugIn();
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    Readings.clear();
    Temp.ConvertAll();
    Temp.ReadAll();
    EXPECT_EQ(Readings, Expected());
}

TEST(UsbTargets, UsbsimRunsTheDriverOverTheEmulatedChip) {
    test::TTempDir Dir;
    Dir.Write("net.json", R"({"devices": [{"type": "DS18B20", "celsius": 19.5}]})");
    platform::TVirtualEventPump Pump;
    TAdapterFactory Factory{Dir.Path(), [&Pump] { return Pump.TickCount(); }};
    Factory.MapPort("USB2", "usbsim:net.json");
    TBusApi Api{Factory.Opener()};
    TBusSession Session{Api};
    Session.SetPortType(drvDS1490);
    Session.SetPortNum(2);
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive()) << Session.LastReason();
    EXPECT_NE(Session.Driver().find("emulated DS2490"), std::string::npos) << Session.Driver();
    TSensorList Temp{Pump};
    Temp.SetSession(&Session);
    int Total = 0;
    ASSERT_EQ(Temp.Search(Total), 1);
    Temp.ConvertAll();
    EXPECT_EQ(Temp.ReadTemperature(0), 19.5);
}

TEST(UsbTargets, NoAdapterSaysNoDs2490Found) {
    TAdapterFactory Factory{"", [] { return 0u; }};
    int Code = 0;
    std::string Reason;
    EXPECT_EQ(Factory.Open(ptDS1490, 4, Code, Reason), nullptr);
    if (Reason.find("attached: ") != std::string::npos && Reason.find(", ") != std::string::npos)
        GTEST_SKIP() << "DS2490 adapters are attached here: " << Reason;
    EXPECT_EQ(Code, errPortNotAvailable);
    EXPECT_NE(Reason.find("no DS2490 found"), std::string::npos) << Reason;
    Factory.MapPort("USB1", "/dev/ttyUSB0");
    EXPECT_EQ(Factory.Open(ptDS1490, 1, Code, Reason), nullptr);
    EXPECT_NE(Reason.find("usb:BUS-PORT"), std::string::npos) << Reason;
}

} // namespace

/*
 * Runs the bus interface against a simulated 1-Wire network, from raw commands up to sessions
 * opened through a port map. TSimBus parses a JSON network, opens a session on it and offers short
 * helpers for searching and for sending commands to one chip. Time comes from a virtual pump, so a
 * conversion finishes only when a test advances the clock. The PortMapping tests replace TSimBus
 * with TAdapterFactory, which turns a port name into a device path or a network file, and check
 * what a session reports when opening fails.
 */
#include "devices/BusApi.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "onewire/Crc8.h"
#include "onewire/NetworkFile.h"
#include "platform/EventPump.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace vantrel;
using namespace vantrel::devices;

namespace {
// ROMs of a mixed network: two DS18B20 differing only in their last serial bit, one with the
// byte E3 in its serial number, a DS18S20 and a DS2405.
const char* const MixedNetwork = R"({"devices": [
  {"type": "DS18B20", "rom": "790000035D3BA228", "celsius": 21.5, "th": 30, "tl": -10},
  {"type": "DS18B20", "celsius": 22.0},
  {"type": "DS18B20", "celsius": -10.125},
  {"type": "DS18S20", "celsius": 25.6875},
  {"type": "DS2405", "output": false, "level": true}
]})";

// The test keeps direct access to Net while the session works on the same network, so it can
// change a chip behind the interface's back and watch the effect. Pump is declared first because
// the network's clock reads it.
struct TSimBus {
    platform::TVirtualEventPump Pump;
    std::shared_ptr<onewire::TSimulatedNetwork> Net;
    // The opener captures this and reads Net only when a session starts, so Net may still be empty
    // here but must be set before the start call in the constructor.
    TBusApi Api{[this](int, int, int&, std::string&) -> std::unique_ptr<onewire::TOneWireAdapter> {
        return std::make_unique<onewire::TSimulatedAdapter>(Net, "test");
    }};
    int32_t H = 0;

    explicit TSimBus(const std::string& Json) {
        std::string Error;
        Net = onewire::ParseNetwork(
            Json, [this] { return Pump.TickCount(); }, Error);
        EXPECT_TRUE(Net) << Error;
        H = Api.TMExtendedStartSession(1, ptDS9097U);
    }
    // The cast isn't checked: i must be the position of a thermometer in the JSON list, as it must
    // be a switch for Switch below.
    onewire::TSimThermometer& Thermo(size_t i) {
        return static_cast<onewire::TSimThermometer&>(*Net->Chips()[i]);
    }
    onewire::TSimSwitch& Switch(size_t i) {
        return static_cast<onewire::TSimSwitch&>(*Net->Chips()[i]);
    }
    // Chips hold their code as bytes while the interface takes wider elements, so the eight values
    // are copied one by one.
    TRom RomOf(size_t i) {
        TRom R{};
        for (size_t k = 0; k < 8; ++k)
            R[k] = Net->Chips()[i]->Code()[k];
        return R;
    }
    // Family is where the walk starts, not a filter, so the result can hold other families. The
    // walk ends when TMNext returns anything but 1.
    std::vector<std::string> Search(int Family) {
        TMState State;
        std::vector<std::string> Found;
        EXPECT_EQ(Api.TMFamilySearchSetup(H, State, Family), 1);
        while (Api.TMNext(H, State) == 1) {
            // A zero ROM asks TMRom to hand out the one just found; a filled one would be set as
            // the current ROM instead.
            TRom Rom{};
            EXPECT_EQ(Api.TMRom(H, State, Rom), 1);
            Found.push_back(SerialIdOf(Rom));
        }
        return Found;
    }
    // Select, send Command, read Count bytes back.
    std::vector<uint8_t> Transaction(const TRom& Rom, std::vector<uint8_t> Bytes) {
        TMState State;
        // TMRom takes its argument by reference and may write to it, so the const ROM can't be
        // passed directly.
        TRom Copy = Rom;
        Api.TMRom(H, State, Copy);
        EXPECT_EQ(Api.TMAccess(H, State), 1);
        // The exchange is in place: what the bus carried replaces what was sent. A command byte
        // comes back as itself, and each 0xFF leaves the line free for the chip to answer in that
        // slot.
        Api.TMBlockStream(H, Bytes.data(), static_cast<int16_t>(Bytes.size()));
        return Bytes;
    }
    std::vector<uint8_t> ReadScratchpad(const TRom& Rom) {
        // One command byte plus nine scratchpad bytes, all sent as 0xFF except the read command
        // 0xBE in front; the echo of that command is dropped from the result.
        std::vector<uint8_t> B(10, 0xFF);
        B[0] = 0xBE;
        B = Transaction(Rom, B);
        return {B.begin() + 1, B.end()};
    }
    // Skips addressing with 0xCC and then sends the convert command 0x44, so all thermometers
    // start together. It returns at once: the new values appear only after the test has advanced
    // Pump by the conversion time.
    void ConvertAll() {
        ASSERT_EQ(Api.TMTouchReset(H), 1);
        Api.TMTouchByte(H, 0xCC);
        Api.TMTouchByte(H, 0x44);
    }
};

// Recomputes the last byte over the first seven, because a ROM with a wrong CRC would be rejected
// and the test would then check that instead of the search.
TRom WithSerialByte(TRom Rom, size_t Index, int Value) {
    Rom[Index] = static_cast<int16_t>(Value);
    onewire::TRomCode Code{};
    for (size_t k = 0; k < 8; ++k)
        Code[k] = static_cast<uint8_t>(Rom[k]);
    Rom[7] = onewire::Crc8(std::span<const uint8_t>(Code.data(), 7));
    return Rom;
}

} // namespace

TEST(SimulatedBus, SearchFindsEveryRomOfAMixedNetwork) {
    // Build ROMs that stress the search: one differing from another in a single bit, one
    // holding E3 (the DS2480B escape byte).
    const TRom Base = {0x28, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0};
    // A keeps byte 1 as it is and only gains a proper CRC; B differs from it in the lowest bit of
    // that byte, so the search has to branch there to find both.
    const TRom A = WithSerialByte(Base, 1, 0x10), B = WithSerialByte(Base, 1, 0x11),
               E = WithSerialByte(Base, 3, 0xE3);
    std::string Json = R"({"devices": [)";
    for (const TRom& R : {A, B, E})
        Json += R"({"type": "DS18B20", "rom": ")" + SerialIdOf(R) + R"("},)";
    Json += R"({"type": "DS18S20"}, {"type": "DS2405"}]})";
    TSimBus Bus(Json);
    const auto Found = Bus.Search(0x28);
    // A family search goes on into the families above it; the callers check the family.
    std::set<std::string> Seen(Found.begin(), Found.end());
    // A set drops duplicates, so equal sizes mean that no chip was found twice.
    EXPECT_EQ(Found.size(), Seen.size());
    for (const TRom& R : {A, B, E})
        EXPECT_TRUE(Seen.count(SerialIdOf(R))) << SerialIdOf(R);
    // The walk goes in the search's own order, which puts family 05 after 10 and 28.
    EXPECT_EQ(Bus.Search(0x05), std::vector<std::string>{SerialIdOf(Bus.RomOf(4))});
    // ROM bits are walked lowest first, with 0 taken before 1. 0x10 and 0x28 first differ in bit
    // 3, which is clear in 0x10, so that family leads. 0x05 has bit 0 set and comes after both.
    const auto S = Bus.Search(0x10);
    EXPECT_EQ(S.front(), SerialIdOf(Bus.RomOf(3)));
}

TEST(SimulatedBus, ScratchpadsCarryTheirCrcAndThePowerOnValue) {
    TSimBus Bus(MixedNetwork);
    auto Pad = Bus.ReadScratchpad(Bus.RomOf(0));
    // Before any conversion the register holds 0x0550, which is 1360 sixteenths or 85 °C, low byte
    // first.
    EXPECT_EQ(Pad[0], 0x50);
    EXPECT_EQ(Pad[1], 0x05);
    // Running the CRC over the data and its own CRC byte gives 0 when they agree, so all nine
    // bytes are passed.
    EXPECT_EQ(onewire::Crc8(Pad), 0);
    Bus.ConvertAll();
    Bus.Pump.Advance(749);
    EXPECT_EQ(Bus.ReadScratchpad(Bus.RomOf(0))[0], 0x50); // not done yet: the previous value
    Bus.Pump.Advance(1);
    Pad = Bus.ReadScratchpad(Bus.RomOf(0));
    // 21.5 * 16 is 344, or 0x0158: the low byte 0x58 comes first and the high byte 0x01 is shifted
    // up.
    EXPECT_EQ(Pad[0] | Pad[1] << 8, 21.5 * 16);
    EXPECT_EQ(onewire::Crc8(Pad), 0);
    const auto Negative = Bus.ReadScratchpad(Bus.RomOf(2));
    // -10.125 * 16 is -162, stored as 0xFF5E; without the cast to 16 bits the joined bytes would
    // read as 65374.
    EXPECT_EQ(static_cast<int16_t>(Negative[0] | Negative[1] << 8), -162); // -10.125 C
}

TEST(SimulatedBus, DS18S20CountRegistersGiveTheTemperatureToASixteenth) {
    // The temperature register itself has steps of half a degree, so a value such as 25.6875 can
    // only come back through the count registers. The list includes whole and half degrees, values
    // just below them, and both signs, where rounding goes wrong first.
    for (double C : {25.6875, 25.0, 24.9375, 25.5, 25.75, -0.0625, -25.0, -25.5, 85.0, -55.0}) {
        TSimBus Bus(R"({"devices": [{"type": "DS18S20", "celsius": )" + std::to_string(C) + "}]}");
        Bus.ConvertAll();
        Bus.Pump.Advance(750);
        const auto Pad = Bus.ReadScratchpad(Bus.RomOf(0));
        ASSERT_EQ(onewire::Crc8(Pad), 0);
        // The value array is filled by hand, as no sensor object does it here: eight scratchpad
        // bytes without the CRC, then the status slot.
        std::vector<int16_t> Values(13, 0);
        std::copy(Pad.begin(), Pad.begin() + 8, Values.begin());
        Values[tvStatus] = 1;
        EXPECT_DOUBLE_EQ(TempDS1820(Values, tfCelsius), C);
        // The count per degree is a divisor, so 0 must switch the calculation to the plain
        // register, which can be off by up to half a degree.
        Values[tvCountPerC] = 0; // half degrees only
        EXPECT_NEAR(TempDS1820(Values, tfCelsius), C, 0.5);
    }
}

TEST(SimulatedBus, ResolutionSetsConversionTimeAndLowBits) {
    TSimBus Bus(R"({"devices": [{"type": "DS18B20", "celsius": 25.0625, "resolution": 9}]})");
    // Each bit less halves the 750 ms of a 12-bit conversion: 750 / 8 is 93.75, rounded up to 94.
    EXPECT_EQ(Bus.Thermo(0).ConversionMs(), 94u);
    Bus.ConvertAll();
    Bus.Pump.Advance(94);
    const auto Pad = Bus.ReadScratchpad(Bus.RomOf(0));
    // 25.0625 is 401 sixteenths or 0x191; clearing the low three bits leaves 0x190.
    EXPECT_EQ(Pad[0], 0x90); // 25.0: the three undefined low bits are 0
    EXPECT_EQ(Pad[4], 0x1F);
}

TEST(SimulatedBus, LimitsSurviveCopyAndRecall) {
    TSimBus Bus(MixedNetwork);
    const TRom Rom = Bus.RomOf(1);
    // The write command 0x4E takes three bytes: high limit, low limit and configuration. The low
    // limit is a signed byte, so -10 is sent as 256 - 10 = 246. Only the scratchpad changes.
    Bus.Transaction(Rom, {0x4E, 30, 246, 0x3F}); // TH 30, TL -10, 11 bits
    auto Pad = Bus.ReadScratchpad(Rom);
    EXPECT_EQ((std::vector<int>{Pad[2], Pad[3], Pad[4]}), (std::vector<int>{30, 246, 0x3F}));
    Bus.Transaction(Rom, {0xB8}); // recall before copying: the EEPROM's old values return
    Pad = Bus.ReadScratchpad(Rom);
    // The network text gives this chip no limits, so its EEPROM still holds the simulation's
    // defaults of 75 and 70 at 12 bits.
    EXPECT_EQ((std::vector<int>{Pad[2], Pad[3], Pad[4]}), (std::vector<int>{75, 70, 0x7F}));
    Bus.Transaction(Rom, {0x4E, 30, 246, 0x3F});
    Bus.Transaction(Rom, {0x48});
    // After 0x48 has copied the first limits to the EEPROM, the scratchpad is overwritten with
    // others, so the recall can show 30 and 246 only if they really were stored.
    Bus.Transaction(Rom, {0x4E, 1, 2, 0x7F});
    Bus.Transaction(Rom, {0xB8});
    Pad = Bus.ReadScratchpad(Rom);
    EXPECT_EQ((std::vector<int>{Pad[2], Pad[3], Pad[4]}), (std::vector<int>{30, 246, 0x3F}));
    EXPECT_EQ(Bus.Thermo(1).EepromTL, -10);
    // Power supply: an externally powered chip answers 1.
    auto Supply = Bus.Transaction(Rom, {0xB4, 0xFF});
    EXPECT_EQ(Supply[1], 0xFF);
}

TEST(SimulatedBus, AlarmSearchFindsSensorsBeyondTheirLimitsAndSwitchesThatAreOn) {
    TSimBus Bus(R"({"devices": [
      {"type": "DS18B20", "celsius": 31, "th": 30, "tl": -10},
      {"type": "DS18B20", "celsius": 20, "th": 30, "tl": -10},
      {"type": "DS18S20", "celsius": -10, "th": 30, "tl": -10},
      {"type": "DS2405", "output": true}, {"type": "DS2405", "output": false}]})");
    TMState State;
    TRom Rom = Bus.RomOf(3);
    Bus.Api.TMRom(Bus.H, State, Rom);
    // A switch that is on answers an alarm search without any conversion; sensors need one first,
    // as the next check shows.
    EXPECT_EQ(Bus.Api.TMStrongAlarmAccess(Bus.H, State), 1);
    Rom = Bus.RomOf(0);
    Bus.Api.TMRom(Bus.H, State, Rom);
    EXPECT_EQ(Bus.Api.TMStrongAlarmAccess(Bus.H, State), 0); // no conversion yet
    Bus.ConvertAll();
    Bus.Pump.Advance(750);
    std::set<std::string> InAlarm;
    onewire::TSearchState S;
    // Goes below TBusApi to the adapter and searches with the alarm command 0xEC, which only chips
    // in alarm answer.
    auto* Adapter = Bus.Api.AdapterOf(Bus.H);
    while (onewire::SearchNext(*Adapter, S, 0xEC))
        InAlarm.insert(onewire::RomText(S.Rom));
    // The sensor at -10 equals its low limit and is counted, so the limit itself already raises
    // the alarm. The one at 20 lies between its limits and the last switch is off; neither
    // answers.
    EXPECT_EQ(InAlarm, (std::set<std::string>{SerialIdOf(Bus.RomOf(0)), SerialIdOf(Bus.RomOf(2)),
                                              SerialIdOf(Bus.RomOf(3))}));
}

TEST(SimulatedBus, SwitchTogglesOnMatchAndReportsItsLevel) {
    TSimBus Bus(MixedNetwork);
    // The steps build on each other: each TMAccess flips the output, so adding or removing one
    // reverses what every later check must expect.
    TMState State;
    TRom Rom = Bus.RomOf(4);
    Bus.Api.TMRom(Bus.H, State, Rom);
    EXPECT_EQ(Bus.Api.TMStrongAccess(Bus.H, State), 1); // a search does not toggle it
    EXPECT_NE(Bus.Api.TMTouchByte(Bus.H, 0xFF), 0);     // level high
    EXPECT_FALSE(Bus.Switch(4).Output);
    EXPECT_EQ(Bus.Api.TMAccess(Bus.H, State), 1); // a match toggles it on
    EXPECT_TRUE(Bus.Switch(4).Output);
    EXPECT_EQ(Bus.Api.TMTouchByte(Bus.H, 0xFF), 0); // pulled low
    // With the output on, the switch answers the alarm search, and being found that way leaves it
    // on; the following match is what turns it off.
    EXPECT_EQ(Bus.Api.TMStrongAlarmAccess(Bus.H, State), 1);
    EXPECT_EQ(Bus.Api.TMAccess(Bus.H, State), 1);
    EXPECT_FALSE(Bus.Switch(4).Output);
    EXPECT_EQ(Bus.Api.TMStrongAlarmAccess(Bus.H, State), 0);
}

TEST(SimulatedBus, FaultsOnDemand) {
    TSimBus Bus(R"({"devices": [
      {"type": "DS18B20", "celsius": 20, "faults": {"crc_every": 2}},
      {"type": "DS18B20", "celsius": 20, "faults": {"absent": true}}]})");
    EXPECT_EQ(onewire::Crc8(Bus.ReadScratchpad(Bus.RomOf(0))), 0);
    // Counts reads of this chip, so a retry after a bad read gets good data again.
    EXPECT_NE(onewire::Crc8(Bus.ReadScratchpad(Bus.RomOf(0))), 0); // every second read
    // Selecting still succeeds, because the other chip answers the reset. Nobody drives the line
    // afterwards, and an idle line reads as ones.
    EXPECT_EQ(Bus.ReadScratchpad(Bus.RomOf(1)), std::vector<uint8_t>(9, 0xFF));
    EXPECT_EQ(Bus.Search(0x28).size(), 1u);
    // With the second chip absent from the start, this leaves no chip to answer a reset.
    Bus.Net->Chips()[0]->Absent = true;
    EXPECT_EQ(Bus.Api.TMTouchReset(Bus.H), 0);
    Bus.Net->Shorted = true;
    // A short has its own reset code, 3, apart from 0 for no answer, and TMSetup reports the same
    // state as 2.
    EXPECT_EQ(Bus.Api.TMTouchReset(Bus.H), 3);
    EXPECT_EQ(Bus.Api.TMSetup(Bus.H), 2);
    Bus.Net->Shorted = false;
    Bus.Net->Present = false;
    // A bus that isn't present gives the same answer as one without chips.
    EXPECT_EQ(Bus.Api.TMTouchReset(Bus.H), 0);
}

TEST(SimulatedBus, InterfaceBasics) {
    TSimBus Bus(MixedNetwork);
    const uint8_t Digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0xA1 is the known check value of the 1-Wire CRC-8 over the digits 1 to 9, so it tests the
    // routine independently of the simulation.
    EXPECT_EQ(TBusApi::TMCRC(9, Digits, 0, 0), 0xA1);
    TMState State;
    TRom Rom = Bus.RomOf(0);
    Bus.Api.TMRom(Bus.H, State, Rom);
    TFamilySpec Spec;
    EXPECT_EQ(Bus.Api.TMGetFamilySpec(Bus.H, State, Spec), 1);
    EXPECT_EQ(std::string(Spec.Description.data()).substr(0, 7), "DS18B20");
    TRom Empty{};
    Bus.Api.TMRom(Bus.H, State, Empty);
    // Passing zeros read the current ROM back and didn't replace it.
    EXPECT_EQ(Empty, Rom);
    EXPECT_EQ(Bus.Api.TMValidSession(Bus.H), 1);
    // No session has this handle, and the call answers with an error code, which the caller must
    // tell apart from a byte read.
    EXPECT_EQ(Bus.Api.TMTouchByte(Bus.H + 1, 0xFF), errSessionNotValid);
    EXPECT_EQ(Bus.Api.TMGetTypeVersion(ptDS9097U), "Simulated 1-Wire network (test)");
    Bus.Api.TMEndSession(Bus.H);
    EXPECT_EQ(Bus.Api.TMValidSession(Bus.H), 0);
}

TEST(PortMapping, DefaultsSettingsAndSimulatedTargets) {
    test::TTempDir Dir;
    Dir.Write("net.json", MixedNetwork);
    platform::TVirtualEventPump Pump;
    TAdapterFactory Factory(Dir.Path(), [&] { return Pump.TickCount(); });
    // Port numbers start at 1 and serial and parallel device names at 0, so COM3 is ttyS2; the USB
    // target keeps its number.
    EXPECT_EQ(Factory.TargetOf(ptDS9097U, 1), "/dev/ttyS0");
    EXPECT_EQ(Factory.TargetOf(ptDS9097E, 3), "/dev/ttyS2");
    EXPECT_EQ(Factory.TargetOf(ptDS1410E, 2), "/dev/parport1");
    EXPECT_EQ(Factory.TargetOf(ptDS1490, 1), "usb:1");
    platform::TIniFile Settings;
    // The first key is in lower case with spaces around the equals sign, and it must still be
    // found as COM1. Its relative file name is looked up in the folder given to the factory.
    Settings.LoadFromText("[Ports]\ncom1 = sim:net.json\nCOM2=/dev/serial/by-id/usb-x\n"
                          "COM3=sim:missing.json\nCOM4=/nonexistent/tty\n");
    Factory.LoadPortMap(Settings);
    EXPECT_EQ(Factory.TargetOf(ptDS9097E, 2), "/dev/serial/by-id/usb-x");

    TBusApi Api(Factory.Opener());
    TBusSession Session(Api);
    // Adapter type and port number together pick the target, so both have to be set before the
    // session is activated.
    Session.SetPortType(drvDS9097U);
    Session.SetPortNum(1);
    Session.SetActive(true);
    EXPECT_TRUE(Session.GetActive());
    EXPECT_NE(Session.Driver().find("net.json"), std::string::npos);

    // Each row fails at a different stage: a network file that isn't there, a device path that
    // isn't there, an adapter type without a driver, and a port number below the first.
    struct TCase {
        TDriver Driver;
        int Port, Code;
        const char* Reason;
    } Cases[] = {{drvDS9097U, 3, errPortNotAvailable, "cannot open the network file"},
                 {drvDS9097U, 4, errPortNotAvailable, "No such file or directory"},
                 {drvDS1410E, 1, errNoDriver, "parallel"},
                 {drvDS9097U, 0, errPortNotAvailable, "COM0: no such port"}};
    for (const TCase& C : Cases) {
        // A new session per row keeps the reason of an earlier failure from satisfying a later
        // check.
        TBusSession S(Api);
        S.SetPortType(C.Driver);
        S.SetPortNum(C.Port);
        int Reported = 0;
        // Called from within SetActive, so Reported is already filled when the checks below run.
        S.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
            Reported = Err;
        };
        S.SetActive(true);
        EXPECT_EQ(Reported, C.Code) << C.Port;
        EXPECT_NE(S.LastReason().find(C.Reason), std::string::npos) << S.LastReason();
    }
}

TEST(PortMapping, ReopeningReadsAChangedOrVanishedNetworkFileAgain) {
    test::TTempDir Dir;
    Dir.Write("net.json", MixedNetwork);
    // No conversion is waited for here, so a clock that stands at 0 is enough.
    TAdapterFactory Factory(Dir.Path(), [] { return 0u; });
    Factory.MapPort("COM1", "sim:net.json");
    TBusApi Api(Factory.Opener());
    TBusSession Session(Api);
    Session.SetPortType(drvDS9097U);
    std::vector<std::string> Errors;
    Session.OnError = [&](TComponent*, TSensorInfo*, int32_t, const std::string& Text) {
        Errors.push_back(Text);
    };
    std::string Error;
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    const auto First = Factory.Network("net.json", Error);

    // Unchanged: the same chips, with whatever state they took on.
    Session.SetActive(true);
    // Activating an open session opens it again, and an unchanged file must give the very same
    // network object; parsing it anew would reset switches and limits.
    EXPECT_EQ(Factory.Network("net.json", Error), First);

    Dir.Write("net.json", R"({"devices": [{"type": "DS18B20", "celsius": 5}]})");
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    // The first file had five chips, so a count of one shows that the new text was read.
    EXPECT_EQ(Factory.Network("net.json", Error)->Chips().size(), 1u);

    std::filesystem::remove(Dir.File("net.json"));
    // The network parsed earlier must not stand in for the missing file: the open session ends up
    // inactive.
    Session.SetActive(true);
    EXPECT_FALSE(Session.GetActive());
    // One message in total: neither of the earlier reopenings reported anything.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Port not available (COM1: " + Dir.File("net.json") +
                             ": cannot open the network file: No such file or directory)");
}

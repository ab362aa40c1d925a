// The sensor and switch lists on a kernel 1-Wire master: over netlink to an emulated kernel, and
// through a fake tree of the kernel's device files written in a temporary folder.

#include "StackLists.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "devices/Family.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "onewire/Crc8.h"
#include "onewire/SerialPort.h"
#include "onewire/W1Channel.h"
#include "onewire/emul/KernelMasterEmulator.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace vantrel;
using namespace vantrel::devices;
using onewire::MakeRom;
using onewire::TRomCode;

namespace {

using test::RomA;
using test::RomE3;
using test::RomOf;
using test::RomS;
using test::RomSw;

// What the monitoring of the window program and the service does with the lists.
struct TLists {
    // Builds the chain that the tests drive: the factory's opener gives Api, Session works on Api,
    // and WireLists joins the lists and the recorders to the session. The port is opened only by
    // SetActive, so a test can still change the factory's settings before Start.
    explicit TLists(TAdapterFactory& Factory) : Api(Factory.Opener()) {
        Session.SetPortType(drvW1);
        test::WireLists(Session, Temp, Sw, SessionErrors, Readings);
        Temp.OnError = [this](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
            SensorErrors.push_back(Err);
        };
    }
    // Opens the session, then searches for sensors and switches; indexes into the lists mean
    // something only after this. When opening fails, ASSERT_TRUE leaves this function alone and
    // the calling test goes on. A second call repeats the searches. Search requires Total, which
    // is not used here.
    void Start() {
        Session.SetActive(true);
        ASSERT_TRUE(Session.GetActive()) << Session.LastReason();
        int Total = 0;
        Temp.Search(Total);
        Sw.Search(Total);
    }
    int IndexOf(const TRomCode& Rom) { return test::IndexOf(Temp, Rom); }

    // Members are built from the top down. Session takes Api and Temp takes Pump, so each must
    // stand below what it uses.
    platform::TVirtualEventPump Pump;
    TBusApi Api;
    TBusSession Session{Api};
    TSensorList Temp{Pump};
    TSwitchList Sw;
    std::vector<int> SessionErrors, SensorErrors;
    // The latest reading by ROM. A failed reading is in here too, as the error code minus 1000.
    std::map<TRomCode, double> Readings;
};

// ---- netlink ----

class NetlinkStack : public ::testing::Test {
protected:
    // The body runs when all the members exist, L included, so chips can be added although the
    // network's clock reads L's pump.
    NetlinkStack() {
        const std::map<TRomCode, double> Temps = {{RomA, 21.5}, {RomE3, -7.25}, {RomS, 36.5}};
        for (const auto& [Rom, C] : Temps)
            Net->AddThermometer(Rom).Celsius.Base = C;
        Net->AddSwitch(RomSw);
        // Each opening makes a new emulator over the same Net, so its request count begins anew
        // while the chips keep their state. The local Kernel hides the member, hence this->Kernel,
        // which only borrows the pointer and is null until the session is first opened.
        Factory.OpenW1Channel = [this] {
            auto Kernel = std::make_unique<emul::TKernelMasterEmulator>();
            Kernel->AddMaster(1, Net);
            this->Kernel = Kernel.get();
            return Kernel;
        };
    }
    onewire::TSimSwitch& Switch() { return dynamic_cast<onewire::TSimSwitch&>(*Net->Find(RomSw)); }

    // The clock is the pump's tick count, so the chips and the lists share one time. L is declared
    // below and not yet built at this point: the lambda may be stored here but not called.
    std::shared_ptr<onewire::TSimulatedNetwork> Net =
        std::make_shared<onewire::TSimulatedNetwork>([this] { return L.Pump.TickCount(); });
    TAdapterFactory Factory{"", [] { return 0u; }};
    emul::TKernelMasterEmulator* Kernel = nullptr;
    TLists L{Factory};
};

TEST_F(NetlinkStack, ConvertsAndReadsEverySensorWithAndWithoutSkipRom) {
    L.Start();
    EXPECT_EQ(L.Temp.Count(), 3);
    EXPECT_EQ(L.Sw.Count(), 1);
    // Readings are cleared in each round, or the second mode could pass on the values of the
    // first.
    for (bool Skip : {true, false}) {
        L.Readings.clear();
        L.Temp.SetSkipFamily(Skip);
        L.Temp.ConvertAll();
        L.Temp.ReadAll();
        EXPECT_EQ(L.Readings,
                  (std::map<TRomCode, double>{{RomA, 21.5}, {RomE3, -7.25}, {RomS, 36.5}}))
            << "SkipFamily " << Skip;
    }
    EXPECT_TRUE(L.SessionErrors.empty());
    EXPECT_TRUE(L.SensorErrors.empty());
}

TEST_F(NetlinkStack, WritesLimitsAndTogglesTheSwitch) {
    L.Start();
    const int I = L.IndexOf(RomE3);
    L.Temp.SetLimits(I, {30, -10});
    EXPECT_EQ(L.Temp.GetLimits(I), (TLimits{30, -10}));
    // Looking into the chip itself shows that the limits reached its EEPROM, whatever the list
    // answers.
    auto& Chip = dynamic_cast<onewire::TSimThermometer&>(*Net->Find(RomE3));
    EXPECT_EQ(Chip.EepromTH, 30);
    EXPECT_EQ(Chip.EepromTL, -10);
    EXPECT_FALSE(L.Sw.GetState(0));
    L.Sw.SetState(0, true);
    EXPECT_TRUE(Switch().Output);
    EXPECT_TRUE(L.Sw.GetState(0));
    EXPECT_FALSE(L.Sw.GetLevel(0)) << "the output pulls the line low";
    L.Sw.SetState(0, false);
    EXPECT_FALSE(Switch().Output);
}

// A monitoring cycle over ten sensors: one conversion for all, then one request per sensor
// (reset, match ROM and the scratchpad block together).
TEST_F(NetlinkStack, TenSensorCycleCostsOneConversionAndOneRequestPerSensor) {
    // Added before Start, because its search is what fills the list: 3 + 7 = 10.
    for (uint64_t i = 0; i < 7; ++i)
        Net->AddThermometer(MakeRom(0x28, 0x100 + i)).Celsius.Base = 20;
    L.Start();
    ASSERT_EQ(L.Temp.Count(), 10);
    L.Temp.SetSkipFamily(true);
    // Kernel is null before Start, so the count can be taken only now, and the requests of the
    // search stay out of it.
    uint64_t Before = Kernel->Requests;
    const uint64_t ResetsBefore = Net->Resets;
    L.Temp.ConvertAll();
    EXPECT_EQ(Kernel->Requests - Before, 2u) << "reset, then skip ROM and convert in one";
    Before = Kernel->Requests;
    L.Temp.ReadAll();
    EXPECT_EQ(L.Readings.size(), 10u);
    // The whole cycle makes 2 + 11 = 13 requests and 12 resets. Converting sensor by sensor would
    // raise both, since each conversion would need a reset of its own to select the device.
    EXPECT_EQ(Kernel->Requests - Before, 1u + 10u);
    EXPECT_EQ(Net->Resets - ResetsBefore, 2u + 10u) << "one conversion for all";
}

TEST_F(NetlinkStack, RefusedConnectorSaysHowToFixIt) {
    // The return type is written out because a body that only throws would be deduced as void.
    // EPERM goes through RefusalReason, so the text checked below is the one made for a refused
    // bind, carried unharmed through the session.
    Factory.OpenW1Channel = []() -> std::unique_ptr<onewire::TW1Channel> {
        throw onewire::TAdapterError(onewire::linkPortNotAvailable,
                                     onewire::RefusalReason("bind", EPERM));
    };
    L.Session.SetActive(true);
    EXPECT_FALSE(L.Session.GetActive());
    EXPECT_EQ(L.SessionErrors, (std::vector<int>{errPortNotAvailable}));
    const std::string Reason = L.Session.LastReason();
    EXPECT_NE(Reason.find("CAP_NET_ADMIN"), std::string::npos) << Reason;
    EXPECT_NE(Reason.find("W1=sysfs:"), std::string::npos) << Reason;
}

TEST_F(NetlinkStack, PortsNameTheMaster) {
    Factory.MapPort("W1", "w1_bus_master2");
    L.Session.SetActive(true);
    EXPECT_NE(L.Session.LastReason().find("no such kernel 1-Wire master"), std::string::npos)
        << L.Session.LastReason();
    // W1 still points at the missing master, so a successful opening shows that W11 is preferred
    // once it is mapped; PortName confirms which one was used.
    Factory.MapPort("W11", "w1_bus_master1");
    L.Start();
    EXPECT_EQ(L.Session.PortName(), "W11");
    EXPECT_EQ(L.Temp.Count(), 3);
}

// ---- device files ----

std::string Hex(std::span<const uint8_t> Bytes) {
    // Each byte becomes two digits and a space, {0x58, 0x01} giving "58 01 ". The space at the end
    // belongs to the layout, as the CRC text or t= follows it directly. B holds these three
    // characters and the terminator.
    std::string Text;
    char B[4];
    for (uint8_t V : Bytes) {
        std::snprintf(B, sizeof B, "%02x ", V);
        Text += B;
    }
    return Text;
}

// w1_slave as w1_therm writes it: the nine bytes read, the CRC verdict, the kept bytes and t=.
std::string W1Slave(std::array<uint8_t, 9> Pad, bool CorruptCrc = false) {
    // Callers give eight bytes; the ninth, zero by default, is filled here with their CRC.
    Pad[8] = onewire::Crc8(std::span<const uint8_t>(Pad.data(), 8));
    // The bit is flipped after the CRC was stored, so the one computed next no longer equals
    // Pad[8] and the line ends in NO. Flipped earlier, the damage would be covered by a matching
    // CRC.
    if (CorruptCrc)
        Pad[1] ^= 0x40;
    const uint8_t Crc = onewire::Crc8(std::span<const uint8_t>(Pad.data(), 8));
    // The low byte comes first and the cast brings back the sign: 0x58, 0x01 is 0x0158 = 344, and
    // 344 * 1000 / 16 gives t=21500; 0x30, 0xFF is -208 and gives t=-13000.
    const int Raw = static_cast<int16_t>(Pad[0] | Pad[1] << 8);
    char Tail[48];
    std::snprintf(Tail, sizeof Tail, ": crc=%02x %s\n", Crc, Crc == Pad[8] ? "YES" : "NO");
    return Hex(Pad) + Tail + Hex(Pad) + "t=" + std::to_string(Raw * 1000 / 16) + "\n";
}

class SysfsStack : public ::testing::Test {
protected:
    SysfsStack() {
        // Two thermometers, a switch, and an entry of family 00 that gets no folder and has to be
        // taken for a phantom.
        Put("w1_master_slaves", "28-000000000010\n10-000000abcdef\n05-000000000042\n"
                                "00-800000000000\n");
        // The presence of this file is what offers bulk conversion; one test removes it to get the
        // other path.
        Put("therm_bulk_read", "0\n");
        Slave(RomA, W1Slave({0x58, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10}), "21500");
        // A DS18S20 counts in halves: 0x0049 = 73 gives 36.5. The finer formula agrees: 73 halves
        // cut to 36, less 0.25, plus (16 - 4) / 16 from bytes 6 and 7, is 36.5 again.
        Slave(RomS, W1Slave({0x49, 0x00, 0x4B, 0x46, 0xFF, 0xFF, 0x04, 0x10}), "36500");
        // 1 is the idle value in both files: output off, line high.
        Put("05-000000000042/output", "1\n");
        Put("05-000000000042/state", "1\n");
        Factory.MapPort("W1", "sysfs:w1_bus_master1");
        Factory.OnNotice = [this](const std::string& Line) { Notices.push_back(Line); };
    }
    // Plays the kernel's part, also after Start, when the device is already in the lists: the
    // file's content is replaced and the next read must see it. Parent folders are made first, so
    // a new device needs no other setup.
    void Put(const std::string& Name, const std::string& Text) {
        const std::string Path = Dir.File("w1_bus_master1/" + Name);
        std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
        Dir.Write("w1_bus_master1/" + Name, Text);
    }
    std::string Get(const std::string& Name) { return Dir.Read("w1_bus_master1/" + Name); }
    // The text of w1_slave and the temperature file are given separately, so a test can make them
    // differ and see which one was read. alarms holds TL before TH.
    void Slave(const TRomCode& Rom, const std::string& W1, const std::string& Milli) {
        const std::string Name = onewire::KernelRomName(Rom) + "/";
        Put(Name + "w1_slave", W1);
        Put(Name + "temperature", Milli + "\n");
        Put(Name + "alarms", "70 75\n");
        Put(Name + "eeprom_cmd", "");
        if (Rom[0] != 0x10) // a DS18S20 has no resolution setting
            Put(Name + "resolution", "12\n");
    }

    // Dir stands first because Factory takes its path, and because the folder then outlasts the
    // factory and the lists, which are destroyed before it.
    test::TTempDir Dir;
    TAdapterFactory Factory{Dir.Path(), [] { return 0u; }};
    std::vector<std::string> Notices;
    TLists L{Factory};
};

TEST_F(SysfsStack, FindsDevicesAndIgnoresThePhantomOnce) {
    L.Start();
    // The second Start repeats the search and meets the same phantom, yet only one notice may
    // result.
    L.Start();
    EXPECT_EQ(L.Temp.Count(), 2);
    EXPECT_EQ(L.Sw.Count(), 1);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_NE(Notices[0].find("00-800000000000"), std::string::npos) << Notices[0];
}

TEST_F(SysfsStack, ReadsTheScratchpadOfW1SlaveAndChecksIt) {
    struct TCase {
        const char* What;
        std::string W1;
        double Want;
    };
    // 0x0550 is 1360 sixteenths, 85 degrees, with a good CRC: it is refused for its content and
    // gives errSensorRead, whereas a bad CRC or an empty file counts as a sensor that was not
    // found. The error comes back as its code minus 1000, in place of the temperature.
    const TCase Cases[] = {
        {"a good read", W1Slave({0x58, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10}), 21.5},
        {"crc=.. NO", W1Slave({0x58, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10}, true),
         errSensorNotFound - 1000},
        {"85000 power-on value", W1Slave({0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10}),
         errSensorRead - 1000},
        {"empty (the kernel's read failed)", "", errSensorNotFound - 1000},
    };
    L.Start();
    const int I = L.IndexOf(RomA);
    for (const TCase& C : Cases) {
        // The file changes after Start and between the reads, so each read has to open it afresh.
        Put("28-000000000010/w1_slave", C.W1);
        L.Temp.SetSkipFamily(false);
        L.Temp.Convert(I);
        EXPECT_EQ(L.Temp.ReadTemperature(I), C.Want) << C.What;
    }
    // A file that cannot be read at all.
    std::filesystem::remove(Dir.File("w1_bus_master1/28-000000000010/w1_slave"));
    // A folder under the file's name makes the read fail for root as well, which taking away
    // permissions would not do.
    std::filesystem::create_directory(Dir.File("w1_bus_master1/28-000000000010/w1_slave"));
    EXPECT_EQ(L.Temp.ReadTemperature(I), errSensorNotFound - 1000);
}

TEST_F(SysfsStack, ConvertsAllAtOnceThroughTheBulkReadAndReadsTemperatures) {
    L.Start();
    // w1_slave would convert again; after a bulk conversion it must not be read.
    Put("28-000000000010/w1_slave", "garbage");
    Put("10-000000abcdef/w1_slave", "garbage");
    // The two sources now disagree, so a reading of -10.125 can come only from the temperature
    // file. At 11 bits the step is 0.125, and -10.125 is exactly -81 steps.
    Put("28-000000000010/temperature", "-10125\n");
    Put("28-000000000010/resolution", "11\n");
    L.Temp.SetSkipFamily(true);
    L.Temp.ConvertAll();
    EXPECT_EQ(Get("therm_bulk_read"), "trigger");
    L.Temp.ReadAll();
    EXPECT_EQ(L.Readings, (std::map<TRomCode, double>{{RomA, -10.125}, {RomS, 36.5}}));
    // The file says 70 75, TL first, while TLimits takes TH first.
    EXPECT_EQ(L.Temp.GetLimits(L.IndexOf(RomA)), (TLimits{75, 70}));
    // Without a pending bulk conversion the scratchpad comes from w1_slave again.
    L.Readings.clear();
    // The ReadAll above used up the bulk conversion. With no new ConvertAll before this one, the
    // garbage in w1_slave is read and gives the error.
    L.Temp.ReadAll();
    EXPECT_EQ(L.Readings.at(RomA), errSensorNotFound - 1000);
    // alarms gives TL, then TH, as the sensor holds them: a TH below TL is shown so.
    Put("10-000000abcdef/alarms", "30 10\n");
    L.Temp.ConvertAll();
    L.Temp.ReadAll();
    EXPECT_EQ(L.Temp.GetLimits(L.IndexOf(RomS)), (TLimits{10, 30}));
}

TEST_F(SysfsStack, WithoutBulkReadEachSensorConvertsWhenRead) {
    std::filesystem::remove(Dir.File("w1_bus_master1/therm_bulk_read"));
    L.Start();
    L.Temp.SetSkipFamily(true);
    L.Temp.ConvertAll();
    // The second call finds the file missing again and must not add a second notice; the count at
    // the end is exactly 1.
    L.Temp.ConvertAll();
    L.Temp.ReadAll();
    EXPECT_EQ(L.Readings, (std::map<TRomCode, double>{{RomA, 21.5}, {RomS, 36.5}}));
    EXPECT_EQ(std::count_if(Notices.begin(), Notices.end(),
                            [](const std::string& N) {
                                return N.find("therm_bulk_read") != std::string::npos;
                            }),
              1);
}

TEST_F(SysfsStack, WritesLimitsThroughAlarmsAndSavesThem) {
    L.Start();
    TSensorInfo* Item = L.Temp.Items(L.IndexOf(RomA));
    // 1 means written. The list takes TH first, {30, -10}, and alarms gets TL first, -10 30. The
    // save has to come after that, since it stores the limits the sensor holds at that moment.
    EXPECT_EQ(L.Temp.WriteLimits(Item, {30, -10}), 1);
    EXPECT_EQ(Get("28-000000000010/alarms"), "-10 30");
    EXPECT_EQ(Get("28-000000000010/eeprom_cmd"), "save");
    EXPECT_EQ(Get("28-000000000010/resolution"), "12\n") << "unchanged, not rewritten";
    // alarms cannot be opened for writing: the limits are not written, and nothing is saved.
    Put("28-000000000010/eeprom_cmd", "");
    std::filesystem::remove(Dir.File("w1_bus_master1/28-000000000010/alarms"));
    // The folder blocks the opening. eeprom_cmd was emptied above, so a save sent in spite of the
    // failed write would show.
    std::filesystem::create_directory(Dir.File("w1_bus_master1/28-000000000010/alarms"));
    EXPECT_EQ(L.Temp.WriteLimits(Item, {30, -10}), errLimitsNotWritten);
    EXPECT_EQ(Get("28-000000000010/eeprom_cmd"), "");
    EXPECT_NE(Notices.back().find("alarms"), std::string::npos) << Notices.back();
    // A kernel whose w1_therm has no alarms file says that it cannot write limits.
    std::filesystem::remove(Dir.File("w1_bus_master1/28-000000000010/alarms"));
    // The file is now gone altogether, a different case from one that refuses to open: the result
    // code is the same, the notice another.
    EXPECT_EQ(L.Temp.WriteLimits(Item, {30, -10}), errLimitsNotWritten);
    EXPECT_EQ(Get("28-000000000010/eeprom_cmd"), "");
    EXPECT_NE(Notices.back().find("cannot write alarm limits"), std::string::npos)
        << Notices.back();
}

TEST_F(SysfsStack, AKernelWithoutEepromCmdSavesThroughW1Slave) {
    std::filesystem::remove(Dir.File("w1_bus_master1/28-000000000010/eeprom_cmd"));
    L.Start();
    EXPECT_EQ(L.Temp.WriteLimits(L.Temp.Items(L.IndexOf(RomA)), {30, -10}), 1);
    EXPECT_EQ(Get("28-000000000010/alarms"), "-10 30");
    // Here a 0 written to w1_slave takes the place of the save command. eeprom_cmd must not appear
    // afterwards: in a plain folder, an open that may create files would make one and hide that
    // this kernel has none.
    EXPECT_EQ(Get("28-000000000010/w1_slave"), "0");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("w1_bus_master1/28-000000000010/eeprom_cmd")));
}

TEST_F(SysfsStack, EachThermometerFamilyIsReadAndKeepsLimitsOnlyWhereItHasThem) {
    // After a bulk conversion; a MAX31850's temperature file (a number) would hide what only
    // its scratchpad shows, so w1_slave must be read for family 3B.
    struct TCase {
        TRomCode Rom;
        std::array<uint8_t, 9> Pad;
        const char* Milli; // the temperature file
        const char* Name;
        // Compared exactly, even where the temperature file has cut off the last digit.
        double Want;
        int Limits; // the result of writing limits
    };
    // Raw values are sixteenths, low byte first: 0x0191 = 401 gives 25.0625, though the
    // temperature file has only 25062; 0x19C4 = 6596 gives 412.25; 0xFF30 = -208 gives -13. Family
    // 3B covers two chips: in these rows byte 4 is 0x7F for the DS1825 and 0xF5 to 0xF8 for the
    // MAX31850. The three thermocouple error rows have bit 0 of byte 0 set, and the low bits of
    // byte 2 say which: 1 open, 2 short to ground, 4 short to supply.
    const TCase Cases[] = {
        {MakeRom(0x22, 0x22),
         {0x91, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x0F, 0x10},
         "25062",
         "DS1822",
         25.0625,
         1},
        {MakeRom(0x3B, 0x25),
         {0x68, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10},
         "22500",
         "DS1825",
         22.5,
         1},
        {MakeRom(0x3B, 0x31),
         {0xC4, 0x19, 0x90, 0x01, 0xF5, 0xFF, 0xFF, 0xFF},
         "412250",
         "MAX31850",
         412.25,
         errNotSupported},
        {MakeRom(0x3B, 0x32),
         {0x01, 0x00, 0x91, 0x01, 0xF6, 0xFF, 0xFF, 0xFF},
         "0",
         "MAX31850",
         errThermocoupleOpen - 1000,
         errNotSupported},
        {MakeRom(0x3B, 0x33),
         {0x01, 0x00, 0x92, 0x01, 0xF7, 0xFF, 0xFF, 0xFF},
         "0",
         "MAX31850",
         errThermocoupleShortGnd - 1000,
         errNotSupported},
        {MakeRom(0x3B, 0x34),
         {0x01, 0x00, 0x94, 0x01, 0xF8, 0xFF, 0xFF, 0xFF},
         "0",
         "MAX31850",
         errThermocoupleShortVdd - 1000,
         errNotSupported},
        {MakeRom(0x42, 0x42),
         {0x30, 0xFF, 0x4B, 0x46, 0x7F, 0xFF, 0x10, 0x10},
         "-13000",
         "DS28EA00",
         -13,
         1},
    };
    std::string Names;
    for (const TCase& C : Cases) {
        Names += onewire::KernelRomName(C.Rom) + "\n";
        Slave(C.Rom, W1Slave(C.Pad), C.Milli);
    }
    // Replaces the constructor's list, so the search finds the table's devices alone.
    Put("w1_master_slaves", Names);
    L.Start();
    ASSERT_EQ(L.Temp.Count(), static_cast<int>(std::size(Cases)));
    L.Temp.SetSkipFamily(true);
    L.Temp.ConvertAll();
    L.Temp.ReadAll();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(onewire::KernelRomName(C.Rom));
        TSensorInfo* Item = L.Temp.Items(L.IndexOf(C.Rom));
        EXPECT_EQ(L.Readings.at(C.Rom), C.Want);
        // Asked for after ReadAll, because the family code alone cannot tell the two chips of
        // family 3B apart; the name also depends on the scratchpad kept in Item->Values.
        EXPECT_EQ(FamilyName(C.Rom[0], Item->Values), C.Name);
        const std::string Alarms = onewire::KernelRomName(C.Rom) + "/alarms";
        EXPECT_EQ(L.Temp.WriteLimits(Item, {30, -10}), C.Limits);
        // A refused write must leave alarms just as Slave wrote it, line end included.
        EXPECT_EQ(Get(Alarms), C.Limits == 1 ? "-10 30" : "70 75\n");
    }
}

TEST_F(SysfsStack, SwitchesThroughOutputAndReadsTheLevel) {
    L.Start();
    EXPECT_FALSE(L.Sw.GetState(0));
    L.Sw.SetState(0, true);
    EXPECT_EQ(Get("05-000000000042/output"), "0") << "0 = output on";
    // No chip links the two files in this folder, so the test lowers the line itself, as a
    // switched-on output would.
    Put("05-000000000042/state", "0\n");
    EXPECT_TRUE(L.Sw.GetState(0));
    EXPECT_FALSE(L.Sw.GetLevel(0));
    L.Sw.SetState(0, false);
    EXPECT_EQ(Get("05-000000000042/output"), "1");
}

TEST_F(SysfsStack, NamesTheMissingDriverModule) {
    L.Start();
    // Removed after Start, so both devices are still in the lists and the loss shows only when
    // they are used. The switch is asked before the sensor, which fixes the order of the last two
    // notices.
    std::filesystem::remove_all(Dir.File("w1_bus_master1/05-000000000042"));
    std::filesystem::remove(Dir.File("w1_bus_master1/28-000000000010/w1_slave"));
    EXPECT_FALSE(L.Sw.GetState(0));
    EXPECT_EQ(L.Temp.ReadTemperature(L.IndexOf(RomA)), errSensorNotFound - 1000);
    // size() is unsigned, so the index size() - 2 below needs at least two entries; an ASSERT
    // stops the test before it could wrap round.
    ASSERT_GE(Notices.size(), 2u);
    EXPECT_NE(Notices[Notices.size() - 2].find("modprobe w1_ds2405"), std::string::npos);
    EXPECT_NE(Notices.back().find("modprobe w1_therm"), std::string::npos);
}

TEST_F(SysfsStack, RefusesWhatTheFilesCannotDo) {
    L.Start();
    TMState State;
    TRom Rom{};
    // The API has a ROM type of its own, hence the copy. RomA is handed over first, so that the
    // strong alarm access has a device to ask for and is refused as an operation.
    std::copy(RomA.begin(), RomA.end(), Rom.begin());
    L.Api.TMRom(L.Session.Handle(), State, Rom);
    EXPECT_EQ(L.Api.TMStrongAlarmAccess(L.Session.Handle(), State), errNotSupported);
    EXPECT_EQ(L.Api.TMTouchBit(L.Session.Handle(), 1), errNotSupported);
    // The new mapping counts from the next SetActive, which opens the port again although the
    // session was active.
    Factory.MapPort("W1", "sysfs:no-such-master");
    L.Session.SetActive(true);
    EXPECT_FALSE(L.Session.GetActive());
    EXPECT_NE(L.Session.LastReason().find("no-such-master"), std::string::npos);
}

} // namespace

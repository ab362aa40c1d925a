// List edits that reach across the sensor, switch and port lists, on a simulated network.

#include "devices/DeviceListService.h"

#include "SimBus.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::devices {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// Builds the list's ROM type from the simulator's by copying it element by element, so a test can
// name a chip by the same family and serial on both sides.
TRom RomOf(uint8_t Family, uint64_t Serial) {
    const onewire::TRomCode Code = onewire::MakeRom(Family, Serial);
    TRom Rom{};
    for (size_t I = 0; I < Rom.size(); ++I)
        Rom[I] = Code[I];
    return Rom;
}

// Returns a reference, so the tests use it both to read a setting and to plant one.
int32_t& Word(TSensorInfo* Item, int Index) {
    return Item->Settings[static_cast<size_t>(Index)];
}

// Declaration order matters: Sensors is built from Bus.Pump and Lists from the three lists, so
// what is used stays declared above its user. Each test gets a fresh fixture, and the journal and
// the port writes are caught in vectors in the order they were made.
class DeviceListServiceTest : public ::testing::Test {
protected:
    test::TSimBus Bus;
    TSensorList Sensors{Bus.Pump};
    TSwitchList Switches;
    TPortList Ports;
    TDeviceListService Lists{Sensors, Switches, Ports};
    std::vector<std::pair<int, std::string>> Journal;
    std::vector<std::pair<int32_t, bool>> PortBits;

    // Reset puts in the three parallel ports, LPT1 to LPT3, so user ports come after them and a
    // list without any counts 3.
    void SetUp() override {
        Sensors.SetSession(&Bus.Session);
        Switches.SetSession(&Bus.Session);
        Ports.Reset();
        Lists.OnJournal = [this](int Message, const std::string& Extra) {
            Journal.emplace_back(Message, Extra);
        };
        Lists.DoPort = [this](int32_t Code, bool On) { PortBits.emplace_back(Code, On); };
    }

    // The adapter is found once the network has its chips.
    void Activate() {
        // The assertion leaves this helper only; a test that calls it would run on after a
        // failure.
        Bus.Session.SetActive(true);
        ASSERT_TRUE(Bus.Session.GetActive());
    }

    // Sensors and switches put on the bus and found by a search; the journal starts empty.
    void Found(int SensorCount, int SwitchCount = 0) {
        // Sensors get serials from 0x100 and switches from 0x200. Tests look the chips up again by
        // these numbers, for example MakeRom(0x28, 0x100) for the first sensor.
        for (int I = 0; I < SensorCount; ++I)
            Bus.AddThermometer(0x28, 0x100 + I, 20 + I);
        for (int I = 0; I < SwitchCount; ++I)
            Bus.AddSwitch(0x200 + I);
        Activate();
        Lists.Search(nullptr);
        Journal.clear();
    }
};

// ---- search ----

TEST_F(DeviceListServiceTest, SearchPreparesReadsAndJournalsNewDevicesOnly) {
    Bus.AddThermometer(0x28, 1, 21.5);
    Bus.AddThermometer(0x10, 2, 30);
    Bus.AddSwitch(3);
    Activate();
    bool OwnerAdd = false;
    // Search puts its own handler here while it runs. This one must stay silent during the search
    // and be back in place afterwards.
    Sensors.OnAddSensor = [&](TComponent*, TSensorInfo*) { OwnerAdd = true; };
    std::vector<int> Progress;
    const TSearchCounts Counts = Lists.Search([&](int Found) {
        Progress.push_back(Found);
        return true;
    });

    EXPECT_EQ(Counts.SwitchesFound, 1);
    EXPECT_EQ(Counts.SwitchesAdded, 1);
    EXPECT_EQ(Counts.SensorsFound, 2);
    EXPECT_EQ(Counts.SensorsAdded, 2);
    // Every device met counts, whatever its family.
    ASSERT_FALSE(Progress.empty());
    // The callback gets a running total and is called once per device, so the last value equals
    // the number of calls.
    EXPECT_EQ(Progress.back(), static_cast<int>(Progress.size()));
    ASSERT_EQ(Sensors.Count(), 2);
    for (TSensorInfo* S : {Sensors.Items(0), Sensors.Items(1)}) {
        EXPECT_EQ(Word(S, swSeriesIndex), -2);
        EXPECT_EQ(Word(S, 2), -1);
        EXPECT_EQ(Word(S, swOptions), 7);
        EXPECT_TRUE(S->Enabled);
        EXPECT_EQ(S->Values[tvStatus], 1) << "read once after the search";
    }
    // Only the first sensor found in an empty list goes to the status bar.
    EXPECT_EQ(Word(Sensors.Items(0), swDisplay), 1);
    EXPECT_EQ(Word(Sensors.Items(1), swDisplay), 0);
    // -1 means that no sensor owns this side of the switch; otherwise it holds a sensor's place in
    // the list, counted from 1.
    EXPECT_EQ(Word(Switches.Items(0), swMaxOwner), -1);
    EXPECT_EQ(Word(Switches.Items(0), swMinOwner), -1);
    EXPECT_THAT(Journal, ElementsAre(Pair(ljSwitchesAdded, "1"), Pair(ljSensorsAdded, "2")));
    // The owner's handlers are back.
    EXPECT_FALSE(OwnerAdd);
    ASSERT_TRUE(Sensors.OnAddSensor);
    EXPECT_FALSE(Switches.OnSearchNext);

    Journal.clear();
    // The same devices are met again and counted as found, but none is new, so nothing is
    // journalled.
    const TSearchCounts Again = Lists.Search(nullptr);
    EXPECT_EQ(Again.SensorsFound, 2);
    EXPECT_EQ(Again.SensorsAdded, 0);
    EXPECT_EQ(Again.SwitchesAdded, 0);
    EXPECT_TRUE(Journal.empty());
}

TEST_F(DeviceListServiceTest, NewSensorsAreReadAfterOneConversionWait) {
    struct TCase {
        bool SkipFamily;
        uint32_t TimeConv;
        uint64_t WaitedMs; // on the virtual clock, for two new sensors
    };
    // A conversion time below a full-resolution conversion is made up to it; sensor by sensor
    // each one waits its own.
    for (const TCase C : {TCase{true, 800, 800}, TCase{true, 100, 750}, TCase{false, 800, 1600}}) {
        SCOPED_TRACE(std::to_string(C.TimeConv) + (C.SkipFamily ? " all at once" : " one by one"));
        // A bus of its own for each case, so the clock and the list start without traces of the
        // case before.
        test::TSimBus Net;
        Net.AddThermometer(0x28, 1, 21.5);
        Net.AddThermometer(0x28, 2, 22.5);
        Net.Session.SetActive(true);
        TSensorList NewSensors{Net.Pump};
        TSwitchList NoSwitches;
        TDeviceListService Service{NewSensors, NoSwitches, Ports};
        NewSensors.SetSession(&Net.Session);
        NewSensors.SetSkipFamily(C.SkipFamily);
        NewSensors.SetTimeConv(C.TimeConv);
        // Taken after the adapter is active, so the difference covers the search alone. With two
        // sensors that is one wait of 800, one of 100 raised to 750, or two of 800 making 1600.
        const uint64_t Before = Net.Pump.ElapsedMs();
        EXPECT_EQ(Service.Search(nullptr).SensorsAdded, 2);
        EXPECT_EQ(Net.Pump.ElapsedMs() - Before, C.WaitedMs);
        EXPECT_EQ(NewSensors.Items(1)->Values[tvStatus], 1);
    }
}

TEST_F(DeviceListServiceTest, SearchStopsAtTheListLimit) {
    // These serials differ from those on the bus, so the three chips there are all new. With 254
    // listed there is room for one, which makes 255.
    for (int I = 0; I < 254; ++I)
        Sensors.AddSensor(RomOf(0x28, 0x9000 + I));
    for (int I = 0; I < 3; ++I)
        Bus.AddThermometer(0x28, 0x100 + I, 20);
    Activate();
    EXPECT_EQ(Lists.Search(nullptr).SensorsAdded, 1);
    EXPECT_EQ(Sensors.Count(), TDeviceListService::MaxDevices);
}

TEST_F(DeviceListServiceTest, CancelEndsTheSearchAndSkipsTheSensors) {
    Bus.AddSwitch(1);
    Bus.AddSwitch(2);
    Bus.AddThermometer(0x28, 3, 20);
    Activate();
    int Calls = 0;
    // Answers true on the first call and false on the second. The switch met first is added, the
    // one that met the refusal is not, and the sensor search never starts.
    const TSearchCounts Counts = Lists.Search([&](int) { return ++Calls < 2; });
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Counts.SwitchesAdded, 1);
    EXPECT_EQ(Switches.Count(), 1);
    EXPECT_EQ(Sensors.Count(), 0);
    EXPECT_THAT(Journal, ElementsAre(Pair(ljSwitchesAdded, "1")));
}

TEST_F(DeviceListServiceTest, FailedSearchGivesItsResultCodes) {
    Bus.AddThermometer(0x28, 1, 20);
    Bus.Session.SetActive(false);
    const TSearchCounts Counts = Lists.Search(nullptr);
    // A count below zero is an error code, so callers must check the sign before they use it as a
    // number.
    EXPECT_LT(Counts.SwitchesAdded, 0);
    EXPECT_LT(Counts.SensorsAdded, 0);
    EXPECT_EQ(Sensors.Count(), 0);
    // No handler was set before the search, so none may be left behind when it fails.
    EXPECT_FALSE(Sensors.OnAddSensor);
    EXPECT_TRUE(Journal.empty());
}

// ---- names ----

TEST_F(DeviceListServiceTest, RenamingChecksNamesOfTheSameKindOnly) {
    Found(2, 1);
    TSensorInfo* A = Sensors.Items(0);
    TSensorInfo* B = Sensors.Items(1);
    TSensorInfo* Sw = Switches.Items(0);
    TSensorInfo* Lpt1 = Ports.Items(0);
    // The first user port gets the name I/O Port_0, which the rows below rely on.
    TSensorInfo* UserPort = Lists.AddPort();
    // Copies, as the renames below change the records themselves.
    const std::string AName = A->Name, BName = B->Name, SwName = Sw->Name;
    // 11 characters and 19 make 30. The Cyrillic letters take two bytes each in UTF-8, so the
    // limit must count characters: this name is accepted, while 31 plain letters are too long.
    const std::string Longest = "Реле котла " + std::string(19, 'x'); // 30 characters
    struct TCase {
        TSensorInfo* Item;
        std::string Typed;
        TRenameResult Result;
        std::string Name; // afterwards
    } Cases[] = {
        {A, "Kitchen", TRenameResult::Renamed, "Kitchen"},
        {A, "KITCHEN", TRenameResult::Renamed, "KITCHEN"}, // its own name in another case
        {A, " KITCHEN ", TRenameResult::Unchanged, "KITCHEN"},
        {B, "  kitchen ", TRenameResult::Taken, BName},
        {B, "   ", TRenameResult::Blank, BName},
        {Sw, " Kitchen ", TRenameResult::Renamed, " Kitchen "}, // another kind; kept as typed
        {Lpt1, "Printer", TRenameResult::Unchanged, "LPT1"},    // the parallel ports keep theirs
        {UserPort, "lpt1", TRenameResult::Taken, "I/O Port_0"},
        {UserPort, "Relays", TRenameResult::Renamed, "Relays"},
        {UserPort, std::string(31, 'x'), TRenameResult::TooLong, "Relays"},
        {UserPort, Longest, TRenameResult::Renamed, Longest},
        {A, "温度 sensor", TRenameResult::Unstorable, "KITCHEN"},
    };
    // The rows run in order on the same records, so a row's expected name depends on those before
    // it. Names are compared without outer blanks and without regard to case, but an accepted name
    // is stored with its blanks.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Typed);
        EXPECT_EQ(Lists.Rename(*C.Item, C.Typed), C.Result);
        EXPECT_EQ(C.Item->Name, C.Name);
    }
    // Five rows end in Renamed and leave five entries; refused and unchanged names leave none.
    EXPECT_THAT(Journal, ElementsAre(Pair(ljSensorRenamed, AName + " -> Kitchen"),
                                     Pair(ljSensorRenamed, "Kitchen -> KITCHEN"),
                                     Pair(ljSwitchRenamed, SwName + " ->  Kitchen "),
                                     Pair(ljPortRenamed, "I/O Port_0 -> Relays"),
                                     Pair(ljPortRenamed, "Relays -> " + Longest)));
}

// ---- delete, clear, add port ----

TEST_F(DeviceListServiceTest, DeletingASwitchSwitchesItOffAndDropsItsActions) {
    Found(2, 1);
    TSensorInfo* Sw = Switches.Items(0);
    TSensorInfo* A = Sensors.Items(0);
    TSensorInfo* B = Sensors.Items(1);
    // One switch serves as the upper actuator of one sensor and the lower actuator of the other,
    // so both kinds of link have to be cleared.
    A->MaxActuator = B->MinActuator = Sw;
    Word(A, swMaxAction) = Word(B, swMinAction) = 1;
    // Port actions are coded as address * 1000 + bit, here 128001 for bit 1 of port 128. Deleting
    // a switch must tell them from the plain 1 of a switch action.
    Word(B, swMaxAction) = 128 * 1000 + 1; // a port action stays
    Switches.SetState(0, true);
    onewire::TSimChip* Chip = Bus.Net->Find(onewire::MakeRom(0x05, 0x200));
    // Proves that the output is on first; otherwise finding it off after the deletion would show
    // nothing.
    ASSERT_TRUE(dynamic_cast<onewire::TSimSwitch&>(*Chip).Output);
    // Copied beforehand, as the record leaves the list with Delete.
    const std::string Name = Sw->Name;

    EXPECT_TRUE(Lists.Delete(*Sw));
    EXPECT_FALSE(dynamic_cast<onewire::TSimSwitch&>(*Chip).Output);
    EXPECT_EQ(Switches.Count(), 0);
    EXPECT_EQ(A->MaxActuator, nullptr);
    EXPECT_EQ(B->MinActuator, nullptr);
    EXPECT_EQ(Word(A, swMaxAction), 0);
    EXPECT_EQ(Word(B, swMinAction), 0);
    EXPECT_EQ(Word(B, swMaxAction), 128 * 1000 + 1);
    EXPECT_THAT(Journal, ElementsAre(Pair(ljSwitchDeleted, Name)));
}

TEST_F(DeviceListServiceTest, DeletingASensorRenumbersSwitchOwners) {
    Found(3, 2);
    TSensorInfo* A = Sensors.Items(0);
    TSensorInfo* C = Sensors.Items(2);
    // Owners are places counted from 1, so 3 is C and 1 is A. When A goes, 3 becomes 2, 2 becomes
    // 1, and the owner that was A becomes -1.
    Word(Switches.Items(0), swMaxOwner) = 3;
    Word(Switches.Items(0), swMinOwner) = 1;
    Word(Switches.Items(1), swMaxOwner) = 2;
    const std::string Name = A->Name;
    EXPECT_TRUE(Lists.Delete(*A));
    EXPECT_EQ(Sensors.Items(1), C);
    EXPECT_EQ(Word(Switches.Items(0), swMaxOwner), 2);
    EXPECT_EQ(Word(Switches.Items(0), swMinOwner), -1);
    EXPECT_EQ(Word(Switches.Items(1), swMaxOwner), 1);
    EXPECT_THAT(Journal, ElementsAre(Pair(ljSensorDeleted, Name)));
}

TEST_F(DeviceListServiceTest, DeletingAPortTurnsItsBitsOffAndDropsTheirActions) {
    Found(2);
    // The first user port takes address 128, the one used in the action codes below.
    TSensorInfo* P = Lists.AddPort();
    Word(Sensors.Items(0), swMaxAction) = 128 * 1000 + 2;
    Word(Sensors.Items(1), swMinAction) = 128 * 1000 + 5;
    // 888 is 0x378, the address of another port, so this action must stay and its bit must not be
    // touched.
    Word(Sensors.Items(1), swMaxAction) = 888 * 1000 + 5;
    EXPECT_TRUE(Lists.Delete(*P));
    // Bits are switched off in the order of the sensors that used them, each by its full action
    // code.
    EXPECT_THAT(PortBits, ElementsAre(Pair(128 * 1000 + 2, false), Pair(128 * 1000 + 5, false)));
    EXPECT_EQ(Word(Sensors.Items(0), swMaxAction), 0);
    EXPECT_EQ(Word(Sensors.Items(1), swMinAction), 0);
    EXPECT_EQ(Word(Sensors.Items(1), swMaxAction), 888 * 1000 + 5);
    EXPECT_EQ(Ports.Count(), 3);
    EXPECT_THAT(Journal, ElementsAre(Pair(ljPortDeleted, "I/O Port_0")));

    // The parallel ports stay.
    EXPECT_FALSE(Lists.Delete(*Ports.Items(0)));
    EXPECT_EQ(Ports.Count(), 3);
}

TEST_F(DeviceListServiceTest, ClearEmptiesTheListsAndNumberingStartsAgain) {
    Found(2, 1);
    Lists.AddPort();
    Lists.Clear();
    EXPECT_EQ(Sensors.Count(), 0);
    EXPECT_EQ(Switches.Count(), 0);
    // Clearing takes the user port away but leaves the three parallel ports in place.
    ASSERT_EQ(Ports.Count(), 3);
    EXPECT_EQ(Ports.Items(2)->Name, "LPT3");
    EXPECT_TRUE(Journal.empty());
    Lists.Search(nullptr);
    // The number in a default name starts from 0 again, so the same chip gets the name of a first
    // device.
    EXPECT_EQ(Sensors.Items(0)->Name, "DS18B20_0");
}

TEST_F(DeviceListServiceTest, AddedPortsTakeTheNextFreeAddressAndItsNumber) {
    // Occupies 0x80, the first address for user ports. The number in a default name is the
    // distance from there, so 0x81 gives I/O Port_1 although the list has no I/O Port_0.
    Ports.AddPort("Relays", 0x80, 8);
    TSensorInfo* First = Lists.AddPort();
    TSensorInfo* Second = Lists.AddPort();
    // The names and settings are read through both pointers, so the test stops here if either is
    // null.
    ASSERT_TRUE(First && Second);
    EXPECT_EQ(First->Name, "I/O Port_1");
    EXPECT_EQ(Word(First, swAddress), 0x81);
    EXPECT_EQ(Second->Name, "I/O Port_2");
    EXPECT_EQ(Word(Second, swAddress), 0x82);
    EXPECT_TRUE(Journal.empty());
}

// ---- files ----

TEST_F(DeviceListServiceTest, LoadingRebuildsActuatorLinksAndChartSeries) {
    test::TTempDir Dir;
    const TListFiles Files = ListFilesIn(Dir.Path());
    Found(2, 1);
    TSensorInfo* P = Lists.AddPort();
    // The link is saved on the switch's side: owner 2 is the second sensor, whose own action is
    // left unset here to see Load fill it in.
    Word(Switches.Items(0), swMaxOwner) = 2;
    // A chart series does not outlive the run, so a loaded sensor must come back with -2 in place
    // of the 5.
    Word(Sensors.Items(0), swSeriesIndex) = 5;
    Word(Sensors.Items(0), swMinAction) = Word(P, swAddress) * 1000 + 3;
    Word(Sensors.Items(1), swMinAction) = 1; // no switch owns it
    // Save returns one message for each file it could not write, so an empty result means success.
    EXPECT_TRUE(Lists.Save(Files).empty());

    TSensorList LoadedSensors{Bus.Pump};
    TSwitchList LoadedSwitches;
    TPortList LoadedPorts;
    LoadedSwitches.SetSession(&Bus.Session);
    TDeviceListService Loaded{LoadedSensors, LoadedSwitches, LoadedPorts};
    Loaded.Load(Files);
    ASSERT_EQ(LoadedSensors.Count(), 2);
    ASSERT_EQ(LoadedPorts.Count(), 4);
    TSensorInfo* A = LoadedSensors.Items(0);
    TSensorInfo* B = LoadedSensors.Items(1);
    EXPECT_EQ(Word(A, swSeriesIndex), -2);
    EXPECT_EQ(Word(A, swMinAction), 128 * 1000 + 3);
    // Owner 2 leads to the sensor at index 1, which gets both the pointer and the action 1.
    EXPECT_EQ(B->MaxActuator, LoadedSwitches.Items(0));
    EXPECT_EQ(Word(B, swMaxAction), 1);
    EXPECT_EQ(B->MinActuator, nullptr);
    // An action 1 that no switch claims as its owner is dropped on loading, whereas the port
    // action 128003 above is kept.
    EXPECT_EQ(Word(B, swMinAction), 0);

    // A failure on one file does not stop the others: the sensor, switch and port files each give
    // a message, in this order.
    EXPECT_THAT(Lists.Save(ListFilesIn(Dir.File("missing"))),
                ElementsAre(HasSubstr(Dir.File("missing/temp_lst.dat") + ": No such file"),
                            HasSubstr(Dir.File("missing/Sw_lst.dat")),
                            HasSubstr(Dir.File("missing/Port_lst.dat"))));
}

// ---- replacement ----

TEST_F(DeviceListServiceTest, AReplacementTakesOverTheRecordItsLimitsAndItsHistory) {
    Found(2, 1);
    TSensorInfo* Old = Sensors.Items(0);
    Lists.Rename(*Old, "Boiler");
    // Settings unlike those of a new sensor, so a record that was built afresh instead of taken
    // over would show up below.
    Old->Enabled = false;
    Word(Old, swOptions) = optLog;
    Word(Old, swSeriesColor) = 0x00FF00;
    Word(Old, swDisplay) = 2;
    Word(Switches.Items(0), swMaxOwner) = 1;
    // Turns the owner number on the switch into the sensor's MaxActuator pointer; setting the
    // number alone does not link them.
    Lists.RebuildLinks();
    ASSERT_EQ(Old->MaxActuator, Switches.Items(0));
    Sensors.SetLimits(0, {30, -5});
    Sensors.ReadAll();
    // The replacement rewrites this record in place, so the old ID and settings have to be copied
    // now.
    const std::string OldId = Old->SerialID;
    const auto Settings = Old->Settings;
    TBusHealth Health;
    // One counted read under the old ID; it has to turn up under the new one, with the old entry
    // gone.
    Health.SensorRead(OldId, {errSensorNotFound}, 45000);
    // The old sensor fails; a DS18S20 with its factory limits takes its place.
    Bus.Net->Find(onewire::MakeRom(0x28, 0x100))->Absent = true;
    // The old sensor no longer answers, so the limits carried over have to come from the record
    // and not from the chip.
    Sensors.ReadAll();
    auto& New = Bus.AddThermometer(0x10, 0x300, 18.5);
    Journal.clear();

    // Starts as the opposite of the expected result, so the call has to set it.
    bool Carried = false;
    ASSERT_EQ(Lists.Replace(*Old, RomOf(0x10, 0x300), &Health, &Carried), TReplaceResult::Replaced);
    EXPECT_TRUE(Carried);
    // The same record keeps its place in the list, so pointers and owner numbers that refer to it
    // stay valid.
    EXPECT_EQ(Sensors.Items(0), Old);
    EXPECT_EQ(Old->Family(), 0x10);
    EXPECT_EQ(Old->SerialID, SerialIdOf(RomOf(0x10, 0x300)));
    EXPECT_EQ(Old->Name, "Boiler");
    EXPECT_FALSE(Old->Enabled);
    EXPECT_EQ(Old->Settings, Settings);
    EXPECT_EQ(Old->MaxActuator, Switches.Items(0));
    EXPECT_EQ(Word(Switches.Items(0), swMaxOwner), 1);
    // The limits are in the new sensor's EEPROM and in the record.
    EXPECT_EQ(New.EepromTH, 30);
    EXPECT_EQ(New.EepromTL, -5);
    EXPECT_EQ(Sensors.GetLimits(0), (TLimits{30, -5}));
    EXPECT_EQ(Health.Sensors().count(OldId), 0u);
    EXPECT_EQ(Health.Sensors().at(Old->SerialID).Reads, 1u);
    EXPECT_TRUE(Journal.empty()); // the caller journals it
    Old->Enabled = true;
    // A conversion has to come first, as reading only fetches the result of the last one.
    Sensors.ConvertAll();
    EXPECT_DOUBLE_EQ(Sensors.ReadTemperature(0), 18.5);
}

TEST_F(DeviceListServiceTest, AReplacementIsRefusedWithoutChangingAnything) {
    Found(2, 1);
    // The chip exists but does not answer, which separates the last case from an unknown ROM.
    Bus.AddThermometer(0x28, 0x300, 18).Absent = true;
    // A record of its own that was never put in the list, so its address matches no item there.
    TSensorInfo Stranger(RomOf(0x28, 0x400));
    struct TCase {
        const char* What;
        TSensorInfo* Old;
        TRom New;
        TReplaceResult Result;
    } Cases[] = {
        {"old not listed", &Stranger, RomOf(0x28, 0x300), TReplaceResult::NotListed},
        {"a switch", Sensors.Items(0), Switches.Items(0)->ROM, TReplaceResult::NotThermometer},
        {"listed", Sensors.Items(0), Sensors.Items(1)->ROM, TReplaceResult::AlreadyListed},
        {"not on the bus", Sensors.Items(0), RomOf(0x28, 0x300), TReplaceResult::NotAnswering},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Id = C.Old->SerialID;
        EXPECT_EQ(Lists.Replace(*C.Old, C.New, nullptr), C.Result);
        EXPECT_EQ(C.Old->SerialID, Id);
    }
}

TEST_F(DeviceListServiceTest, LimitsNeverReadAreNotCarriedAndTheNewSensorKeepsItsOwn) {
    Found(1);
    test::TTempDir Dir;
    ASSERT_TRUE(Lists.Save(ListFilesIn(Dir.Path())).empty());
    // The reloaded record has no known limits, since the list file does not bring them back as
    // read.
    Lists.Load(ListFilesIn(Dir.Path())); // nothing read since
    auto& New = Bus.AddThermometer(0x28, 0x300, 18);
    bool Carried = true;
    EXPECT_EQ(Lists.Replace(*Sensors.Items(0), RomOf(0x28, 0x300), nullptr, &Carried),
              TReplaceResult::Replaced);
    EXPECT_FALSE(Carried);
    EXPECT_EQ(New.EepromTH, 75);
    // With nothing to carry over, the record takes the limits found in the new sensor, 75 and 70.
    EXPECT_EQ(Sensors.GetLimits(0), (TLimits{75, 70}));
}

TEST_F(DeviceListServiceTest, UnlistedSensorsAreTheThermometersOnTheBusNotInTheList) {
    Found(2, 1);
    Bus.AddThermometer(0x10, 0x300, 18);
    int Result = 0;
    // Three thermometers and a switch are on the bus; two thermometers are listed and the switch
    // is of another kind, which leaves one ROM.
    EXPECT_THAT(Lists.UnlistedSensors(Bus.Pump, Result), ElementsAre(RomOf(0x10, 0x300)));
    EXPECT_GE(Result, 0);
    // Looking for unlisted sensors must not add them to the list, unlike a search.
    EXPECT_EQ(Sensors.Count(), 2);
}

} // namespace
} // namespace vantrel::devices

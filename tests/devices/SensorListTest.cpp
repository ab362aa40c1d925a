/*
 * Checks the sensor list against a simulated 1-Wire bus with virtual time: searching, converting,
 * reading, limits, alarms and logging. A test puts chips on the bus, activates the session,
 * searches, and then runs ConvertAll before ReadAll, because a chip that has not converted still
 * holds its power-on value. Faults are switched on in the chip or the network, and the results are
 * seen in return values, events and the sensor's stored values. Failures appear as temperatures of
 * status - 1000, so status -7 is seen as -1007. The bus, the session and the pump are shared by
 * all steps of a test.
 */
#include "devices/SensorList.h"
#include "SimBus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::devices {
namespace {

using ::testing::ElementsAre;

class SensorListTest : public ::testing::Test {
protected:
    test::TSimBus Bus;
    // Built on the pump of Bus, so it has to be declared after it and is destroyed before it.
    TSensorList List{Bus.Pump};

    void SetUp() override { List.SetSession(&Bus.Session); }
    void Activate() {
        Bus.Session.SetActive(true);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(Bus.Session.GetActive());
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> Out;
        for (int i = 0; i < List.Count(); ++i)
            Out.push_back(List.Items(i)->Name);
        return Out;
    }
    // Finds, converts and reads every sensor once.
    void SearchAndRead() {
        // Safe to repeat within a test: sensors already in the list are counted but not added
        // again, so their indexes stay the same.
        int Total = 0;
        List.Search(Total);
        List.ConvertAll();
        List.ReadAll();
    }
};

// ---- list and search ----

TEST_F(SensorListTest, SearchNumbersSensorsAcrossDeleteAndResearch) {
    Bus.AddThermometer(0x10, 1, 20);
    Bus.AddThermometer(0x28, 2, 20);
    Bus.AddThermometer(0x10, 3, 20);
    Bus.AddSwitch(4); // another family: never met by the sensor search
    Activate();
    int Adds = 0, EndTotal = -1, EndAdded = -1;
    List.OnAddSensor = [&](TComponent*, TSensorInfo*) { ++Adds; };
    List.OnSearchEnd = [&](TComponent*, int T, int A) { EndTotal = T, EndAdded = A; };

    int Total = 0;
    // The result counts the sensors added, while Total counts those met on the bus; the second
    // search below gives 0 and 3.
    EXPECT_EQ(List.Search(Total), 3);
    // Family 0x10 is searched before 0x28, whatever the order of adding to the bus. The number in
    // the name runs on across the families.
    EXPECT_THAT(Names(), ElementsAre("DS1820_0", "DS1820_1", "DS18B20_2"));
    EXPECT_EQ(Adds, 3);
    EXPECT_EQ(EndTotal, 3);
    EXPECT_EQ(EndAdded, 3);
    EXPECT_STRNE(List.Items(0)->FamilySpec.Description.data(), "");

    // Known sensors are counted, not added again.
    EXPECT_EQ(List.Search(Total), 0);
    EXPECT_EQ(Total, 3);
    EXPECT_EQ(EndAdded, 0);
    EXPECT_EQ(List.Count(), 3);

    // A deleted sensor's number is not given out again while the list is not empty.
    TSensorInfo* Deleted = nullptr;
    List.OnDeleteSensor = [&](TComponent*, TSensorInfo* Item) { Deleted = Item; };
    const std::string Serial = List.Items(1)->SerialID;
    EXPECT_TRUE(List.Delete(1));
    EXPECT_NE(Deleted, nullptr);
    EXPECT_FALSE(List.Delete(5));
    EXPECT_EQ(List.Search(Total), 1);
    // The sensor found again goes to the end with the next number, 3, although its ROM is the same
    // as before.
    EXPECT_THAT(Names(), ElementsAre("DS1820_0", "DS18B20_2", "DS1820_3"));
    EXPECT_EQ(List.Items(2)->SerialID, Serial);

    // Emptying the list starts the numbers again at 0.
    while (List.Count() > 0)
        List.Delete(0);
    const TRom Rom{0x28, 9, 0, 0, 0, 0, 0, 0x11};
    EXPECT_EQ(List.AddSensor(Rom)->Name, "DS18B20_0");
    // The ROM identifies a sensor, so adding it a second time gives null.
    EXPECT_EQ(List.AddSensor(Rom), nullptr);
}

TEST_F(SensorListTest, CancelInFirstPassStillSetsUpSecondPass) {
    Bus.AddThermometer(0x10, 1, 20);
    Bus.AddThermometer(0x28, 2, 20);
    Activate();
    int Calls = 0, EndTotal = -1;
    // Cancelling ends the current pass and not the whole search, so the handler is asked again in
    // the second pass. The search still finishes with its end event and a total of 0.
    List.OnSearchNext = [&](TComponent*, bool& Cancelled) {
        ++Calls;
        Cancelled = true;
    };
    List.OnSearchEnd = [&](TComponent*, int T, int) { EndTotal = T; };
    int Total = -1;
    EXPECT_EQ(List.Search(Total), 0);
    EXPECT_EQ(Calls, 2); // once in each pass
    EXPECT_EQ(EndTotal, 0);
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(SensorListTest, SearchWithoutActiveSessionReportsSessionNotValid) {
    bool Started = false;
    std::string Text;
    int Code = 0;
    List.OnSearchStart = [&](TComponent*) { Started = true; };
    List.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string& S) {
        Code = Err, Text = S;
    };
    int Total = -1;
    // The code is both returned and sent to OnError. The search stops before its start event, and
    // Total is set to 0 so that the caller's old value does not stay.
    EXPECT_EQ(List.Search(Total), -200);
    EXPECT_EQ(Code, -200);
    EXPECT_EQ(Text, "Session not valid");
    EXPECT_FALSE(Started);
    EXPECT_EQ(Total, 0);
}

TEST_F(SensorListTest, IndexOfNameIgnoresCaseAndBlanks) {
    List.AddSensor({0x10, 1, 0, 0, 0, 0, 0, 1});
    List.AddSensor({0x10, 2, 0, 0, 0, 0, 0, 1});
    List.Items(1)->Name = "Котёл";
    EXPECT_EQ(List.IndexOfName("  ds1820_0 ", "  ds1820_0 "), 0);
    // Either argument may match, and case is ignored for Cyrillic letters too.
    EXPECT_EQ(List.IndexOfName(" КОТЁЛ", ""), 1);
    EXPECT_EQ(List.IndexOfName("", "котёл"), 1);
    EXPECT_EQ(List.IndexOfName("nothing", "nothing"), -1);
}

TEST_F(SensorListTest, EmulationCreatesSensorsWithRandomReadingsAndNoBusTraffic) {
    Bus.AddThermometer(0x28, 2, 20);
    Activate();
    List.SetEmulation(true);
    int Total = 0;
    EXPECT_EQ(List.Search(Total), 255); // 254 emulated and the real one
    EXPECT_EQ(Total, 255);
    // Taken after the search, which does use the bus for the real sensor. Any later traffic would
    // raise this count.
    const uint64_t Slots = Bus.Net->Slots;
    for (int i = 0; i < 50; ++i) {
        const double T = List.ReadTemperature(i);
        // A random reading may come out as the read error, -300 - 1000 = -1300; any other value
        // must be a temperature.
        EXPECT_TRUE(T == -1300 || T > -1000) << T;
    }
    EXPECT_EQ(List.Convert(0), 1);
    EXPECT_EQ(Bus.Net->Slots, Slots);
}

// ---- conversion and reading ----

TEST_F(SensorListTest, ConvertAllCostsOneConversionPerSensorUnlessSkippingFamily) {
    Bus.AddThermometer(0x10, 1, -10.25);
    Bus.AddThermometer(0x28, 2, 21.5);
    Bus.AddThermometer(0x28, 3, 25.0625);
    Activate();
    int Total = 0;
    List.Search(Total);
    std::vector<std::string> Events;
    List.OnBeginConvert = [&](TComponent*) { Events.push_back("begin"); };
    List.OnConvert = [&](TComponent*, TSensorInfo* I) { Events.push_back(I->Name); };
    List.OnEndConvert = [&](TComponent*) { Events.push_back("end"); };

    uint64_t Start = Bus.Pump.ElapsedMs();
    List.ConvertAll();
    // Sensors are converted one after another, so three of them take 2250 ms of virtual time.
    EXPECT_EQ(Bus.Pump.ElapsedMs() - Start, 3 * 750u);
    EXPECT_THAT(Events, ElementsAre("begin", "DS1820_0", "DS18B20_1", "DS18B20_2", "end"));

    List.ReadAll();
    EXPECT_DOUBLE_EQ(List.ReadTemperature(0), -10.25);
    EXPECT_DOUBLE_EQ(List.ReadTemperature(1), 21.5);
    EXPECT_DOUBLE_EQ(List.ReadTemperature(2), 25.0625);

    List.SetSkipFamily(true);
    List.SetTimeConv(500);
    Events.clear();
    Start = Bus.Pump.ElapsedMs();
    List.ConvertAll();
    // One command converts the whole bus, so a single waiting time passes and there is no event
    // for a single sensor.
    EXPECT_EQ(Bus.Pump.ElapsedMs() - Start, 500u);
    EXPECT_THAT(Events, ElementsAre("begin", "end"));
}

TEST_F(SensorListTest, ReadAllReportsProgressInQuarters) {
    for (uint64_t i = 1; i <= 4; ++i)
        Bus.AddThermometer(0x28, i, 20);
    Activate();
    std::vector<int> Progress;
    List.OnProgress = [&](TComponent*, int P) { Progress.push_back(P); };
    int Reads = 0;
    List.OnTemperature = [&](TComponent*, TSensorInfo*, double) { ++Reads; };
    SearchAndRead();
    // The handler is in place before the search, so this exact list also shows that searching and
    // converting report no progress.
    EXPECT_THAT(Progress, ElementsAre(0, 25, 50, 75, 100));
    EXPECT_EQ(Reads, 4);
}

TEST_F(SensorListTest, FailedReadingsKeepPreviousBytesAndReportTheirCode) {
    auto& Bad = Bus.AddThermometer(0x28, 1, 21.5);
    auto& Gone = Bus.AddThermometer(0x28, 2, 22);
    Bus.AddThermometer(0x28, 3, 23);
    Activate();
    SearchAndRead();
    const std::vector<int16_t> Before = List.Items(0)->Values;
    List.Items(2)->Enabled = false;
    // A checksum that fails in every read ends in the same code as a chip that is gone, -7. The
    // disabled third sensor gets -410 instead.
    Bad.CrcEvery = 1;
    Gone.Absent = true;

    std::vector<std::pair<int, std::string>> Errors;
    List.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string& Text) {
        Errors.emplace_back(Err, Text);
    };
    std::vector<double> Temps;
    List.OnTemperature = [&](TComponent*, TSensorInfo*, double T) { Temps.push_back(T); };
    List.ReadAll();

    EXPECT_THAT(Temps, ElementsAre(-1007, -1007, -1410));
    EXPECT_EQ(Errors, (std::vector<std::pair<int, std::string>>{{-1007, "Sensor not found"},
                                                                {-1007, "Sensor not found"},
                                                                {-1410, "Sensor off"}}));
    const auto& After = List.Items(0)->Values;
    EXPECT_EQ(After[tvStatus], -7);
    EXPECT_TRUE(std::equal(After.begin(), After.begin() + 8, Before.begin()));
    EXPECT_EQ(FormatTemp(tfCelsius, 3, List.ReadTemperature(2)), "Sensor off");
    EXPECT_EQ(List.CheckAlarm(2), atError);
}

TEST_F(SensorListTest, PowerOnValueIsAReadErrorButLimitsStillCount) {
    Bus.AddThermometer(0x10, 1, 20);
    Bus.AddThermometer(0x28, 2, 20);
    Activate();
    int Total = 0;
    List.Search(Total);
    // Read without converting: both chips still hold their power-on 85 degrees.
    EXPECT_EQ(List.ReadTemperature(0), -1300);
    EXPECT_EQ(List.ReadTemperature(1), -1300);
    // Never asked to convert, the chip honestly holds that value: no read is repeated.
    EXPECT_EQ(List.Items(1)->LastRead.Retries, 0);
    EXPECT_EQ(List.Items(1)->LastRead.PowerOnValues, 0);
    EXPECT_EQ(List.GetLimits(0), (TLimits{75, 70}));
    // No sensor has index 5; the pair of -1000 says that there are no limits.
    EXPECT_EQ(List.GetLimits(5), (TLimits{-1000, -1000}));
    List.SetTempFormat(tfFarenheit);
    EXPECT_EQ(List.GetLimits(1), (TLimits{167, 158}));
}

TEST_F(SensorListTest, DisturbedReadsAreMadeAgainWithinTheCycle) {
    struct TCase {
        const char* Fault;
        int CrcEvery, PowerOnEvery, Retries;
        double Temperature;
        TReadReport Read; // Result, Retries, CrcFailures, PowerOnValues
    };
    const TCase Cases[] = {
        // The good cycle made two reads: the third is garbled, the repeat gets the reading.
        {"crc every 3rd", 3, 0, 2, 21.5, {1, 1, 1, 0}},
        {"crc always", 1, 0, 2, -1007, {errSensorNotFound, 2, 3, 0}},
        {"crc always, no retries", 1, 0, 0, -1007, {errSensorNotFound, 0, 1, 0}},
        // The chip restarts during every second conversion: converting it again helps.
        {"power dip every 2nd", 0, 2, 2, 21.5, {1, 1, 0, 1}},
        {"power dip always", 0, 1, 2, -1300, {errSensorRead, 2, 0, 3}},
        {"power dip always, no retries", 0, 1, 0, -1300, {errSensorRead, 0, 0, 1}},
    };
    for (const TCase& C : Cases) {
        // Each case starts with a new bus, since the chip counts its reads and conversions to
        // decide when a fault is due.
        test::TSimBus B;
        auto& Chip = B.AddThermometer(0x28, 1, 21.5);
        TSensorList L(B.Pump);
        L.SetSession(&B.Session);
        L.SetReadRetries(C.Retries);
        B.Session.SetActive(true);
        int Total = 0;
        L.Search(Total);
        // A good first cycle, so that a failed one must not show its number again.
        L.ConvertAll();
        L.ReadAll();
        ASSERT_DOUBLE_EQ(L.ReadTemperature(0), 21.5) << C.Fault;
        // The faults begin after the good cycle. That cycle made one conversion, so with
        // PowerOnEvery = 2 the next one fails and its repeat succeeds, which gives one retry and
        // one power-on value.
        Chip.CrcEvery = C.CrcEvery;
        Chip.PowerOnEvery = C.PowerOnEvery;
        std::vector<double> Temps;
        L.OnTemperature = [&](TComponent*, TSensorInfo*, double T) { Temps.push_back(T); };
        L.ConvertAll();
        L.ReadAll();
        // Repeats stay inside the cycle: the listener gets one temperature, the final one.
        ASSERT_EQ(Temps.size(), 1u) << C.Fault;
        EXPECT_DOUBLE_EQ(Temps[0], C.Temperature) << C.Fault;
        const TReadReport& R = L.Items(0)->LastRead;
        EXPECT_EQ(R.Result, C.Read.Result) << C.Fault;
        EXPECT_EQ(R.Retries, C.Read.Retries) << C.Fault;
        EXPECT_EQ(R.CrcFailures, C.Read.CrcFailures) << C.Fault;
        EXPECT_EQ(R.PowerOnValues, C.Read.PowerOnValues) << C.Fault;
        EXPECT_EQ(L.CheckAlarm(0) == atError, C.Read.Result < 0) << C.Fault;
    }
}

TEST_F(SensorListTest, DS18S20ReadingsWithLowByteAAAreReal) {
    // AA is the low byte of -43, -42.75 and 84.9375 degrees; only AA 00 with COUNT_REMAIN 0C
    // (85 degrees) is the power-on value.
    const double Celsius[] = {-43.0, -42.75, 84.9375};
    for (uint64_t Serial = 0; Serial < 3; ++Serial)
        Bus.AddThermometer(0x10, Serial, Celsius[Serial]);
    Activate();
    SearchAndRead();
    ASSERT_EQ(List.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TSensorInfo& S = *List.Items(i);
        // The low serial byte in ROM[1] is the index into Celsius, so the check does not depend on
        // the order in which the search finds the chips.
        const double Want = Celsius[S.ROM[1]];
        EXPECT_EQ(S.Values[0], 0xAA) << Want;
        EXPECT_EQ(S.Values[tvStatus], 1) << Want;
        EXPECT_DOUBLE_EQ(List.ReadTemperature(i), Want);
    }
}

TEST_F(SensorListTest, ScratchpadOfZerosFromAShortedLineIsNotAReading) {
    Bus.AddThermometer(0x28, 1, 21.5);
    Activate();
    SearchAndRead();
    Bus.ShortOnRead = true; // the line goes low after the sensor was addressed
    // The checksum of zero bytes is 0 as well, so a scratchpad of zeros passes the CRC and has to
    // be refused by its own rule.
    EXPECT_EQ(List.ReadScratchpad(List.Items(0)), -7);
    const auto& V = List.Items(0)->Values;
    EXPECT_EQ(V[1] * 256 + V[0], 21.5 * 16); // the previous reading stays
}

TEST_F(SensorListTest, HighResolutionOffGivesWholeOrHalfDegrees) {
    Bus.AddThermometer(0x28, 1, 25.0625);
    Bus.AddThermometer(0x10, 2, 25.3125);
    Activate();
    List.SetHighResolution(false);
    SearchAndRead();
    // The search meets the DS18S20 first.
    EXPECT_DOUBLE_EQ(List.ReadTemperature(0), 25.0);
    // A COUNT_PER_C of 0 makes the temperature formula stop at half degrees.
    EXPECT_EQ(List.Items(0)->Values[tvCountPerC], 0);
    EXPECT_DOUBLE_EQ(List.ReadTemperature(1), 25.0);
    List.SetHighResolution(true);
    // ReadTemperature reads the chip again, so the fine digits return without a new conversion.
    EXPECT_DOUBLE_EQ(List.ReadTemperature(0), 25.3125);
    EXPECT_DOUBLE_EQ(List.ReadTemperature(1), 25.0625);
}

TEST_F(SensorListTest, SetLimitsWritesTheBytesAndTheChipKeepsThem) {
    struct TCase {
        uint8_t Family;
        TTempFormat Scale;
        TLimits Limits;
        std::vector<uint8_t> Expected;
        TLimits ReadBack;
    };
    // Expected is the write command 0x4E, TH, TL and the copy command 0x48, with the configuration
    // byte 0x7F before the copy for the DS18B20; the DS18S20 has no such register. Limits go to
    // the chip in whole Celsius as signed bytes: 14 °F is -10 °C, sent as 256 - 10 = 246.
    const TCase Cases[] = {
        {0x28, tfCelsius, {30, -10}, {0x4E, 30, 246, 0x7F, 0x48}, {30, -10}},
        {0x10, tfCelsius, {30, -10}, {0x4E, 30, 246, 0x48}, {30, -10}},
        {0x28, tfFarenheit, {86, 14}, {0x4E, 30, 246, 0x7F, 0x48}, {86, 14}},
        {0x28, tfKelvin, {301.15, 263.15}, {0x4E, 28, 246, 0x7F, 0x48}, {301.15, 263.15}},
    };
    for (const TCase& C : Cases) {
        test::TSimBus B;
        auto& Chip = B.AddThermometer(C.Family, 1, 20);
        Chip.EepromConfig = 0x1F; // 9 bits: the write must restore 12
        // Loads the changed EEPROM into the scratchpad, as a restart of the chip does.
        Chip.PowerOn();
        TSensorList L(B.Pump);
        L.SetSession(&B.Session);
        B.Session.SetActive(true);
        int Total = 0;
        L.Search(Total);
        L.SetTempFormat(C.Scale);
        int Changes = 0;
        L.OnChange = [&](TComponent*, TSensorInfo*) { ++Changes; };
        // Drops the bytes of the search, so that the comparison starts at the write command.
        B.Sent.clear();
        L.SetLimits(0, C.Limits);
        ASSERT_GE(B.Sent.size(), C.Expected.size());
        EXPECT_EQ(std::vector<uint8_t>(B.Sent.begin(), B.Sent.begin() + C.Expected.size()),
                  C.Expected);
        EXPECT_EQ(Chip.EepromTH, static_cast<int8_t>(C.Expected[1]));
        EXPECT_EQ(Chip.EepromTL, static_cast<int8_t>(C.Expected[2]));
        if (C.Family == 0x28) {
            EXPECT_EQ(Chip.EepromConfig, 0x7F);
        }
        // Both limits are written together and cause one change event.
        EXPECT_EQ(Changes, 1);
        const TLimits Got = L.GetLimits(0);
        EXPECT_NEAR(Got.first, C.ReadBack.first, 1e-9);
        EXPECT_NEAR(Got.second, C.ReadBack.second, 1e-9);
    }
}

TEST_F(SensorListTest, BusResetFailureGoesToTheSessionAndSkipsTheCycle) {
    Bus.AddThermometer(0x28, 1, 20);
    Activate();
    int Total = 0;
    List.Search(Total);
    std::vector<std::string> Events;
    Bus.Session.OnError = [&](TComponent* Sender, TSensorInfo*, int32_t Err,
                              const std::string& Text) {
        EXPECT_EQ(Sender, &List);
        Events.push_back(std::to_string(Err) + " " + Text);
    };
    List.OnBeginConvert = [&](TComponent*) { Events.push_back("begin convert"); };
    List.OnBeginRead = [&](TComponent*) { Events.push_back("begin read"); };
    List.OnEndRead = [&](TComponent*) { Events.push_back("end read"); };
    List.OnTemperature = [&](TComponent*, TSensorInfo*, double) { Events.push_back("read"); };
    List.SetSkipFamily(true);
    Bus.Net->Shorted = true;
    List.ConvertAll();
    List.ReadAll();
    // The failed reset stops ConvertAll before its begin event, while ReadAll has already
    // announced itself and so must also send its end event. No temperature is reported in between.
    EXPECT_THAT(Events, ElementsAre("-400 1-Wire network shorted", "begin read",
                                    "-400 1-Wire network shorted", "end read"));
}

TEST_F(SensorListTest, AlarmFollowsTheSensorsOwnLimits) {
    auto& Chip = Bus.AddThermometer(0x28, 1, 20);
    Chip.EepromTH = 25;
    Chip.EepromTL = 15;
    Chip.PowerOn();
    Activate();
    std::vector<TAlarmType> Alarms;
    List.OnAlarm = [&](TComponent*, TSensorInfo*, TAlarmType A) { Alarms.push_back(A); };
    // A limit belongs to its alarm: 25 at TH is high and 15 at TL is low. 16.5 counts as 16, which
    // is still above TL.
    for (double T : {20.0, 25.0, 16.5, 15.0}) {
        Chip.Celsius.Base = T;
        SearchAndRead();
        List.CheckAlarm(0);
    }
    List.Items(0)->Enabled = false; // read with the sensor's own status still valid
    // The valid status rules out a failed reading as the cause, so atOff can come from Enabled
    // alone.
    List.Items(0)->Values[tvStatus] = 1;
    List.CheckAlarm(0);
    EXPECT_THAT(Alarms, ElementsAre(atNormal, atHigh, atNormal, atLow, atOff));
    EXPECT_EQ(List.CheckAlarm(9), atError);
}

TEST_F(SensorListTest, ASensorLeftUnreadByAFailedBusHasNoAlarmAndNoLimits) {
    Bus.AddThermometer(0x28, 1, 35);
    Activate();
    int Total = 0;
    List.Search(Total);
    Bus.Net->Shorted = true; // the read fails at its reset: no sensor is read
    List.ConvertAll();
    List.ReadAll();
    ASSERT_EQ(List.Items(0)->Values[tvStatus], 0);
    // An empty record would compare 0 degrees with limits of 0: a high alarm.
    EXPECT_EQ(List.CheckAlarm(0), atError);
    EXPECT_LE(List.GetLimits(0).first, -1000);
    EXPECT_LE(List.GetLimits(0).second, -1000);
}

class TRecordingLog : public TSensorLog {
public:
    void SetSession_Handle(int32_t) override {}
    bool GetOpen() const override { return Open; }
    void WriteRecord(const TSensorInfo& S) override {
        // Keeps the raw reading in sixteenths of a degree, so that two log entries can be compared
        // as exact integers.
        Written.push_back(S.Values[1] * 256 + S.Values[0]);
    }
    bool Open = true;
    std::vector<int> Written;
};

TEST_F(SensorListTest, WriteLogOnlyIfChangedSkipsARepeatedReading) {
    auto& Chip = Bus.AddThermometer(0x28, 1, 20);
    Activate();
    TRecordingLog Log;
    Bus.Session.SetSensorLog(&Log);
    int Total = 0;
    List.Search(Total);
    auto Cycle = [&] {
        List.ConvertAll();
        List.ReadAll();
        // With true, a reading equal to the last logged one is left out; with false, as used
        // below, it is written whenever the log is open.
        List.WriteLog(List.Items(0), true);
    };
    Cycle();
    Cycle(); // the same bytes again
    Chip.Celsius.Base = 20.5;
    Cycle();
    EXPECT_THAT(Log.Written, ElementsAre(20 * 16, 20.5 * 16));
    List.WriteLog(List.Items(0), false);
    EXPECT_EQ(Log.Written.size(), 3u);
    Log.Open = false;
    List.WriteLog(List.Items(0), false);
    EXPECT_EQ(Log.Written.size(), 3u);

    List.ClearHistory();
    // The history is back to zeros, so the stored reading of 20.5 degrees counts as a change
    // again.
    EXPECT_EQ(List.Items(0)->LastValues, std::vector<int16_t>(13, 0));
    EXPECT_TRUE(List.DetectChange(List.Items(0)));
}

} // namespace
} // namespace vantrel::devices

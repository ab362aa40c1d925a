/*
 * Checks the health counters of a 1-Wire sensor network: what is counted per sensor and for the
 * whole bus, when a failing sensor is reported, and how the counters survive a file. Two tests
 * drive a sensor list over a simulated bus, and its reading callback passes the results on to the
 * counters. The rig needs Open before Cycles, as the search fills the list that the cycles read.
 * The third test feeds made-up results straight in and compares them after saving and loading.
 */
#include "devices/BusHealth.h"
#include "SimBus.h"
#include "devices/SensorList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel::devices {
namespace {

// Times are in days, so a minute is 1/1440 and Start + 4 * Minute is four minutes past noon.
constexpr double Minute = 1.0 / 1440;
constexpr double Start = 46000.5; // a day in 2025, noon

// Runs monitoring cycles over a simulated network and feeds every reading to the counters,
// as the monitor does.
struct THealthRig {
    test::TSimBus Bus;
    TSensorList List{Bus.Pump};
    TBusHealth Health;
    std::vector<std::string> Reported;

    // The handler keeps a pointer to this rig, so the rig must not be copied or moved. Now is read
    // at the time of the call, which gives a reading the time of its own cycle.
    THealthRig() {
        List.SetSession(&Bus.Session);
        List.OnTemperature = [this](TComponent*, TSensorInfo* Item, double) {
            if (Health.SensorRead(Item->SerialID, Item->LastRead, Now))
                Reported.push_back(Item->SerialID);
        };
    }
    void Open() {
        Bus.Session.SetActive(true);
        int Total = 0;
        List.Search(Total);
    }
    // The first cycle runs at Start itself and Done carries on between calls: Cycles(2) and then
    // Cycles(3) cover minutes 0 to 4.
    void Cycles(int N) {
        for (int i = 0; i < N; ++i) {
            Now = Start + Minute * Done++;
            List.ConvertAll();
            List.ReadAll();
            Health.CycleDone({false, false, 0, 800, 750});
        }
    }
    const TSensorHealth& Of(const onewire::TSimChip& Chip) {
        return Health.Sensors().at(SerialIdOf(test::TSimBus::RomOf(Chip)));
    }
    double Now = Start;
    int Done = 0;
};

TEST(BusHealth, CountsWhatEachSensorMeetsOnAFaultyNetwork) {
    THealthRig R;
    auto& Fine = R.Bus.AddThermometer(0x28, 1, 20);
    auto& Garbled = R.Bus.AddThermometer(0x28, 2, 20);
    auto& Dipping = R.Bus.AddThermometer(0x28, 3, 20);
    auto& Gone = R.Bus.AddThermometer(0x28, 4, 20);
    R.Open();
    Garbled.CrcEvery = 2;     // every second read: one retry each time
    Dipping.PowerOnEvery = 1; // never converts: fails after two retries
    R.Cycles(2);
    // Gone from the third cycle on, so its last good reading is the second one, at minute 1.
    Gone.Absent = true;
    R.Cycles(3);

    const TSensorHealth& Good = R.Of(Fine);
    EXPECT_EQ(Good.Reads, 5u);
    EXPECT_EQ(Good.GoodReads, 5u);
    EXPECT_EQ(Good.Retries + Good.CrcFailures + Good.Absent + Good.PowerOnValues, 0u);
    EXPECT_DOUBLE_EQ(Good.LastGood, Start + 4 * Minute);

    const TSensorHealth& G = R.Of(Garbled);
    EXPECT_EQ(G.GoodReads, 5u);
    EXPECT_EQ(G.CrcFailures, G.Retries);
    EXPECT_GE(G.CrcFailures, 2u);

    const TSensorHealth& D = R.Of(Dipping);
    EXPECT_EQ(D.GoodReads, 0u);
    EXPECT_EQ(D.PowerOnValues, 15u); // three reads a cycle
    EXPECT_EQ(D.Retries, 10u);
    EXPECT_EQ(D.LastGood, 0);

    const TSensorHealth& A = R.Of(Gone);
    EXPECT_EQ(A.GoodReads, 2u);
    EXPECT_EQ(A.Absent, 3u);
    EXPECT_DOUBLE_EQ(A.LastGood, Start + Minute);

    EXPECT_EQ(R.Health.Bus().Cycles, 5u);
    EXPECT_EQ(R.Health.Bus().CycleMs, 800u);
}

TEST(BusHealth, AFailureRateOverTheThresholdIsReportedOncePerSpell) {
    THealthRig R;
    auto& Chip = R.Bus.AddThermometer(0x28, 1, 20);
    R.Open();
    // Without retries a bad checksum fails the reading at once, so one cycle makes one failure.
    R.List.SetReadRetries(0);
    R.Health.SetThreshold(10, 5);
    R.Cycles(20);
    Chip.CrcEvery = 1;
    R.Cycles(2); // 2 of 22 failed: under 10 %
    EXPECT_TRUE(R.Reported.empty());
    // The threshold is passed on the way, at 3 of 23 or 13 %; the failures after that belong to
    // the same spell and add no report.
    R.Cycles(4); // 6 of 26
    EXPECT_EQ(R.Reported.size(), 1u);
    R.Cycles(10);
    EXPECT_EQ(R.Reported.size(), 1u);
    // An hour of good reads later the old failures have left the window.
    Chip.CrcEvery = 0;
    // Cycles are a minute apart, so 62 of them push the last failure out of the window and end the
    // spell, which clears Warned.
    R.Cycles(62);
    EXPECT_DOUBLE_EQ(R.Of(Chip).FailureRate(R.Now), 0);
    EXPECT_FALSE(R.Of(Chip).Warned);
    Chip.CrcEvery = 1;
    // With some sixty reads in the window, seven failures are enough to pass 10 % again.
    R.Cycles(10);
    EXPECT_EQ(R.Reported.size(), 2u);
    // Fewer reads than the minimum are no evidence.
    TBusHealth Fresh;
    Fresh.SetThreshold(10, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Fresh.SensorRead("X", {errSensorNotFound, 0, 1, 0}, Start));
    // The fifth read reaches the minimum, and with 5 of 5 failed it is reported at once.
    EXPECT_TRUE(Fresh.SensorRead("X", {errSensorNotFound, 0, 1, 0}, Start));
}

TEST(BusHealth, CountersSurviveASaveAndReloadAndCanBeReset) {
    test::TTempDir Dir;
    const std::string Path = Dir.Path() + "/health.txt";
    TBusHealth H;
    H.SensorRead("5A0000000001A528", {1, 1, 1, 0}, Start);
    // 0.1 day is 2.4 hours, so at this time the window holds one read, a failed one, and the rate
    // is 1 of 1.
    H.SensorRead("5A0000000001A528", {errSensorRead, 2, 0, 3, std::pair{30, -10}}, Start + 0.1);
    H.SensorRead("B20000000002A528", {errSensorNotFound, 0, 0, 0}, Start + 0.1);
    H.CycleDone({true, false, 2, 1234, 750});
    H.CycleDone({false, true, 0, 900, 750, 3});
    H.MqttQueue(7, 3);
    ASSERT_TRUE(H.Save(Path));

    TBusHealth Loaded;
    ASSERT_TRUE(Loaded.Load(Path));
    EXPECT_EQ(Loaded.ToText(), H.ToText());
    const TSensorHealth& S = Loaded.Sensors().at("5A0000000001A528");
    EXPECT_EQ(S.Reads, 2u);
    EXPECT_EQ(S.Retries, 3u);
    EXPECT_EQ(S.PowerOnValues, 3u);
    EXPECT_DOUBLE_EQ(S.LastGood, Start);
    EXPECT_DOUBLE_EQ(S.FailureRate(Start + 0.1), 1.0); // the good read is hours old
    EXPECT_EQ(S.Limits, (std::pair{30, -10})) << "the limits the last read found";
    EXPECT_EQ(Loaded.Sensors().at("B20000000002A528").Absent, 1u);
    EXPECT_FALSE(Loaded.Sensors().at("B20000000002A528").Limits);
    const TBusCounters& B = Loaded.Bus();
    EXPECT_EQ(B.Shorts, 1u);
    EXPECT_EQ(B.PresenceFailures, 1u);
    // Errors add up over the cycles, 2 + 0 here, while CycleMs holds the last cycle's value, 900.
    EXPECT_EQ(B.AdapterErrors, 2u);
    EXPECT_EQ(B.Resyncs, 3u);
    EXPECT_EQ(B.CycleMs, 900u);
    EXPECT_EQ(B.MessagesDropped, 7u);
    EXPECT_EQ(B.MessagesQueued, 3u);

    // A damaged file is refused and leaves the counters as they were.
    for (const char* Bad :
         {"", "vantrel-health 1\nsensor X reads=abc\n", "vantrel-health 1\nsensor X hour=1:2\n",
          "vantrel-health 1\nfoo\n", "vantrel-health 1\nsensor X th=300 tl=0\n"}) {
        // The temporary stream closes at the end of the statement, so the text is on file before
        // Load opens it.
        std::ofstream(Path, std::ios::binary) << Bad;
        EXPECT_FALSE(Loaded.Load(Path)) << Bad;
        EXPECT_EQ(Loaded.Bus().Cycles, 2u) << Bad;
    }
    // A file written before the re-synchronisations and limits were kept loads with none.
    std::ofstream(Path, std::ios::binary)
        << "vantrel-health 1\nbus cycles=4 shorts=1 presence_failures=0 adapter_errors=2 "
           "cycle_ms=800 conversion_ms=750 mqtt_dropped=0\n"
           "sensor 5A0000000001A528 reads=2 good=1 crc=0 retries=0 absent=0 power_on=0 "
           "last_good=46000.5 warned=0 hour=\n";
    ASSERT_TRUE(Loaded.Load(Path));
    EXPECT_EQ(Loaded.Bus().Cycles, 4u);
    EXPECT_EQ(Loaded.Bus().Resyncs, 0u);
    EXPECT_FALSE(Loaded.Sensors().at("5A0000000001A528").Limits);
    // A missing file is a fresh start.
    EXPECT_TRUE(Loaded.Load(Dir.Path() + "/none.txt"));

    Loaded.Reset();
    EXPECT_TRUE(Loaded.Sensors().empty());
    EXPECT_EQ(Loaded.Bus().Cycles, 0u);
}

} // namespace
} // namespace vantrel::devices

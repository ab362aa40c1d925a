// The bus health as the monitor keeps it: counters that grow with the network's faults, one
// journal line when a sensor's failures pass the threshold, a file that outlives the monitor, and
// a replacement sensor that takes over a failed one's place and history.

#include "MonitorFixture.h"

#include "devices/BusHealth.h"
#include "onewire/DS2490.h"
#include "onewire/emul/Ds2490Emulator.h"

#include <filesystem>

using namespace vantrel;

namespace {

// A good sensor, one whose every read is garbled, one that restarts during every conversion and
// one that will be unplugged.
const char* FaultyNetwork = R"({"devices": [
    {"type": "DS18B20", "celsius": 20},
    {"type": "DS18B20", "celsius": 21, "faults": {"crc_every": 1}},
    {"type": "DS18S20", "celsius": 22, "faults": {"power_on_every": 1}},
    {"type": "DS18B20", "celsius": 23}]})";

class MonitorHealth : public test::TMonitorTest {
protected:
    // Written before the tests call Make, which leaves an existing INI file alone. ReadRetries=2
    // allows three attempts per reading, and MinReads=2 lies below the three cycles of the first
    // test, so its failing sensors can be warned about.
    void SetUp() override {
        WriteSettings("IntervalT=2\r\nReadRetries=2\r\n", "[Health]\r\nMinReads=2\r\n");
    }

    // The sensor's ROM text by its simulated temperature.
    std::string IdAt(double Celsius) {
        return Monitor->Sensors().Items(SensorAt(Celsius))->SerialID;
    }

    // The copy a front end gets when it asks after the Nth cycle.
    std::shared_ptr<const devices::TBusHealth> SnapshotAfter(int Cycles) {
        // Stays null when no health event arrives before the loop ends, which is why the caller
        // asserts it.
        std::shared_ptr<const devices::TBusHealth> Copy;
        Monitor->Subscribe([&](const monitor::TMonitorEvent& E) {
            // The cycle count passes the value once, so one request is made. Its answer comes as
            // an event of its own, and that ends the run.
            if (std::holds_alternative<monitor::TCycleEvent>(E) && Monitor->CycleCount() == Cycles)
                Monitor->RequestHealth();
            if (const auto* H = std::get_if<monitor::THealthEvent>(&E)) {
                Copy = H->Health;
                Monitor->Quit();
            }
        });
        // A limit on the virtual clock for the case that no answer comes; normally the handler
        // above quits much earlier.
        Run(60 * 1000);
        return Copy;
    }
};

TEST_F(MonitorHealth, CountersGrowWithTheFaultsAndAFailingSensorGetsOneJournalLine) {
    Make(FaultyNetwork);
    Monitor->Post([&](monitor::TMonitor&) {
        // Unplugged only after Make's posted search has listed it. An absent chip would not have
        // been found, and there would be no sensor to count failures for.
        ChipOf<onewire::TSimThermometer>(Monitor->Sensors().Items(SensorAt(23)))->Absent = true;
    });
    Monitor->Start();
    const int Cycles = 3;
    const auto Health = SnapshotAfter(Cycles);
    ASSERT_TRUE(Health);
    const uint64_t Reads = Cycles;
    struct TExpected {
        double Celsius;
        uint64_t Good, Crc, Retries, Absent, PowerOn;
        bool Warned;
    };
    // Each failed read is made twice more within its cycle; an unplugged sensor is not.
    for (const TExpected& X : {
             // Reads counts readings, not attempts, so it is 3 for each sensor. The garbled one
             // makes three attempts in each of three cycles, giving 9 CRC failures of which 6
             // attempts are retries. The restarting one gives 9 power-on values in the same way,
             // while the unplugged one has 3 absences and no retry.
             TExpected{20, Reads, 0, 0, 0, 0, false},
             TExpected{21, 0, 3 * Reads, 2 * Reads, 0, 0, true},
             TExpected{22, 0, 0, 2 * Reads, 0, 3 * Reads, true},
             TExpected{23, 0, 0, 0, Reads, 0, true},
         }) {
        SCOPED_TRACE(X.Celsius);
        const devices::TSensorHealth& H = Health->Sensors().at(IdAt(X.Celsius));
        EXPECT_EQ(H.Reads, Reads);
        EXPECT_EQ(H.GoodReads, X.Good);
        EXPECT_EQ(H.CrcFailures, X.Crc);
        EXPECT_EQ(H.Retries, X.Retries);
        EXPECT_EQ(H.Absent, X.Absent);
        EXPECT_EQ(H.PowerOnValues, X.PowerOn);
        EXPECT_EQ(H.Warned, X.Warned);
        EXPECT_EQ(H.LastGood > 0, X.Good > 0);
        const std::string Name = Monitor->Sensors().Items(SensorAt(X.Celsius))->Name;
        // The whole journal text has to match, and the count of 1 after three failing cycles shows
        // that the warning is not repeated.
        EXPECT_EQ(JournalCount("Sensor " + Name + ": 100% of the readings of the last hour failed"),
                  X.Warned ? 1 : 0);
    }
    const devices::TBusCounters& Bus = Health->Bus();
    EXPECT_EQ(Bus.Cycles, static_cast<uint64_t>(Cycles));
    // Faults of single sensors must not show up as faults of the bus.
    EXPECT_EQ(Bus.Shorts + Bus.PresenceFailures + Bus.AdapterErrors, 0u);
    EXPECT_GT(Bus.ConversionMs, 0u);
    EXPECT_GT(Bus.CycleMs, Bus.ConversionMs);
}

TEST_F(MonitorHealth, AShortAndASilentBusAreCountedApart) {
    for (bool Short : {true, false}) {
        SCOPED_TRACE(Short);
        // Only the events are dropped here; the settings from SetUp stay in the folder for both
        // passes.
        Events.clear();
        Make();
        Monitor->Start();
        // The conditional yields the chosen field itself, so one assignment serves both passes:
        // Shorted becomes true in the first, Present becomes false in the second.
        At(4000, [&] { (Short ? Network().Shorted : Network().Present) = Short; });
        Run(12000);
        // The session error stopped monitoring; the question was answered "no".
        EXPECT_EQ(Monitor->State(), monitor::TMonitorState::Stopped);
        const devices::TBusCounters& Bus = Monitor->Health().Bus();
        EXPECT_EQ(Bus.Shorts, Short ? 1u : 0u);
        EXPECT_EQ(Bus.PresenceFailures, Short ? 0u : 1u);
        EXPECT_EQ(Bus.AdapterErrors, 0u);
        // The cycle broken off by the error counts in the bus health but not in CycleCount, hence
        // the one more.
        EXPECT_EQ(Bus.Cycles, static_cast<uint64_t>(Monitor->CycleCount()) + 1);
        // The second pass would otherwise load the saved counters and find Shorts at 1 where it
        // expects 0.
        std::filesystem::remove(Dir.File(devices::HealthFileName));
    }
}

TEST_F(MonitorHealth, AnAdapterSetUpAgainAfterAStalledTransferIsCounted) {
    // Replaces the settings from SetUp as a whole, its retry and health entries included, and puts
    // the same simulated network behind a USB adapter.
    Dir.Write("Vantrel.INI", "[General]\r\nPortType=6\r\nPortNum=1\r\n[Measurement]\r\n"
                             "IntervalT=2\r\n[Ports]\r\nUSB1=usbsim:net.json\r\nIO=sim:\r\n");
    Make();
    // After the first reading the next transfer stalls: the second sensor's read fails, the chip
    // is set up again before the next bus operation, and monitoring goes on.
    bool Stalled = false;
    Monitor->Subscribe([&](const monitor::TMonitorEvent& E) {
        if (!std::holds_alternative<monitor::TReadingEvent>(E) || Stalled)
            return;
        // Set before anything else can return from the handler, so one transfer at most is made to
        // stall.
        Stalled = true;
        devices::TBusSession& S = Monitor->Session();
        auto* Usb = dynamic_cast<onewire::TDS2490*>(S.Interface().AdapterOf(S.Handle()));
        // A failed assertion leaves only this lambda; the test itself goes on, and the Resyncs
        // check would then fail too.
        ASSERT_TRUE(Usb);
        dynamic_cast<emul::TDs2490Emulator&>(Usb->Transport()).StallNext = true;
    });
    Monitor->Start();
    Run(7000);
    EXPECT_EQ(Monitor->CycleCount(), 2);
    // A question would mean that the stall had been taken for a session error, which stops
    // monitoring.
    EXPECT_EQ(Count<monitor::TQuestionEvent>(), 0);
    const devices::TBusCounters& Bus = Monitor->Health().Bus();
    EXPECT_EQ(Bus.Resyncs, 1u);
    EXPECT_EQ(Bus.Shorts + Bus.PresenceFailures + Bus.AdapterErrors, 0u);
    devices::TBusHealth Saved;
    ASSERT_TRUE(Saved.Load(Dir.File(devices::HealthFileName)));
    EXPECT_EQ(Saved.Bus().Resyncs, 1u);
}

TEST_F(MonitorHealth, CountersSurviveARestartAndAResetStartsThemAgain) {
    Make();
    Monitor->Start();
    // A cycle takes 2750 ms, the 2 s interval and a 750 ms conversion, so three cycles fit, with
    // start-up and the first beep included.
    Run(3 * 2750);
    const std::string Id = Monitor->Sensors().Items(0)->SerialID;
    devices::TBusHealth Saved;
    ASSERT_TRUE(Saved.Load(Dir.File(devices::HealthFileName)));
    const uint64_t Before = Saved.Sensors().at(Id).Reads;
    ASSERT_GT(Before, 1u);

    // Make creates a new monitor but leaves the folder as it is, unlike Fresh, so the health file
    // of the first one is found again.
    Make();
    Monitor->Start();
    Run(2 * 2750);
    EXPECT_GT(Monitor->Health().Sensors().at(Id).Reads, Before);
    // CycleCount starts from zero with each monitor while the health counters go on from the file,
    // so the saved value and the new count add up.
    EXPECT_EQ(Monitor->Health().Bus().Cycles,
              Saved.Bus().Cycles + static_cast<uint64_t>(Monitor->CycleCount()));

    Make();
    std::shared_ptr<const devices::TBusHealth> Answer;
    Monitor->Subscribe([&](const monitor::TMonitorEvent& E) {
        if (const auto* H = std::get_if<monitor::THealthEvent>(&E))
            Answer = H->Health;
    });
    // Monitoring is not started in this third run, so no reading can fill the counters again
    // between the reset and the checks.
    At(100, [&] { Monitor->ResetHealth(); });
    Run(1000);
    ASSERT_TRUE(Answer);
    EXPECT_TRUE(Answer->Sensors().empty());
    ASSERT_TRUE(Saved.Load(Dir.File(devices::HealthFileName)));
    EXPECT_TRUE(Saved.Sensors().empty());
}

TEST_F(MonitorHealth, AnUnreadableFileIsSetAsideNotOverwritten) {
    // Put in place before the monitor is created, so that its first attempt to load health data
    // meets this text.
    Dir.Write(devices::HealthFileName, "not health\n");
    Make();
    Run(100);
    EXPECT_EQ(Dir.Read(std::string(devices::HealthFileName) + ".bad"), "not health\n");
    ASSERT_GE(Count<monitor::TWarningEvent>(), 1);
    const auto Warnings = Of<monitor::TWarningEvent>();
    EXPECT_TRUE(std::any_of(Warnings.begin(), Warnings.end(), [](const auto* E) {
        return E->Text.find("health.txt is not a health file; it was moved to ") !=
               std::string::npos;
    }));

    // The original name holds a readable health file again after the run. This variable hides the
    // fixture's Fresh method within the test.
    devices::TBusHealth Fresh;
    EXPECT_TRUE(Fresh.Load(Dir.File(devices::HealthFileName)));
}

TEST_F(MonitorHealth, ANewSensorTakesAFailedOnesPlaceLimitsAndHistory) {
    Make();
    Monitor->Start();
    int Old = 0;
    std::string OldId, Name;
    const auto NewRom = onewire::MakeRom(0x10, 0x900);
    devices::TRom New{};
    // The simulator's ROM code and the device list's TRom are different types, so the bytes are
    // copied one by one.
    for (size_t B = 0; B < New.size(); ++B)
        New[B] = NewRom[B];
    onewire::TSimThermometer* Chip = nullptr;
    // The first cycle has ended at 1700, so the old sensor has one good reading. The second cycle,
    // before 6000, finds it absent and adds a failed one to its history.
    At(3000, [&] { // after the first cycle: the sensor fails, a new one is fitted
        Old = SensorAt(21.5);
        OldId = Monitor->Sensors().Items(Old)->SerialID;
        Name = Monitor->Sensors().Items(Old)->Name;
        ChipOf<onewire::TSimThermometer>(Monitor->Sensors().Items(Old))->Absent = true;
        Chip = &Network().AddThermometer(NewRom);
        Chip->Celsius.Base = 19;
    });
    At(6000, [&] {
        Monitor->Stop();
        // With two sensors listed, 1 - Old is the index of the other one. The refusal must leave
        // the list unchanged, or the valid replacement that follows would not find the old sensor
        // in its place.
        Monitor->ReplaceSensor(Old, Monitor->Sensors().Items(1 - Old)->ROM); // listed: refused
        Monitor->ReplaceSensor(Old, New);
        Monitor->Start();
    });
    Run(12000);
    ASSERT_TRUE(Chip);
    // The limits of the old sensor have been written into the EEPROM of the new chip and are not
    // merely kept in the list.
    EXPECT_EQ(Chip->EepromTH, 30);
    EXPECT_EQ(Chip->EepromTL, 10);
    // One entry for two requests: the refused one leaves a warning but no journal line.
    EXPECT_EQ(JournalCount(devices::SensorReplacedEvent), 1);
    const auto Warnings = Of<monitor::TWarningEvent>();
    EXPECT_EQ(std::count_if(Warnings.begin(), Warnings.end(),
                            [](const auto* E) {
                                return E->Text.find("is in the device list already") !=
                                       std::string::npos;
                            }),
              1);
    const auto& Last = *Of<monitor::TCycleEvent>().back();
    // The place in the list and the name stay the same, while the ID and the 19 degrees are those
    // of the new chip.
    EXPECT_EQ(Last.Readings[static_cast<size_t>(Old)].Name, Name);
    EXPECT_EQ(Last.Readings[static_cast<size_t>(Old)].SerialID, devices::SerialIdOf(New));
    EXPECT_DOUBLE_EQ(Last.Readings[static_cast<size_t>(Old)].Temperature.Value(), 19);
    const auto& Sensors = Monitor->Health().Sensors();
    EXPECT_EQ(Sensors.count(OldId), 0u);
    // Readings of both: the good one, the failed ones and the new one's.
    EXPECT_GE(Sensors.at(devices::SerialIdOf(New)).Reads, 3u);
    // The new chip was never unplugged, so an absence under its ID can only come from the history
    // taken over.
    EXPECT_GE(Sensors.at(devices::SerialIdOf(New)).Absent, 1u);
}

} // namespace

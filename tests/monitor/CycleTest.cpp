// The cycle's decisions and timing on a virtual clock: what one evaluation makes of the readings
// (statistics, sound, tray), pause, stop and resume in the middle of a conversion, the interval
// across the wrap of the tick counter, and sensors switched off and on by request.

#include "MonitorFixture.h"

#include "platform/Ini.h"

using namespace vantrel;
using devices::atError;
using devices::atHigh;
using devices::atLow;
using devices::atNormal;
using devices::atOff;
using monitor::TMonitorState;

namespace {

using Fixture = test::TMonitorTest;

// Thermometers with the limits 10..30 °C.
std::string Thermometers(size_t Count) {
    // No temperature is given here, because the order of the list is known only after the search;
    // the test then sets each chip by list index. Commas go before every entry but the first, and
    // a count of 0 gives an empty device list.
    std::string Devices;
    for (size_t I = 0; I < Count; ++I)
        Devices += std::string(I ? ", " : "") + R"({"type": "DS18B20", "th": 30, "tl": 10})";
    return R"({"devices": [)" + Devices + "]}";
}

} // namespace

TEST_F(Fixture, OneEvaluationDecidesStatisticsSoundAndTray) {
    struct TSensor {
        double Celsius;
        bool Enabled = true;
        int32_t Options = devices::optAlarm | devices::optLog | devices::optSound;
        // With 1 every read of the chip is garbled, which gives the error state; with 0 none is.
        int CrcEvery = 0;
    };
    const int32_t NoAlarm = devices::optLog | devices::optSound;
    const int32_t NoSound = devices::optAlarm | devices::optLog;
    // TrayIndex is the sensor chosen before the start, or -1 for none. TraySensor is what the
    // cycle reports for it, and TrayIndexAfter is what the INI file holds once the monitor is
    // gone.
    struct TCase {
        const char* Name;
        std::vector<TSensor> Sensors; // in list order
        int TrayIndex;
        std::vector<int> Alarms;
        int Sound, TrayType, TraySensor, TrayIndexAfter;
        std::string Statistics; // empty: not checked
    };
    // The first statistics line covers two sensors only: (21.5 + 35) / 2 = 28.25. The failed
    // sensor at 5 and the disabled one at -3 would have lowered both the minimum and the mean. In
    // the second case both sensors count, (35 + 5) / 2 = 20. The tray index 5 in a list of one
    // comes back as -1, in the event as well as in the file.
    const TCase Cases[] = {
        {"an error anywhere wins; failed and switched-off readings stay out of the statistics",
         {{21.5}, {35}, {5, true, 7, 1}, {-3, false}},
         -1,
         {atNormal, atHigh, atError, atOff},
         monitor::stError,
         atError,
         -1,
         -1,
         "Макс.t 35.000°C Мин.t 21.500°C Сред.t 28.250°C"},
        {"of two alarms the last in list order wins",
         {{35}, {5}},
         -1,
         {atHigh, atLow},
         monitor::stLow,
         atLow,
         -1,
         -1,
         "Макс.t 35.000°C Мин.t 5.000°C Сред.t 20.000°C"},
        {"an alarm with signalling off is neither heard nor shown but keeps its state",
         {{21.5}, {35, true, NoAlarm}},
         -1,
         {atNormal, atHigh},
         monitor::stNone,
         0,
         -1,
         -1,
         ""},
        {"the sound option silences the sound only",
         {{35, true, NoSound}, {21.5}},
         -1,
         {atHigh, atNormal},
         monitor::stNone,
         atHigh,
         -1,
         -1,
         ""},
        {"the tray's sensor switched off shows no alarm",
         {{-3, false}, {21.5}},
         0,
         {atOff, atNormal},
         monitor::stNone,
         0,
         0,
         0,
         ""},
        {"the tray's sensor in alarm",
         {{21.5}, {35}},
         1,
         {atNormal, atHigh},
         monitor::stHigh,
         atHigh,
         1,
         1,
         ""},
        {"a tray sensor beyond the list is forgotten",
         {{21.5}},
         5,
         {atNormal},
         monitor::stNone,
         0,
         -1,
         -1,
         ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Fresh();
        // The pointer into the temporary string is good until this statement ends, and Make has
        // written the text to net.json by then.
        Make(Thermometers(C.Sensors.size()).c_str());
        Monitor->Post([&](monitor::TMonitor& M) {
            for (size_t I = 0; I < C.Sensors.size(); ++I) {
                const int Index = static_cast<int>(I);
                // Thermometer finds the chip through the ROM of the list entry, so the values land
                // in list order, on which the case of two alarms depends.
                Thermometer(Index).Celsius.Base = C.Sensors[I].Celsius;
                Thermometer(Index).CrcEvery = C.Sensors[I].CrcEvery;
                M.Sensors().Items(Index)->Enabled = C.Sensors[I].Enabled;
                M.Sensors().Items(Index)->Settings[devices::swOptions] = C.Sensors[I].Options;
            }
        });
        // Chosen before the start, so that the first cycle already evaluates with this index.
        Monitor->SetTrayIndex(C.TrayIndex);
        Monitor->Start();
        // The reading comes 1500 ms into the run and the next conversion starts no earlier than
        // 3500, so exactly one cycle fits.
        Run(3000); // one cycle
        const auto Cycles = Of<monitor::TCycleEvent>();
        ASSERT_EQ(Cycles.size(), 1u);
        const monitor::TCycleEvent& E = *Cycles[0];
        ASSERT_EQ(E.Readings.size(), C.Sensors.size());
        for (size_t I = 0; I < C.Sensors.size(); ++I) {
            EXPECT_EQ(E.Readings[I].Alarm, C.Alarms[I]) << I;
            if (!C.Sensors[I].Enabled) {
                EXPECT_EQ(E.Readings[I].Temperature, devices::tempSensorOff) << I;
            }
        }
        EXPECT_EQ(E.Sound, C.Sound);
        EXPECT_EQ(E.TrayType, C.TrayType);
        EXPECT_EQ(E.TraySensor, C.TraySensor);
        if (!C.Statistics.empty()) {
            EXPECT_EQ(E.Statistics, C.Statistics);
        }
        // The monitor is destroyed before the file is read, so that the index is looked up as it
        // is left behind. The default of 99 is no expected value, so a missing key fails the
        // check.
        Monitor.reset();
        platform::TIniFile Ini(Dir.File("Vantrel.INI"));
        Ini.Load();
        EXPECT_EQ(Ini.ReadInteger("TrayIcon", "Index", 99), C.TrayIndexAfter);
    }
}

TEST_F(Fixture, PauseStopAndResumeDuringAConversion) {
    enum TCommand { Pause, Stop, Start };
    // In the resumed case the conversion ends at 4450 and the beep, started anew after the pause,
    // brings the cycle to 4650; the following ones come every 2750 ms, at 7400 and 10150. In the
    // case with a start the interrupted conversion is waited out until 4450, then a new one of 750
    // ms and the beep give 5400, followed by 8150 and 10900.
    struct TCase {
        const char* Name;
        std::vector<std::pair<uint32_t, TCommand>> Commands;
        std::vector<double> CycleTimes; // ms after the run began
        // Each list opens with the Stopped reported at 750, when start-up is over, and closes with
        // the Stopped that Run's quit causes at 11000.
        std::vector<monitor::TMonitorState> States;
        std::vector<double> StateTimes;
    };
    // A cycle: a 750 ms conversion, the reading, a 200 ms beep when the alarm sound starts, the
    // 2 s interval. The first cycle ends at 1700, the second conversion runs from 3700 to 4450.
    const TCase Cases[] = {
        {"a pause reads nothing after the conversion",
         {{4000, Pause}},
         {1700},
         {TMonitorState::Stopped, TMonitorState::Running, TMonitorState::Paused,
          TMonitorState::Stopped},
         {750, 750, 4000, 11000}},
        {"a stop reads nothing after the conversion",
         {{4000, Stop}},
         {1700},
         {TMonitorState::Stopped, TMonitorState::Running, TMonitorState::Stopped,
          TMonitorState::Stopped},
         {750, 750, 4000, 11000}},
        {"a second pause resumes at once and the conversion under way is read",
         {{4000, Pause}, {4200, Pause}},
         {1700, 4650, 7400, 10150},
         {TMonitorState::Stopped, TMonitorState::Running, TMonitorState::Paused,
          TMonitorState::Running, TMonitorState::Stopped},
         {750, 750, 4000, 4200, 11000}},
        {"a start waits for the conversion under way, then one loop goes on",
         {{4000, Pause}, {4200, Start}},
         {1700, 5400, 8150, 10900},
         {TMonitorState::Stopped, TMonitorState::Running, TMonitorState::Paused,
          TMonitorState::Running, TMonitorState::Stopped},
         {750, 750, 4000, 4450, 11000}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Fresh();
        Make();
        Monitor->Start();
        // The command is copied into the lambda because the action runs later, inside Run, when
        // this loop is over. The init capture is needed as C++17 does not let a lambda capture a
        // structured binding by its plain name.
        for (const auto& [Ms, Cmd] : C.Commands)
            At(Ms, [this, Cmd = Cmd] {
                Cmd == Pause ? Monitor->Pause() : Cmd == Stop ? Monitor->Stop() : Monitor->Start();
            });
        Run(11000);
        // TimesOf rounds to whole milliseconds, which makes the exact comparison of doubles
        // possible.
        EXPECT_EQ(TimesOf<monitor::TCycleEvent>(), C.CycleTimes);
        // Every sensor read belongs to an evaluated cycle.
        EXPECT_EQ(Of<monitor::TReadingEvent>().size(), 2 * C.CycleTimes.size());
        EXPECT_EQ(States(), C.States);
        // A pause or stop is taken at once, a start only between two cycles.
        EXPECT_EQ(TimesOf<monitor::TStateEvent>(), C.StateTimes);
    }
}

TEST_F(Fixture, TheIntervalIsCountedAcrossTheWrapOfTheTickCounter) {
    // The counter wraps 3 s into the run, inside the first interval.
    Pump = platform::TVirtualEventPump(Pump.Now(), 0xFFFFFFFFu - 3000);
    // Times are counted from the replaced clock. The replacement comes before Make, so that the
    // monitor is set up with the new counter from its first tick.
    Started = Pump.Now();
    Make();
    Monitor->Start();
    Run(8000);
    // The first interval runs from 1700 to 3700, when the counter has wrapped to 699. A plain
    // comparison with that small number would see the interval as over at once; the second cycle
    // at 4450 = 1700 + 2000 + 750 shows that it was waited out.
    EXPECT_EQ(TimesOf<monitor::TCycleEvent>(), (std::vector<double>{1700, 4450, 7200}));
}

TEST_F(Fixture, ASensorSwitchedOffAndOnByRequest) {
    Make();
    int Hot = 0;
    Monitor->Post([&](monitor::TMonitor& M) {
        Hot = SensorAt(35);
        M.Sensors().Items(Hot)->Settings[devices::swMaxAction] = 888 * 1000 + 5;
        M.Port().WriteByte(888, 0xFF);
    });
    using monitor::TOptionChange;
    using monitor::TSensorOption;
    // Hot is captured by reference and read at each call, as its value is set only when the posted
    // lambda above has run.
    const auto Switch = [&](TOptionChange Change) {
        Monitor->SetSensorOption(Hot, TSensorOption::Enabled, Change);
    };
    // While stopped: off, then on again (no reading to show until the next cycle).
    At(800, [&] { Switch(TOptionChange::Clear); });
    At(810, [&] { Switch(TOptionChange::Set); });
    // Running (cycles end at 1770, 4520 and 7470): off after the first cycle, on after the second.
    At(820, [&] { Monitor->Start(); });
    // The first cycle has driven bit 5 by now, so the port shows 0xDF before the sensor is
    // switched off.
    At(2000, [&] {
        EXPECT_EQ(Monitor->Port().ReadByte(888), 0xFF & ~(1 << 5));
        Switch(TOptionChange::Clear);
    });
    At(5000, [&] {
        EXPECT_EQ(Monitor->LastAlarm(Hot), atOff);
        EXPECT_EQ(Monitor->Port().ReadByte(888), 0xFF); // its actuator released
        Switch(TOptionChange::Set);
    });
    // The third cycle ends at 7470 and not at 7270, because the returning alarm starts the 200 ms
    // beep again. The check comes before the quit at 7600, which would release the bit.
    At(7500, [&] { EXPECT_EQ(Monitor->Port().ReadByte(888), 0xFF & ~(1 << 5)); });
    Run(7600);

    // The list after each request: switched on while running, the sensor is read at once.
    const auto Lists = Of<monitor::TListsEvent>();
    // Earlier list events may exist, so only the last four are compared, one for each request. The
    // assertion also keeps the iterator arithmetic below within the vector.
    ASSERT_GE(Lists.size(), 4u);
    std::vector<devices::TTemperature> Shown;
    for (auto It = Lists.end() - 4; It != Lists.end(); ++It)
        Shown.push_back((*It)->Readings.at(static_cast<size_t>(Hot)).Temperature);
    EXPECT_EQ(Shown, (std::vector<devices::TTemperature>{
                         devices::tempSensorOff, devices::tempSensorOn, devices::tempSensorOff,
                         devices::TTemperature::FromRaw(35)}));
    const auto Cycles = Of<monitor::TCycleEvent>();
    ASSERT_EQ(Cycles.size(), 3u);
    const auto& Off = Cycles[1]->Readings[static_cast<size_t>(Hot)];
    EXPECT_EQ(Off.Temperature, devices::tempSensorOff);
    EXPECT_EQ(Off.Alarm, atOff);
    // With the hot sensor off only the 21.5 degree one is left, so maximum, minimum and mean are
    // equal.
    EXPECT_EQ(Cycles[1]->Statistics, "Макс.t 21.500°C Мин.t 21.500°C Сред.t 21.500°C");
    EXPECT_EQ(Cycles[1]->TrayType, 0);
    EXPECT_EQ(Cycles[2]->Readings[static_cast<size_t>(Hot)].Alarm, atHigh);
    std::vector<int> Sounds;
    for (const auto* E : Of<monitor::TSoundEvent>())
        Sounds.push_back(E->Sound);
    // The tone sounds for the first cycle's alarm, falls silent while the sensor is off and
    // returns with the third cycle.
    EXPECT_EQ(Sounds, (std::vector<int>{monitor::stHigh, monitor::stNone, monitor::stHigh}));
}

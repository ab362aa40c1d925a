// The monitor on a virtual clock: the cycle and its events, every state transition, pause and
// stop during the wait, logging, alarms and actuators, session errors answered through an event,
// settings applied while running, and what closing leaves on disk.

#include "MonitorFixture.h"

#include "config/SettingsStore.h"
#include "devices/ListFile.h"
#include "platform/Ini.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

using namespace vantrel;
using monitor::TMonitorState;

namespace {

using Fixture = test::TMonitorTest;

// Timing with the defaults: opening the session converts and reads once (750 ms); then each
// cycle is a conversion of 750 ms and the 2 s interval.
constexpr uint32_t Opening = 750;
constexpr uint32_t Cycle = 2750;

} // namespace

TEST_F(Fixture, ACycleConvertsReadsEvaluatesAndReportsInOrder) {
    Make();
    Monitor->Start();
    const double Started = Pump.Now();
    Run(Opening + Cycle - 100); // one cycle
    ASSERT_EQ(Monitor->CycleCount(), 1);
    // Readings come one by one, then the evaluated cycle with all of them and its statistics.
    std::vector<std::string> Cycle1;
    for (const auto& E : Events)
        if (std::holds_alternative<monitor::TReadingEvent>(E))
            Cycle1.push_back("reading");
        else if (std::holds_alternative<monitor::TCycleEvent>(E))
            Cycle1.push_back("cycle");
    EXPECT_EQ(Cycle1, (std::vector<std::string>{"reading", "reading", "cycle"}));
    const auto& Evaluated = *Of<monitor::TCycleEvent>().at(0);
    ASSERT_EQ(Evaluated.Readings.size(), 2u);
    EXPECT_EQ(Evaluated.Statistics, "Макс.t 35.000°C Мин.t 21.500°C Сред.t 28.250°C");
    EXPECT_EQ(Evaluated.Sound, monitor::stHigh);
    EXPECT_EQ(Evaluated.TrayType, devices::atHigh);
    // The conversion took its 750 ms on the clock before the reading.
    // The conversion took its 750 ms on the clock, the new alarm's beep 200 ms.
    EXPECT_NEAR((Evaluated.Time - Started) * platform::MsPerDay, Opening + 750 + 200, 0.01);
    EXPECT_NEAR(Evaluated.Seconds, 0.95, 1e-9); // the cycle's own time, from its conversion
    // Quitting closes the log and stops.
    EXPECT_EQ(States().back(), TMonitorState::Stopped);
}

TEST_F(Fixture, StateTransitionsAndTheirJournal) {
    Make();
    At(0, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Stopped); // the session opened
        Monitor->Start();
    });
    At(1000, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Running);
        Monitor->Pause();
    });
    At(2000, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Paused);
        Monitor->Pause(); // a second pause resumes
    });
    At(2100, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Running);
        Monitor->Stop();
        Monitor->Stop(); // stopping twice is one stop
    });
    At(2200, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Stopped);
        Monitor->Pause(); // no pause while stopped
    });
    Run(3000);
    EXPECT_EQ(States(),
              (std::vector<monitor::TMonitorState>{
                  TMonitorState::Stopped, TMonitorState::Running, TMonitorState::Paused,
                  TMonitorState::Running, TMonitorState::Stopped, TMonitorState::Stopped}));
    EXPECT_EQ(JournalCount("Начато наблюдение"), 2);
    EXPECT_EQ(JournalCount("Пауза в наблюдении"), 1);
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
    for (const auto* E : Of<monitor::TJournalEvent>())
        if (E->Event == "Начато наблюдение") {
            EXPECT_EQ(E->Extra,
                      "Тип адаптера:DS9097E Порт:COM1 Кол-во датчиков:2 Время опроса:2.00");
        }
}

TEST_F(Fixture, StartNeedsSensorsAndAnOpenSession) {
    Make(R"({"devices": [{"type": "DS2405"}]})");
    Monitor->Start();
    Run(5000);
    EXPECT_EQ(Count<monitor::TWarningEvent>(), 1); // "no sensors"
    EXPECT_EQ(Monitor->CycleCount(), 0);
    EXPECT_EQ(JournalCount("Начато наблюдение"), 0);
}

TEST_F(Fixture, PauseOrStopDuringTheWaitIsTakenAtOnceAndResumeStartsACycle) {
    for (bool Stop : {false, true}) {
        SCOPED_TRACE(Stop);
        Events.clear();
        Make();
        Monitor->Start();
        uint64_t ChangedAt = 0, ResumedCycleAt = 0;
        const uint64_t T0 = Pump.ElapsedMs();
        bool Ran = false;
        At(2500, [&] { Stop ? Monitor->Stop() : Monitor->Pause(); }); // inside the first wait
        Monitor->Subscribe([&](const monitor::TMonitorEvent& E) {
            const auto* S = std::get_if<monitor::TStateEvent>(&E);
            if (S && S->State == TMonitorState::Running)
                Ran = true;
            if (S && S->State != TMonitorState::Running && Ran && !ChangedAt)
                ChangedAt = Pump.ElapsedMs() - T0;
            if (std::holds_alternative<monitor::TCycleEvent>(E) && Monitor->CycleCount() == 2)
                ResumedCycleAt = Pump.ElapsedMs() - T0;
        });
        At(10000, [&] { Monitor->Start(); });
        Run(10000 + 800);
        EXPECT_EQ(ChangedAt, 2500u);
        // Nothing was converted or read between the command and the resume; the resume runs a
        // cycle at once (a conversion, then the alarm beeps again for 200 ms).
        EXPECT_EQ(ResumedCycleAt, 10950u);
        EXPECT_EQ(Monitor->CycleCount(), 2);
    }
}

TEST_F(Fixture, OnlyChangedReadingsAreLoggedUnlessAlwaysRb) {
    for (bool Always : {false, true}) {
        SCOPED_TRACE(Always);
        // One steady sensor, one whose temperature moves every cycle.
        WriteSettings("IntervalT=2\r\n",
                      std::string("[LogFile]\r\nAlwaysRb=") + (Always ? "1" : "0") + "\r\n");
        Make(R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5},
            {"type": "DS18B20", "celsius": {"base": 20, "amplitude": 5, "period_s": 60}}]})");
        test::TCountingLog Log;
        Monitor->Post([&](monitor::TMonitor& M) { M.Session().SetSensorLog(&Log); });
        Monitor->Start();
        Run(Opening + 3 * Cycle - 100);
        EXPECT_EQ(Monitor->CycleCount(), 3);
        // Without AlwaysRb: both first readings after the start, then only the moving sensor's.
        EXPECT_EQ(Log.Records, Always ? 6 : 4);
        Monitor.reset();
    }
}

TEST_F(Fixture, TheDataLogIsWrittenToTheLogFolderAndClosedOnQuit) {
    Make();
    Monitor->Start();
    Run(Opening + 2 * Cycle - 100);
    Monitor.reset();
    std::vector<std::filesystem::path> Logs;
    for (const auto& F : std::filesystem::directory_iterator(Dir.File("LOG")))
        Logs.push_back(F.path());
    ASSERT_EQ(Logs.size(), 1u);
    log::TDataLog Read(Pump);
    Read.OnFilenameQuery = [&](devices::TComponent*, log::TLogType, std::string& Name) {
        Name = Logs[0].string();
    };
    Read.SetOpenMode(log::TLogParam::Read);
    Read.SetOpen(true);
    EXPECT_EQ(Read.Count(), 2); // both first readings; the second cycle changed nothing
}

TEST_F(Fixture, AlarmsDriveSwitchesAndPortBitsWhileTheyHoldAndStopReleasesThem) {
    Make(R"({"devices": [
        {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
        {"type": "DS2405", "output": false, "level": true}]})");
    devices::TSensorInfo* Switch = nullptr;
    devices::TSensorInfo* Hot = nullptr;
    Monitor->Post([&](monitor::TMonitor& M) {
        Switch = M.Switches().Items(0);
        Hot = M.Sensors().Items(SensorAt(35));
        Hot->MaxActuator = Switch;
        Hot->Settings[devices::swMaxAction] = 1;
        Hot->Settings[devices::swMinAction] = 888 * 1000 + 6;
        devices::TSensorInfo* Cool = M.Sensors().Items(SensorAt(21.5));
        Cool->Settings[devices::swMaxAction] = 888 * 1000 + 5;
        M.Port().WriteByte(888, 0xFF);
        M.Start();
    });
    auto SwitchOn = [&] { return ChipOf<onewire::TSimSwitch>(Switch)->Output; };
    auto PortByte = [&] { return Monitor->Port().ReadByte(888); };
    At(2000, [&] {
        EXPECT_TRUE(SwitchOn());
        EXPECT_EQ(PortByte(), 0xFF); // the cool sensor's bit stays released
        ChipOf<onewire::TSimThermometer>(Hot)->Celsius.Base = 29; // back inside
        ChipOf<onewire::TSimThermometer>(Monitor->Sensors().Items(SensorAt(21.5)))->Celsius.Base =
            40; // and the other one above: its port bit is active low
    });
    At(Cycle + 2000, [&] {
        EXPECT_FALSE(SwitchOn()); // no latching
        EXPECT_EQ(PortByte(), 0xFF & ~(1 << 5));
        Monitor->Stop();
    });
    At(Cycle + 2100, [&] { EXPECT_EQ(PortByte(), 0xFF); });
    Run(Cycle + 2200);
    // Each change is told once, not every cycle that keeps it; releasing a free bit is none.
    std::vector<std::string> Switched, PortBits;
    for (const auto* E : Of<monitor::TSwitchEvent>())
        Switched.push_back(E->SerialID + (E->On ? " on" : " off"));
    for (const auto* E : Of<monitor::TPortBitEvent>())
        PortBits.push_back(E->Port + " " + std::to_string(E->PortCode) + (E->On ? " on" : " off"));
    EXPECT_EQ(Switched,
              (std::vector<std::string>{Switch->SerialID + " on", Switch->SerialID + " off"}));
    EXPECT_EQ(PortBits, (std::vector<std::string>{"LPT1 888005 on", "LPT1 888005 off"}));
}

TEST_F(Fixture, MuteSilencesTheAlarmUntilTheNextStart) {
    WriteSettings("IntervalT=2\r\n", "[Sound]\r\nLoop=1\r\n");
    Make();
    Monitor->Start();
    At(2000, [&] { Monitor->Mute(); });
    At(6000, [&] { Monitor->Stop(); });
    At(6100, [&] { Monitor->Start(); });
    Run(7000);
    std::vector<int> Sounds;
    for (const auto* E : Of<monitor::TSoundEvent>())
        Sounds.push_back(E->Sound);
    // High alarm, muted for the cycles after, silence at the stop, the alarm again after start.
    EXPECT_EQ(Sounds, (std::vector<int>{monitor::stHigh, monitor::stMuted, monitor::stNone,
                                        monitor::stHigh}));
}

TEST_F(Fixture, ASessionErrorStopsGoesOfflineAndAsksWhetherToRetryAndResume) {
    for (bool Retry : {true, false}) {
        SCOPED_TRACE(Retry);
        Events.clear();
        Make();
        Monitor->Start();
        At(2000, [&] { Network().Shorted = true; });
        RetryAnswer = [&] {
            EXPECT_EQ(Monitor->State(), TMonitorState::Offline);
            Network().Shorted = false;
            return Retry;
        };
        Run(8000);
        ASSERT_EQ(Count<monitor::TQuestionEvent>(), 1);
        const auto* Question = Of<monitor::TQuestionEvent>().at(0);
        EXPECT_NE(Question->Text.find("Повторить?"), std::string::npos);
        EXPECT_EQ(JournalCount("Ошибка инициализации сети"), 1);
        for (const auto* E : Of<monitor::TJournalEvent>())
            if (E->Event == "Ошибка инициализации сети") {
                EXPECT_EQ(E->Extra, devices::ErrorText(devices::errShorted));
            }
        EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
        // Reopened and running again after a retry; offline without.
        std::vector<monitor::TMonitorState> Expected{TMonitorState::Stopped, TMonitorState::Running,
                                                     TMonitorState::Stopped,
                                                     TMonitorState::Offline};
        if (Retry)
            Expected.insert(Expected.end(), {TMonitorState::Stopped, TMonitorState::Running});
        Expected.push_back(TMonitorState::Stopped); // closing
        EXPECT_EQ(States(), Expected);
        Monitor.reset();
    }
}

TEST_F(Fixture, AQuestionLeftOpenWaitsWithoutCyclesAndQuitEndsIt) {
    Make();
    RetryAnswer = nullptr;
    Monitor->Start();
    At(2000, [&] { Network().Shorted = true; });
    At(60000, [&] { Monitor->Answer(false); });
    Run(120000);
    EXPECT_EQ(Count<monitor::TQuestionEvent>(), 1);
    EXPECT_EQ(Monitor->CycleCount(), 1);
}

TEST_F(Fixture, ASearchReportsEachDeviceCanBeCancelledAndWaitsForAStop) {
    Dir.Write("net.json", R"({"devices": [
        {"type": "DS2405"}, {"type": "DS18B20"}, {"type": "DS18B20"}, {"type": "DS18S20"}]})");
    WriteSettings();
    Monitor = std::make_unique<monitor::TMonitor>(monitor::TMonitorSetup{Dir.Path(), &Pump});
    std::vector<int> Found;
    std::vector<devices::TSearchCounts> Done;
    Monitor->Subscribe([&](const monitor::TMonitorEvent& E) {
        if (const auto* F = std::get_if<monitor::TFoundEvent>(&E)) {
            Found.push_back(F->Count);
            if (F->Count == 2 && Done.empty())
                Monitor->CancelSearch(); // the user's cancel at the second device met
        }
        if (const auto* S = std::get_if<monitor::TSearchedEvent>(&E))
            Done.push_back(S->Counts);
    });
    Monitor->Search();
    At(5000, [&] { Monitor->Search(); }); // the rest, with the new ones added at once
    At(10000, [&] {
        Monitor->Start();
        Monitor->Search(); // not while monitoring
    });
    Run(12000);
    ASSERT_EQ(Done.size(), 2u);
    // The cancel ended the first search in the switch search, before any sensor.
    EXPECT_EQ(Done[0].SwitchesAdded, 1);
    EXPECT_EQ(Done[0].SensorsAdded, 0);
    EXPECT_EQ(Done[1].SwitchesAdded, 0);
    EXPECT_EQ(Done[1].SensorsAdded, 3);
    EXPECT_EQ(Found.front(), 1);
    EXPECT_GE(Monitor->CycleCount(), 1);
}

TEST_F(Fixture, ChangedSettingsApplyWhileRunningAndAPortChangeReopensTheSession) {
    Make();
    int CyclesAtChange = 0;
    Monitor->Start();
    At(2000, [&] {
        config::TSettings S = Monitor->Settings();
        S.IntervalT = 0.25;
        S.TempFormat = devices::tfFarenheit;
        Monitor->ApplySettings(S);
    });
    At(2001, [&] { CyclesAtChange = Monitor->CycleCount(); });
    At(6500, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Running);
        // The wait under way keeps its 2 s (to 3700 ms); then a cycle takes 750 + 250 ms.
        EXPECT_EQ(Monitor->CycleCount() - CyclesAtChange, 3);
        EXPECT_DOUBLE_EQ(Monitor->LastTemp(SensorAt(35)).Value(), 95);
        config::TSettings S = Monitor->Settings();
        S.PortType = 5;
        Monitor->ApplySettings(S);
    });
    At(6501, [&] {
        EXPECT_EQ(Monitor->State(), TMonitorState::Stopped);
        EXPECT_EQ(Monitor->Session().GetPortType(), devices::drvDS9097U);
        EXPECT_TRUE(Monitor->Session().GetActive());
    });
    Run(7000);
    EXPECT_EQ(JournalCount("Настройки изменены"), 2);
    EXPECT_EQ(Count<monitor::TSettingsEvent>(), 3); // read at the start, then each change
    EXPECT_EQ(JournalCount("Наблюдение остановлено"), 1);
}

TEST_F(Fixture, QuittingReleasesActuatorsAndSavesListsJournalAndSettings) {
    Make();
    Monitor->Post([&](monitor::TMonitor& M) {
        M.Sensors().Items(SensorAt(35))->Settings[devices::swMaxAction] = 888 * 1000 + 2;
        M.Port().WriteByte(888, 0xFF);
        M.Start();
    });
    At(2000, [&] { EXPECT_EQ(Monitor->Port().ReadByte(888), 0xFF & ~(1 << 2)); });
    At(2500, [&] {
        config::TSettings S = Monitor->Settings();
        S.IntervalT = 7;
        Monitor->ApplySettings(S);
    });
    Run(3000);
    EXPECT_EQ(Monitor->Port().ReadByte(888), 0xFF);
    Monitor.reset();
    platform::TIniFile Ini(Dir.File("Vantrel.INI"));
    Ini.Load();
    EXPECT_EQ(Ini.ReadString("Measurement", "IntervalT", ""), "7");
    EXPECT_EQ(Ini.ReadString("Ports", "COM1", ""), "sim:net.json"); // other sections kept
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    EXPECT_EQ(Journal.Entry(0).Event, "Завершение программы");
    // The list file holds both sensors with their options.
    platform::TVirtualEventPump Other;
    devices::TSensorList Saved(Other);
    Saved.LoadFromFile(Dir.File("temp_lst.dat"));
    ASSERT_EQ(Saved.Count(), 2);
    EXPECT_EQ(Saved.Items(0)->Settings[devices::swOptions], 7);
}

TEST_F(Fixture, AFrontEndsChangeAndTheMonitorsOwnKeepEachOthersKeysInEitherOrder) {
    for (const bool WindowFirst : {true, false}) {
        SCOPED_TRACE(WindowFirst ? "window first" : "monitor first");
        Dir.Write("Vantrel.INI", "");
        Make();
        const std::function<void()> WindowChange = [&] {
            Monitor->ChangeSettings([](config::TSettings& S) {
                S.Placement = config::TPlacement{40, 50, 740, 550, 0};
                S.ColumnWidths[7] = 120;
            });
        };
        const std::function<void()> MonitorChange = [&] { Monitor->SetTrayIndex(1); };
        At(500, [&] {
            (WindowFirst ? WindowChange : MonitorChange)();
            (WindowFirst ? MonitorChange : WindowChange)();
        });
        At(600, [&] { // the window's change is in the file once it is taken
            Monitor->Post([&](monitor::TMonitor&) {
                EXPECT_EQ(config::TSettingsStore(Dir.Path()).Read().ColumnWidths[7], 120);
            });
        });
        Run(1000);
        Monitor.reset();
        const config::TSettings Saved = config::TSettingsStore(Dir.Path()).Read();
        EXPECT_EQ(Saved.Placement, (config::TPlacement{40, 50, 740, 550, 0}));
        EXPECT_EQ(Saved.ColumnWidths[7], 120);
        EXPECT_EQ(Saved.TrayIndex, 1);
        EXPECT_EQ(Saved.IntervalT, 2);
    }
}

TEST_F(Fixture, OnItsOwnThreadRequestsWakeTheMonitorAndEventsArriveInOrder) {
    Dir.Write("net.json", test::TwoSensors);
    WriteSettings("IntervalT=60\r\n");
    monitor::TMonitor M({Dir.Path(), nullptr});
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<monitor::TMonitorState> Seen;
    int Cycles = 0;
    M.Subscribe([&](const monitor::TMonitorEvent& E) {
        std::lock_guard<std::mutex> Guard(Lock);
        if (const auto* S = std::get_if<monitor::TStateEvent>(&E))
            Seen.push_back(S->State);
        Cycles += std::holds_alternative<monitor::TCycleEvent>(E);
        Changed.notify_all();
    });
    M.Post([](monitor::TMonitor& Own) {
        int Total = 0;
        Own.Sensors().Search(Total);
    });
    M.Start();
    M.StartThread();
    {
        std::unique_lock<std::mutex> Guard(Lock);
        ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(20), [&] { return Cycles == 1; }));
    }
    // The monitor now sleeps through its 60 s interval: the stop wakes it.
    M.Stop();
    {
        std::unique_lock<std::mutex> Guard(Lock);
        ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(20),
                                     [&] { return Seen.back() == TMonitorState::Stopped; }));
    }
    M.Quit();
    M.Join();
    EXPECT_EQ(Seen, (std::vector<monitor::TMonitorState>{
                        TMonitorState::Stopped, TMonitorState::Running, TMonitorState::Stopped,
                        TMonitorState::Stopped}));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("temp_lst.dat")));
}

TEST_F(Fixture, SensorOptionRequestsChangeTheRecordAndReportTheList) {
    using monitor::TOptionChange;
    using monitor::TSensorOption;
    monitor::TMonitor& M = Make();
    struct TCase {
        TSensorOption Option;
        TOptionChange Change;
        int32_t Options, Display; // of sensor 0 afterwards (both start at alarm+log+sound, 0)
    };
    const std::vector<TCase> Cases{
        {TSensorOption::Alarm, TOptionChange::Invert, devices::optLog | devices::optSound, 0},
        {TSensorOption::Log, TOptionChange::Clear, devices::optSound, 0},
        {TSensorOption::Sound, TOptionChange::Set, devices::optSound, 0},
        {TSensorOption::StatusBar, TOptionChange::Invert, devices::optSound,
         devices::dispStatusBar},
        {TSensorOption::Thermometer, TOptionChange::Set, devices::optSound,
         devices::dispStatusBar | devices::dispThermometer},
    };
    for (size_t C = 0; C < Cases.size(); ++C)
        At(Opening + 10 + static_cast<uint32_t>(C),
           [&M, &Cases, C] { M.SetSensorOption(0, Cases[C].Option, Cases[C].Change); });
    // The status bar shows one sensor: choosing the second clears the first.
    At(Opening + 20, [&M] {
        M.SetSensorOption(1, TSensorOption::StatusBar, TOptionChange::Set);
        M.SetSensorOption(1, TSensorOption::Enabled, TOptionChange::Clear);
    });
    Run(Opening + 100);

    const auto Lists = Of<monitor::TListsEvent>();
    // Opening, the session's first reading, one per request.
    ASSERT_EQ(Lists.size(), 2 + Cases.size() + 2);
    for (size_t C = 0; C < Cases.size(); ++C) {
        const devices::TSensorInfo& S = Lists[2 + C]->Sensors[0];
        EXPECT_EQ(S.Settings[devices::swOptions], Cases[C].Options) << C;
        EXPECT_EQ(S.Settings[devices::swDisplay], Cases[C].Display) << C;
    }
    const monitor::TListsEvent& Last = *Lists.back();
    EXPECT_EQ(Last.Sensors[0].Settings[devices::swDisplay], devices::dispThermometer);
    EXPECT_EQ(Last.Sensors[1].Settings[devices::swDisplay], devices::dispStatusBar);
    EXPECT_FALSE(Last.Sensors[1].Enabled);
    EXPECT_EQ(Last.Readings[1].Temperature, devices::tempSensorOff);
    EXPECT_EQ(Last.Adapter, M.Session().AdapterName());
}

TEST_F(Fixture, LentListsKeepOtherRequestsWaitingAndBusWorkRunsOnTheMonitorsThread) {
    Dir.Write("net.json", test::TwoSensors);
    WriteSettings("IntervalT=60\r\n");
    monitor::TMonitor M({Dir.Path(), nullptr});
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<monitor::TMonitorEvent> Seen;
    M.Subscribe([&](const monitor::TMonitorEvent& E) {
        std::lock_guard<std::mutex> Guard(Lock);
        Seen.push_back(E);
        Changed.notify_all();
    });
    const auto WaitFor = [&](auto Done) {
        std::unique_lock<std::mutex> Guard(Lock);
        return Changed.wait_for(Guard, std::chrono::seconds(20), [&] { return Done(Seen); });
    };
    const auto LastState = [](const std::vector<monitor::TMonitorEvent>& All) {
        for (auto It = All.rbegin(); It != All.rend(); ++It)
            if (const auto* E = std::get_if<monitor::TStateEvent>(&*It))
                return E->State;
        return TMonitorState::Offline;
    };
    M.StartThread();
    ASSERT_TRUE(WaitFor([&](const auto& All) { return LastState(All) == TMonitorState::Stopped; }));

    {
        const monitor::TListLoan Loan = M.Lend();
        ASSERT_TRUE(Loan);
        // The lists are this thread's now: a search finds the sensors, and a start waits.
        M.Start();
        M.SearchOnLoan();
        ASSERT_TRUE(WaitFor([](const auto& All) {
            return std::holds_alternative<monitor::TSearchedEvent>(All.back());
        }));
        EXPECT_EQ(M.Sensors().Count(), 2);
        std::thread::id Worker;
        M.Call([&Worker] { Worker = std::this_thread::get_id(); });
        EXPECT_NE(Worker, std::this_thread::get_id());
        M.Lists().Rename(*M.Sensors().Items(0), "Boiler");
        std::lock_guard<std::mutex> Guard(Lock);
        EXPECT_NE(LastState(Seen), TMonitorState::Running);
    }
    // The loan ended: the list comes back with the edit, then the start that waited is taken.
    ASSERT_TRUE(WaitFor([&](const auto& All) { return LastState(All) == TMonitorState::Running; }));
    {
        std::lock_guard<std::mutex> Guard(Lock);
        const auto Lists = std::find_if(Seen.rbegin(), Seen.rend(), [](const auto& E) {
            return std::holds_alternative<monitor::TListsEvent>(E);
        });
        ASSERT_NE(Lists, Seen.rend());
        EXPECT_EQ(std::get<monitor::TListsEvent>(*Lists).Sensors.at(0).Name, "Boiler");
    }
    // Lending is refused while monitoring.
    EXPECT_FALSE(M.Lend());

    // A loan left by an exception gives the lists back all the same.
    M.Stop();
    ASSERT_TRUE(WaitFor([&](const auto& All) { return LastState(All) == TMonitorState::Stopped; }));
    try {
        const monitor::TListLoan Loan = M.Lend();
        ASSERT_TRUE(Loan);
        M.Start();
        throw std::runtime_error("the manager failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(WaitFor([&](const auto& All) { return LastState(All) == TMonitorState::Running; }));
    M.Quit();
    M.Join();
}

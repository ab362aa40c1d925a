// An unattended monitor on a virtual clock: a lost bus retried by itself on a growing delay and
// monitoring resumed when it answers, the emulated USB adapter unplugged and plugged back, a
// fresh data folder that searches the bus once, and the liveness calls in every state.

#include "MonitorFixture.h"

#include "onewire/DS2490.h"
#include "onewire/emul/Ds2490Emulator.h"

#include <algorithm>
#include <filesystem>

using namespace vantrel;

namespace {

constexpr const char* Lost = "Ошибка инициализации сети";
constexpr const char* Back = "Связь с сетью восстановлена";

class Recovery : public test::TMonitorTest {
protected:
    void SetUp() override { Setup.Unattended = true; }

    double MsOf(const auto& E) const { return std::round((E.Time - Started) * platform::MsPerDay); }
    // The first event of a kind at or after Ms.
    template <class Kind> const Kind* FirstAfter(double Ms) const {
        for (const auto* E : Of<Kind>())
            if (MsOf(*E) >= Ms)
                return E;
        return nullptr;
    }

    // After the bus came back at MendedMs: it was found within the delay then in force (and the
    // session's opening reading, with a search on a fresh folder), and monitoring resumed by
    // itself with a cycle soon after.
    void ExpectResumedAfter(double MendedMs) {
        double Delay = 0;
        for (const auto* E : Of<monitor::TAdapterLostEvent>())
            if (MsOf(*E) <= MendedMs)
                Delay = E->Seconds * 1000;
        const auto* Found = FirstAfter<monitor::TAdapterBackEvent>(MendedMs);
        ASSERT_TRUE(Found);
        EXPECT_LE(MsOf(*Found) - MendedMs, Delay + 1500);
        const auto* Cycle = FirstAfter<monitor::TCycleEvent>(MsOf(*Found));
        ASSERT_TRUE(Cycle);
        EXPECT_LE(MsOf(*Cycle) - MsOf(*Found), 2 * 750 + 100);
        EXPECT_EQ(Count<monitor::TQuestionEvent>(), 0);
        EXPECT_EQ(JournalCount(Lost), 1);
        EXPECT_EQ(JournalCount(Back), 1);
    }
};

TEST_F(Recovery, ALostBusIsRetriedOnAGrowingDelayAndMonitoringResumesByItself) {
    for (const uint32_t AwayMs : {3000u, 25000u, 150000u}) {
        SCOPED_TRACE(AwayMs);
        Fresh();
        Make();
        Monitor->Start();
        At(4000, [&] { Network().Shorted = true; });
        At(4000 + AwayMs, [&] { Network().Shorted = false; });
        Run(4000 + AwayMs + 40000);

        ExpectResumedAfter(4000 + AwayMs);
        // Said once at the loss and after every retry that failed, each after the delay before.
        const auto Losses = Of<monitor::TAdapterLostEvent>();
        ASSERT_FALSE(Losses.empty());
        EXPECT_EQ(Losses[0]->Attempt, 0);
        for (size_t I = 0; I < Losses.size(); ++I) {
            EXPECT_EQ(Losses[I]->Seconds * 1000, monitor::RetryDelayMs(static_cast<int>(I)));
            if (I > 0) {
                EXPECT_NEAR(MsOf(*Losses[I]) - MsOf(*Losses[I - 1]), Losses[I - 1]->Seconds * 1000,
                            10);
            }
        }
        std::vector<double> Delays;
        for (const auto* E : Losses)
            Delays.push_back(E->Seconds);
        const std::vector<double> Schedule{1, 2, 4, 8, 16, 30, 30, 30, 30, 30};
        EXPECT_TRUE(std::equal(Delays.begin(), Delays.end(), Schedule.begin()));
        // Stopped and offline once; running again with the bus.
        std::vector<monitor::TMonitorState> Expected{
            monitor::TMonitorState::Stopped, monitor::TMonitorState::Running,
            monitor::TMonitorState::Stopped, monitor::TMonitorState::Offline};
        const auto S = States();
        ASSERT_GE(S.size(), Expected.size() + 2);
        EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), S.begin()));
        EXPECT_EQ(S[S.size() - 2], monitor::TMonitorState::Running);
    }
}

TEST_F(Recovery, TheEmulatedUsbAdapterUnpluggedAndPluggedBackResumesTheDataLog) {
    Dir.Write("Vantrel.INI", "[General]\r\nPortType=6\r\nPortNum=1\r\n[Measurement]\r\n"
                             "IntervalT=2\r\n[Ports]\r\nUSB1=usbsim:net.json\r\nIO=sim:\r\n");
    Make();
    Monitor->Start();
    uintmax_t LoggedBefore = 0;
    const auto Logged = [&] {
        uintmax_t Bytes = 0;
        for (const auto& F : std::filesystem::directory_iterator(Dir.File("LOG")))
            if (F.is_regular_file())
                Bytes += F.file_size();
        return Bytes;
    };
    At(6000, [&] {
        devices::TBusSession& S = Monitor->Session();
        auto* Usb = dynamic_cast<onewire::TDS2490*>(S.Interface().AdapterOf(S.Handle()));
        ASSERT_TRUE(Usb);
        dynamic_cast<emul::TDs2490Emulator&>(Usb->Transport()).Unplugged = true;
        std::filesystem::rename(Dir.File("net.json"), Dir.File("away.json")); // no adapter
    });
    At(20000, [&] {
        LoggedBefore = Logged();
        std::filesystem::rename(Dir.File("away.json"), Dir.File("net.json"));
    });
    Run(40000);
    ExpectResumedAfter(20000);
    EXPECT_GE(Logged(), LoggedBefore + 2 * 103); // both sensors logged again
}

TEST_F(Recovery, AFreshFolderIsSearchedOnceAndABusWithoutThermometersIsRetried) {
    Dir.Write("net.json", R"({"devices": [{"type": "DS2405"}]})");
    WriteSettings();
    Create();
    Monitor->Start();
    At(5000, [&] { Dir.Write("net.json", test::TwoSensors); });
    bool SavedWhileRunning = false;
    At(20000, [&] {
        SavedWhileRunning = std::filesystem::exists(Dir.File("temp_lst.dat")) &&
                            std::filesystem::exists(Dir.File("Sw_lst.dat"));
    });
    Run(30000);
    EXPECT_TRUE(SavedWhileRunning);
    ASSERT_FALSE(Of<monitor::TAdapterLostEvent>().empty());
    EXPECT_NE(Of<monitor::TAdapterLostEvent>()[0]->Error.find("no thermometers"),
              std::string::npos);
    ExpectResumedAfter(5000);
    EXPECT_EQ(JournalCount("Добавлено датчиков"), 1);
    EXPECT_GE(Monitor->CycleCount(), 5);

    // The lists exist now: the next start monitors them without a search.
    Events.clear();
    Create();
    Monitor->Start();
    Run(10000);
    EXPECT_EQ(Count<monitor::TSearchedEvent>(), 0);
    EXPECT_GE(Monitor->CycleCount(), 2);
}

TEST_F(Recovery, LivenessIsToldAtLeastEveryPeriodInEveryState) {
    WriteSettings("IntervalT=45\r\n");
    std::vector<uint64_t> Told;
    Setup.AliveEveryMs = 10000;
    Setup.OnAlive = [&] { Told.push_back(Pump.ElapsedMs()); };
    Make();
    Monitor->Start();
    At(50000, [&] { Network().Shorted = true; });   // the retry sleeps
    At(150000, [&] { Network().Shorted = false; }); // running again
    At(200000, [&] { Monitor->Stop(); });           // idle
    Run(300000);
    ASSERT_FALSE(Told.empty());
    EXPECT_LE(Told.front(), 10u);
    for (size_t I = 1; I < Told.size(); ++I)
        EXPECT_LE(Told[I] - Told[I - 1], 10000u) << "after " << Told[I - 1];
    EXPECT_GE(Told.back(), 290000u);
    EXPECT_LE(Told.size(), 300000u / 5000 + 20); // not at every step either
}

} // namespace

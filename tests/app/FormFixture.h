#pragma once
// A main window on a simulated network, with the dialogs answered by the test. The window's
// monitor runs on its own thread as in the program, on a virtual clock: while the test runs the
// window's event loop until what it waits for has happened, each of the monitor's waits (a
// conversion, an interval, an idle wait) ends at once, and the monitor stands still otherwise.

#include "app/MainWindow.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/Cp1251.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

// Two thermometers: 21.5 °C within 10..30, and 35 °C above its high limit of 30.
inline const char* TwoSensors = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10}]})";

class TFormTest : public ::testing::Test {
protected:
    TTempDir Dir;
    platform::TSystemEventPump Clock;
    // The monitor's clock, starting at the window's time.
    platform::TVirtualThreadPump MonitorClock{Clock.Now()};
    std::vector<QString> Warnings, Questions, Diagnoses;
    std::vector<QUrl> HelpShown;
    bool HasBrowser = true; // whether the desktop's browser opens the guide
    std::function<bool()> RetryAnswer = [] { return false; };
    // Questions after a session failure answered "Diagnose" before RetryAnswer is asked.
    int DiagnoseFirst = 0;
    std::unique_ptr<app::TMainWindow> Form;

    void TearDown() override { Form.reset(); }

    // Settings with COM1 served by the network file "net.json" and the I/O ports simulated in
    // memory (never the machine's own).
    void WriteSettings(const std::string& Extra = "IntervalT=1\r\n") {
        Dir.Write("Vantrel.INI",
                  "[Measurement]\r\n" + Extra + "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n");
    }

    // Settings that chose Russian, as the window saves them; Extra as for WriteSettings.
    void WriteRussianSettings(const std::string& Extra = "IntervalT=1\r\n") {
        WriteSettings(Extra + "[Startup]\r\nLang=" + platform::Utf8ToCp1251("Русский") + "\r\n");
    }

    app::TMainWindow& Make() {
        app::TMainWindowSetup Setup;
        Setup.DataDir = Dir.Path();
        Setup.ProgramPath = "/opt/vantrel/vantrel";
        Setup.AutostartEntry = Dir.File("autostart/vantrel.desktop");
        Setup.Pump = &Clock;
        Setup.MonitorPump = &MonitorClock;
        Setup.Dialogs.Warn = [this](const QString& T) { Warnings.push_back(T); };
        Setup.Dialogs.AskRetry = [this](const QString& T) {
            Questions.push_back(T);
            if (DiagnoseFirst > 0) {
                --DiagnoseFirst;
                return app::TRetryAnswer::Diagnose;
            }
            return RetryAnswer() ? app::TRetryAnswer::Retry : app::TRetryAnswer::Cancel;
        };
        Setup.Dialogs.ShowDiagnosis = [this](const QString& T) { Diagnoses.push_back(T); };
        Setup.Dialogs.OpenHelp = [this](const QUrl& Page) {
            HelpShown.push_back(Page);
            return HasBrowser;
        };
        Form = std::make_unique<app::TMainWindow>(Setup);
        return *Form;
    }

    // Runs the window's event loop until Done holds, and the monitor's clock meanwhile: a wait
    // of the monitor ends once the window has taken all the monitor sent before it, so that the
    // monitor runs no further than the test needs; an idle wait passes a second at a time.
    // False after 20 s.
    bool WaitUntil(const std::function<bool()>& Done) {
        QElapsedTimer Timer;
        Timer.start();
        for (;;) {
            const bool MonitorWaits = MonitorClock.Waiting();
            QTest::qWait(1);
            if (Done())
                return true;
            if (Timer.elapsed() > 20000)
                return false;
            if (MonitorWaits)
                MonitorClock.SkipWait(std::chrono::milliseconds(0), 1000);
        }
    }

    // Does Work on the window's thread where the window waits for the monitor (the sensor
    // manager's loan, its bus work): the monitor may be inside a bus wait then, so its clock is
    // moved meanwhile, a second at the most each time it waits.
    void WhileTheWindowWaits(const std::function<void()>& Work) {
        std::atomic<bool> Done = false;
        std::thread Mover([&] {
            while (!Done) {
                if (MonitorClock.Waiting())
                    MonitorClock.SkipWait(std::chrono::milliseconds(0), 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Work();
        Done = true;
        Mover.join();
    }

    // The window created: its session has opened (or failed and asked about it).
    app::TMainWindow& Create() {
        app::TMainWindow& F = Make();
        F.FormCreate();
        EXPECT_TRUE(WaitUntil(
            [&] { return F.State() != app::TMonitorState::Offline || !Questions.empty(); }));
        return F;
    }

    // Runs Work on the monitor's thread between two cycles and waits for it.
    void OnMonitor(const std::function<void(monitor::TMonitor&)>& Work) {
        std::promise<void> Done;
        std::future<void> Finished = Done.get_future();
        Form->Monitor().Post([&](monitor::TMonitor& M) {
            Work(M);
            Done.set_value();
        });
        EXPECT_TRUE(WaitUntil([&] {
            return Finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
    }

    // Creates the window on the network and finds its sensors the way the sensor manager does
    // (alarm, log and sound on, on the chart).
    app::TMainWindow& Open(const char* Network = TwoSensors) {
        Dir.Write("net.json", Network);
        if (!std::filesystem::exists(Dir.File("Vantrel.INI")))
            WriteSettings();
        app::TMainWindow& F = Create();
        // Lent once the monitor is between cycles, which may take a conversion's wait: the
        // window's loop and the monitor's clock run meanwhile.
        std::future<monitor::TListLoan> Lent =
            std::async(std::launch::async, [&F] { return F.Monitor().Lend(); });
        EXPECT_TRUE(WaitUntil(
            [&] { return Lent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        monitor::TListLoan Loan = Lent.get();
        EXPECT_TRUE(Loan);
        int Total = 0;
        F.Monitor().Sensors().Search(Total);
        F.Monitor().Switches().Search(Total);
        for (int I = 0; I < F.Monitor().Sensors().Count(); ++I) {
            devices::TSensorInfo* S = F.Monitor().Sensors().Items(I);
            F.Monitor().Lists().PrepareNewSensor(*S);
            S->Settings[devices::swOptions] = devices::optAll;
            S->Settings[devices::swSeriesIndex] = -1;
        }
        const int Count = F.Monitor().Sensors().Count();
        Loan.End();
        EXPECT_TRUE(WaitUntil([&] { return F.Sensors().Count() == Count; }));
        return F;
    }

    // Monitors until the window has shown Count more cycles, then stops.
    void RunCycles(int Count) {
        const int Until = Form->CyclesShown() + Count;
        Form->StartActionExecute();
        EXPECT_TRUE(WaitUntil([&] { return Form->CyclesShown() >= Until; }));
        Form->StopActionExecute();
        EXPECT_TRUE(WaitUntil([&] { return Form->State() == app::TMonitorState::Stopped; }));
    }

    // The sensor's simulated chip (on the monitor's thread only).
    static onewire::TSimThermometer* ChipOf(monitor::TMonitor& M, const devices::TSensorInfo& S) {
        std::string Error;
        onewire::TRomCode Rom{};
        for (size_t B = 0; B < Rom.size(); ++B)
            Rom[B] = static_cast<uint8_t>(S.ROM[B]);
        return dynamic_cast<onewire::TSimThermometer*>(
            M.Adapters().Network("net.json", Error)->Find(Rom));
    }

    // List index of the sensor whose simulated chip holds Celsius degrees.
    int SensorAt(double Celsius) {
        int Found = -1;
        OnMonitor([&](monitor::TMonitor& M) {
            for (int I = 0; I < M.Sensors().Count(); ++I) {
                auto* Chip = ChipOf(M, *M.Sensors().Items(I));
                if (Chip && Chip->Celsius.Base == Celsius)
                    Found = I;
            }
        });
        EXPECT_GE(Found, 0) << "no sensor at " << Celsius;
        return Found;
    }

    int JournalCount(const std::string& Event) const {
        int N = 0;
        for (int I = 0; I < Form->EventLog().Count(); ++I)
            N += Form->EventLog().Entry(I).Event == Event;
        return N;
    }
};

} // namespace vantrel::test

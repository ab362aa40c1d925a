#pragma once
// A main window on a simulated network and a virtual clock, with the dialogs answered by the
// test.

#include "app/MainWindow.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/DateTime.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

// Two thermometers: 21.5 °C within 10..30, and 35 °C above its high limit of 30.
inline const char* TwoSensors = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10}]})";

class FormTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::unique_ptr<platform::VirtualEventPump> Pump = std::make_unique<platform::VirtualEventPump>(
        platform::EncodeDate(2025, 3, 10) + platform::EncodeTime(12, 0, 0));
    std::vector<QString> Warnings, Questions;
    std::vector<QUrl> HelpShown;
    std::function<bool()> RetryAnswer = [] { return false; };
    std::unique_ptr<app::TMainWindow> Form;

    // Settings with COM1 served by the network file "net.json" and the I/O ports simulated in
    // memory (never the machine's own).
    void WriteSettings(const std::string& Extra = "IntervalT=2\r\n") {
        Dir.Write("Vantrel.INI",
                  "[Measurement]\r\n" + Extra + "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n");
    }

    app::TMainWindow& Make() {
        app::TMainWindowSetup Setup;
        Setup.DataDir = Dir.Path();
        Setup.ProgramPath = "/opt/vantrel/vantrel";
        Setup.AutostartEntry = Dir.File("autostart/vantrel.desktop");
        Setup.Pump = Pump.get();
        Setup.Dialogs.Warn = [this](const QString& T) { Warnings.push_back(T); };
        Setup.Dialogs.AskRetry = [this](const QString& T) {
            Questions.push_back(T);
            return RetryAnswer();
        };
        Setup.Dialogs.OpenHelp = [this](const QUrl& Page) { HelpShown.push_back(Page); };
        Form = std::make_unique<app::TMainWindow>(Setup);
        return *Form;
    }

    // Creates the window on the network, finds its sensors the way the sensor manager does
    // (alarm, log and sound on, on the chart) and reopens the session.
    app::TMainWindow& Open(const char* Network = TwoSensors) {
        Dir.Write("net.json", Network);
        if (!std::filesystem::exists(Dir.File("Vantrel.INI")))
            WriteSettings();
        app::TMainWindow& F = Make();
        F.FormCreate();
        int Total = 0;
        F.TempLst().Search(Total);
        for (int I = 0; I < F.TempLst().Count(); ++I) {
            devices::TSensorInfo* S = F.TempLst().Items(I);
            S->Settings[devices::swOptions] = 7;
            S->Settings[devices::swSeriesIndex] = -1;
        }
        F.Session().SetActive(true);
        return F;
    }

    onewire::SimulatedNetwork& Network() {
        std::string Error;
        return *Form->Adapters().Network("net.json", Error);
    }

    // List index of the sensor whose simulated chip holds Celsius degrees.
    int SensorAt(double Celsius) {
        for (int I = 0; I < Form->TempLst().Count(); ++I) {
            onewire::RomCode Rom{};
            for (size_t B = 0; B < Rom.size(); ++B)
                Rom[B] = static_cast<uint8_t>(Form->TempLst().Items(I)->ROM[B]);
            auto* Chip = dynamic_cast<onewire::SimThermometer*>(Network().Find(Rom));
            if (Chip && Chip->Celsius.Base == Celsius)
                return I;
        }
        ADD_FAILURE() << "no sensor at " << Celsius;
        return 0;
    }

    // Runs monitoring from now until Ms milliseconds later, when it is stopped.
    void RunFor(uint32_t Ms) {
        Pump->Schedule(Ms, [this] { Form->StopActionExecute(); });
        Form->StartActionExecute();
    }

    int JournalCount(const std::string& Event) const {
        int N = 0;
        for (int I = 0; I < Form->EventLog().Count(); ++I)
            N += Form->EventLog().Entry(I).Event == Event;
        return N;
    }
};

} // namespace vantrel::test

#pragma once
// A monitor on a simulated network in a data folder of its own, run on the test's thread with a
// virtual clock. Requests are scheduled on the clock; Run(Ms) lets the monitor live until then.

#include "monitor/Monitor.h"
#include "onewire/SimulatedNetwork.h"
#include "platform/DateTime.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

// Two thermometers: 21.5 °C within 10..30, and 35 °C above its high limit of 30.
inline const char* TwoSensors = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10}]})";

struct TCountingLog : devices::TSensorLog {
    int Records = 0;
    void SetSession_Handle(int32_t) override {}
    bool GetOpen() const override { return true; }
    void WriteRecord(const devices::TSensorInfo&) override { ++Records; }
};

class TMonitorTest : public ::testing::Test {
protected:
    TTempDir Dir;
    platform::TVirtualEventPump Pump{platform::EncodeDate(2025, 3, 10) +
                                     platform::EncodeTime(12, 0, 0)};
    std::vector<monitor::TMonitorEvent> Events;
    // The answer to a retry question; unset leaves the question pending.
    std::function<bool()> RetryAnswer = [] { return false; };
    std::unique_ptr<monitor::TMonitor> Monitor;
    // The setup of the monitors Make() creates (its folder and clock are the fixture's).
    monitor::TMonitorSetup Setup;

    // COM1 is the network file "net.json"; the I/O ports are simulated in memory.
    void WriteSettings(const std::string& Measurement = "IntervalT=2\r\n",
                       const std::string& Extra = "") {
        Dir.Write("Vantrel.INI", "[Measurement]\r\n" + Measurement + Extra +
                                     "[Ports]\r\nCOM1=sim:net.json\r\nIO=sim:\r\n");
    }

    // A monitor on Network whose devices are found at start-up (sensors with alarm, log and
    // sound on).
    monitor::TMonitor& Make(const char* Network = TwoSensors) {
        Dir.Write("net.json", Network);
        if (Dir.Read("Vantrel.INI").empty())
            WriteSettings();
        Create();
        // Found without the search's conversions, so that the clock starts with the session.
        Monitor->Post([](monitor::TMonitor& M) {
            int Total = 0;
            M.Sensors().Search(Total);
            M.Switches().Search(Total);
            for (int I = 0; I < M.Sensors().Count(); ++I)
                M.Lists().PrepareNewSensor(*M.Sensors().Items(I));
        });
        return *Monitor;
    }

    // A monitor on the folder as it is, whose events the test collects.
    monitor::TMonitor& Create() {
        Setup.DataDir = Dir.Path();
        Setup.Pump = &Pump;
        Monitor = std::make_unique<monitor::TMonitor>(Setup);
        Monitor->Subscribe([this](const monitor::TMonitorEvent& E) {
            Events.push_back(E);
            if (std::holds_alternative<monitor::TQuestionEvent>(E) && RetryAnswer)
                Monitor->Answer(RetryAnswer());
        });
        return *Monitor;
    }

    // Runs the monitor's loop until Ms milliseconds from now, when it quits.
    void Run(uint32_t Ms) {
        Pump.Schedule(Ms, [this] { Monitor->Quit(); });
        Monitor->Run();
    }
    void At(uint32_t Ms, std::function<void()> Action) { Pump.Schedule(Ms, std::move(Action)); }

    onewire::TSimulatedNetwork& Network() {
        std::string Error;
        return *Monitor->Adapters().Network("net.json", Error);
    }
    template <class Chip> Chip* ChipOf(const devices::TSensorInfo* Item) {
        onewire::TRomCode Rom{};
        for (size_t B = 0; B < Rom.size(); ++B)
            Rom[B] = static_cast<uint8_t>(Item->ROM[B]);
        return dynamic_cast<Chip*>(Network().Find(Rom));
    }
    // List index of the sensor whose simulated chip holds Celsius degrees.
    int SensorAt(double Celsius) {
        for (int I = 0; I < Monitor->Sensors().Count(); ++I) {
            auto* Chip = ChipOf<onewire::TSimThermometer>(Monitor->Sensors().Items(I));
            if (Chip && Chip->Celsius.Base == Celsius)
                return I;
        }
        ADD_FAILURE() << "no sensor at " << Celsius;
        return 0;
    }

    // The simulated chips of the list's sensor and switch at Index.
    onewire::TSimThermometer& Thermometer(int Index) {
        return *ChipOf<onewire::TSimThermometer>(Monitor->Sensors().Items(Index));
    }
    bool SwitchOn(int Index) {
        return ChipOf<onewire::TSimSwitch>(Monitor->Switches().Items(Index))->Output;
    }

    // The events of one kind, in order.
    template <class Kind> std::vector<const Kind*> Of() const {
        std::vector<const Kind*> Found;
        for (const auto& E : Events)
            if (const auto* K = std::get_if<Kind>(&E))
                Found.push_back(K);
        return Found;
    }
    // When the events of a kind came, in milliseconds from the start of the run.
    template <class Kind> std::vector<double> TimesOf() const {
        std::vector<double> Ms;
        for (const auto* E : Of<Kind>())
            Ms.push_back(std::round((E->Time - Started) * platform::MsPerDay));
        return Ms;
    }
    double Started = Pump.Now();

    // An empty data folder and no events, for the next case of a table.
    void Fresh() {
        Monitor.reset();
        Events.clear();
        for (const auto& F : std::filesystem::directory_iterator(Dir.Path()))
            std::filesystem::remove_all(F.path());
        Started = Pump.Now();
    }

    template <class Kind> int Count() const { return static_cast<int>(Of<Kind>().size()); }
    std::vector<monitor::TMonitorState> States() const {
        std::vector<monitor::TMonitorState> S;
        for (const auto* E : Of<monitor::TStateEvent>())
            S.push_back(E->State);
        return S;
    }
    int JournalCount(const std::string& Event) const {
        int N = 0;
        for (const auto* E : Of<monitor::TJournalEvent>())
            N += E->Event == Event;
        return N;
    }
};

} // namespace vantrel::test

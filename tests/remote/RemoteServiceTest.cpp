// The monitoring service with MQTT and the metrics endpoint switched on, on a simulated network,
// against a real broker: what a subscriber and a scraper get, commands taken or refused, and
// problems reported without the password.

#include "Broker.h"

#include "cli/Cli.h"
#include "cli/MonitorService.h"
#include "log/EventLog.h"
#include "onewire/Crc8.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sstream>
#include <thread>

using namespace vantrel;
using nlohmann::json;

namespace {

const std::string P = "vantrel/test";
const std::string Hot = "790000035D3BA228"; // 35 °C, above its high limit of 30

// The program's id text of a ROM (CRC byte first, family code last).
std::string RomId(const std::array<uint8_t, 7>& Bytes) {
    std::string Id;
    char Hex[3];
    std::snprintf(Hex, sizeof Hex, "%02X", onewire::Crc8(Bytes));
    Id += Hex;
    for (int I = 6; I >= 0; --I) {
        std::snprintf(Hex, sizeof Hex, "%02X", Bytes[static_cast<size_t>(I)]);
        Id += Hex;
    }
    return Id;
}
const std::string Switch = RomId({0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60});

// "vantrel-cli monitor" on a thread of this process; ended like the real one, by SIGTERM.
class TService {
public:
    TService(const std::string& DataDir, double Duration) {
        Thread = std::thread([this, DataDir, Duration] {
            Rc = cli::RunMonitorService({DataDir, Duration, false}, Out, Err);
        });
    }
    ~TService() { End(); }
    // Only while it runs: a signal that came after its end would end the test program.
    int End() {
        if (Thread.joinable())
            pthread_kill(Thread.native_handle(), SIGTERM);
        return Join();
    }
    void Signal(int Number) { pthread_kill(Thread.native_handle(), Number); }
    int Join() {
        if (Thread.joinable())
            Thread.join();
        return Rc;
    }
    // After the end.
    std::string Output() const { return Out.str(); }
    std::string Errors() const { return Err.str(); }

private:
    std::ostringstream Out, Err;
    int Rc = -1;
    std::thread Thread;
};

class RemoteService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::BrokerInstalled())
            GTEST_SKIP() << "mosquitto (Debian package mosquitto) is not installed";
        Broker = std::make_unique<test::TBroker>(Dir);
        Broker->Start();
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
            {"type": "DS18B20", "rom": ")" + Hot + R"(", "celsius": 35, "th": 30, "tl": 10},
            {"type": "DS2405", "rom": ")" + Switch + R"(", "output": false}]})");
        WriteSettings("");
        platform::VirtualEventPump Pump;
        std::ostringstream Out, Err;
        ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0)
            << Err.str();
    }

    void WriteSettings(const std::string& Mqtt, const std::string& Metrics = "Enabled=0\r\n",
                       const std::string& Prefix = P) {
        Dir.Write("Vantrel.INI", "[Measurement]\r\nIntervalT=1\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\n"
                                 "[MQTT]\r\nEnabled=1\r\nHost=127.0.0.1\r\nPort=" +
                                     std::to_string(Broker->Port()) + "\r\nTopicPrefix=" +
                                     Prefix + "\r\nQoS=1\r\n" + Mqtt + "[Metrics]\r\n" +
                                     Metrics);
    }

    test::TempDir Dir;
    std::unique_ptr<test::TBroker> Broker;
};

bool Celsius(const test::TReceived& M, double C) {
    return json::parse(M.Payload)["celsius"] == C;
}

} // namespace

TEST_F(RemoteService, PublishesReadingsAndStateServesMetricsAndTakesEnabledCommands) {
    const int MetricsPort = test::FreeLoopbackPort();
    WriteSettings("MonitorCommands=1\r\nSwitchCommands=1\r\n",
                  "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(MetricsPort) + "\r\n");
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);

    EXPECT_TRUE(Sub.WaitForPayload(P + "/status", "online"));
    EXPECT_TRUE(Sub.WaitForPayload(P + "/state", "running"));
    test::TReceived Reading;
    ASSERT_TRUE(Sub.WaitFor(
        P + "/sensor/" + Hot, [](const auto& M) { return Celsius(M, 35); }, &Reading));
    const json R = json::parse(Reading.Payload);
    EXPECT_EQ(R["alarm"], "high");
    EXPECT_EQ(R["high_limit_celsius"], 30.0);
    EXPECT_EQ(R["status"], "OK");
    EXPECT_TRUE(Sub.WaitFor(P + "/alarm", [](const auto& M) { return Celsius(M, 35); }));

    httplib::Client Scraper("127.0.0.1", MetricsPort);
    const auto Res = Scraper.Get("/metrics");
    ASSERT_TRUE(Res);
    EXPECT_NE(Res->body.find("vantrel_temperature_celsius{id=\"" + Hot), std::string::npos)
        << Res->body;
    EXPECT_NE(Res->body.find("\",family=\"DS18B20\"} 35\n"), std::string::npos);
    EXPECT_NE(Res->body.find("vantrel_monitor_state{state=\"running\"} 1\n"), std::string::npos);
    EXPECT_NE(Res->body.find("vantrel_mqtt_connected 1\n"), std::string::npos);

    Sub.Publish(P + "/switch/" + Switch + "/set", "on");
    test::TReceived Switched;
    ASSERT_TRUE(Sub.WaitFor(P + "/switch/" + Switch, [](const auto&) { return true; }, &Switched));
    EXPECT_EQ(json::parse(Switched.Payload)["state"], "on");

    const size_t States = Sub.Messages(P + "/state").size();
    Sub.Publish(P + "/monitor/set", "stop");
    ASSERT_TRUE(Sub.WaitForCount(P + "/state", States + 1));
    EXPECT_EQ(Sub.Messages(P + "/state").back().Payload, "stopped");
    EXPECT_EQ(Service.End(), 0);
    // The last word of a clean end, kept for late subscribers.
    test::TSubscriber Late(Broker->Port());
    EXPECT_TRUE(Late.WaitFor(P + "/status",
                             [](const auto& M) { return M.Payload == "offline" && M.Retained; }));
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    std::vector<std::string> Commands;
    for (int I = Journal.Count() - 1; I >= 0; --I)
        if (Journal.Entry(I).Event == "MQTT" && Journal.Entry(I).Extra.rfind("command", 0) == 0)
            Commands.push_back(Journal.Entry(I).Extra);
    EXPECT_EQ(Commands, (std::vector<std::string>{"command: switch Switch_0 " + Switch + " on",
                                                  "command: stop monitoring"}));
}

TEST_F(RemoteService, CommandsThatAreNotEnabledAreIgnored) {
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    ASSERT_TRUE(Sub.WaitForPayload(P + "/state", "running"));
    ASSERT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 1));
    Sub.Publish(P + "/monitor/set", "stop");
    Sub.Publish(P + "/switch/" + Switch + "/set", "on");
    // Two cycles later it still monitors and nothing was switched.
    EXPECT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 3));
    const auto States = Sub.Messages(P + "/state");
    ASSERT_FALSE(States.empty());
    EXPECT_EQ(States.back().Payload, "running");
    EXPECT_EQ(std::count_if(States.begin(), States.end(),
                            [](const auto& M) { return M.Payload == "running"; }),
              1);
    EXPECT_TRUE(Sub.Messages(P + "/switch/" + Switch).empty());
    EXPECT_EQ(Service.End(), 0);
    // The state of the end goes out before the program leaves.
    test::TSubscriber Late(Broker->Port());
    EXPECT_TRUE(Late.WaitFor(P + "/state",
                             [](const auto& M) { return M.Payload == "stopped" && M.Retained; }));
}

TEST_F(RemoteService, ReloadedSettingsMovePublishingAndTheOldPrefixSaysOffline) {
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    ASSERT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 1));
    const std::string Other = "vantrel/other";
    WriteSettings("", "Enabled=0\r\n", Other);
    Service.Signal(SIGHUP);
    EXPECT_TRUE(Sub.WaitForPayload(P + "/status", "offline"));
    EXPECT_TRUE(Sub.WaitForPayload(Other + "/status", "online"));
    EXPECT_TRUE(Sub.WaitForPayload(Other + "/state", "running"));
    EXPECT_TRUE(Sub.WaitForCount(Other + "/sensor/" + Hot, 1));
    EXPECT_EQ(Service.End(), 0);
}

TEST_F(RemoteService, ProblemsAreReportedWithoutThePasswordAndMonitoringGoesOn) {
    Dir.Write("password", "s3cret\n");
    ASSERT_EQ(chmod(Dir.File("password").c_str(), 0644), 0);
    // A port that another program holds.
    httplib::Server Other;
    const int TakenPort = Other.bind_to_any_port("127.0.0.1");
    ASSERT_GT(TakenPort, 0);
    WriteSettings("User=vantrel\r\nPasswordFile=" + Dir.File("password") + "\r\n",
                  "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(TakenPort) + "\r\n");

    TService Service(Dir.Path(), 3);
    EXPECT_EQ(Service.Join(), 0);
    EXPECT_NE(Service.Output().find("35.000"), std::string::npos); // monitoring went on
    const std::string Errors = Service.Errors();
    EXPECT_NE(Errors.find("MQTT: MQTT password file"), std::string::npos) << Errors;
    EXPECT_NE(Errors.find("chmod 600"), std::string::npos);
    EXPECT_NE(Errors.find("HTTP: HTTP server cannot listen"), std::string::npos);
    EXPECT_EQ(Errors.find("s3cret"), std::string::npos);
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    bool Told = false;
    for (int I = 0; I < Journal.Count(); ++I) {
        EXPECT_EQ(Journal.Entry(I).Extra.find("s3cret"), std::string::npos);
        Told |= Journal.Entry(I).Event == "MQTT";
    }
    EXPECT_TRUE(Told);
}

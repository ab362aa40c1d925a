// The monitoring service with MQTT and the metrics endpoint switched on, on a simulated network,
// against a real broker: what a subscriber and a scraper get, commands taken or refused, and
// problems reported without the password.

#include "Broker.h"

#include "cli/Cli.h"
#include "cli/MonitorService.h"
#include "devices/DeviceListService.h"
#include "devices/SensorList.h"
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
    // Bytes come family code first. For Switch below they are 05 10 20 30 40 50 60; the CRC over
    // all seven is written first, then the bytes from the last to the first, which gives the CRC
    // followed by 60504030201005.
    std::string Id;
    // Two hex digits and the terminating null.
    char Hex[3];
    std::snprintf(Hex, sizeof Hex, "%02X", onewire::Crc8(Bytes));
    Id += Hex;
    // The index is signed because the loop ends by going below zero, which an unsigned one cannot
    // do.
    for (int I = 6; I >= 0; --I) {
        std::snprintf(Hex, sizeof Hex, "%02X", Bytes[static_cast<size_t>(I)]);
        Id += Hex;
    }
    return Id;
}
// Made through RomId so that the id carries a matching CRC; a ROM with a wrong one would not be a
// valid device address.
const std::string Switch = RomId({0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60});

// "vantrel-cli monitor" on a thread of this process; ended like the real one, by SIGTERM.
class TService {
public:
    // The service starts at once, so settings and device lists have to be on disk before an object
    // is made. The lambda copies DataDir and Duration: the references may be gone by the time the
    // new thread reads them.
    TService(const std::string& DataDir, double Duration) {
        Thread = std::thread([this, DataDir, Duration] {
            Rc = cli::RunMonitorService({DataDir, Duration, false}, Out, Err);
        });
    }
    // Also covers a failed ASSERT that leaves a test early: destroying a std::thread that was not
    // joined would terminate the whole test program.
    ~TService() { End(); }
    // Only while it runs: a signal that came after its end would end the test program.
    int End() {
        // After a join joinable() is false, so the destructor's End after an explicit one sends no
        // signal and returns the stored result again.
        if (Thread.joinable())
            pthread_kill(Thread.native_handle(), SIGTERM);
        return Join();
    }
    // Only before End or Join, as the thread handle is no longer valid after a join. The tests use
    // it for SIGHUP, which makes the service read its settings again.
    void Signal(int Number) { pthread_kill(Thread.native_handle(), Number); }
    // Without a signal this waits until the service's Duration has run out.
    int Join() {
        if (Thread.joinable())
            Thread.join();
        return Rc;
    }
    // After the end.
    std::string Output() const { return Out.str(); }
    std::string Errors() const { return Err.str(); }

private:
    // The service's thread writes to both streams and nothing locks them here, so they may be read
    // only after End or Join.
    std::ostringstream Out, Err;
    // Stays -1 until the service has returned, so a test that expects 0 cannot pass on a result
    // that was not set.
    int Rc = -1;
    std::thread Thread;
};

// Each test gets its own directory, broker, simulated network and device lists. SetUp leaves the
// service itself to the test, which may write other settings first and connect a subscriber before
// anything is published.
class RemoteService : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test meets the null Broker.
        if (!test::BrokerInstalled())
            GTEST_SKIP() << "mosquitto (Debian package mosquitto) is not installed";
        // Made before the settings are written, because WriteSettings asks it for its port.
        Broker = std::make_unique<test::TBroker>(Dir);
        Broker->Start();
        // A sensor at 21.5 within its limits of 10 and 30, one at 35 above its high limit, and a
        // switch whose output is off. The tests rely on exactly these: one alarm, one normal
        // reading, one "off" to turn "on".
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
            {"type": "DS18B20", "rom": ")" +
                                  Hot + R"(", "celsius": 35, "th": 30, "tl": 10},
            {"type": "DS2405", "rom": ")" +
                                  Switch + R"(", "output": false}]})");
        // The search below needs the settings, as they tie COM1 to net.json.
        WriteSettings("");
        platform::TVirtualEventPump Pump;
        std::ostringstream Out, Err;
        // Search stores the devices it finds as lists in Dir; the service started later works from
        // those.
        ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0)
            << Err.str();
    }

    // General goes into the section of that name (the port, ...).
    void WriteSettings(const std::string& Mqtt, const std::string& Metrics = "Enabled=0\r\n",
                       const std::string& Prefix = P, const std::string& General = "") {
        // The file is written whole, so options of an earlier call do not linger. Mqtt and General
        // are put directly before the next section's header, so the lines given there must end in
        // CR LF. COM2 points to absent.json, which no test writes: a port that leads nowhere.
        Dir.Write("Vantrel.INI", "[General]\r\n" + General +
                                     "[Measurement]\r\nIntervalT=1\r\n"
                                     "[Ports]\r\nCOM1=sim:net.json\r\nCOM2=sim:absent.json\r\n"
                                     "IO=sim:ports.txt\r\n"
                                     "[MQTT]\r\nEnabled=1\r\nHost=127.0.0.1\r\nPort=" +
                                     std::to_string(Broker->Port()) + "\r\nTopicPrefix=" + Prefix +
                                     "\r\nQoS=1\r\n" + Mqtt + "[Metrics]\r\n" + Metrics);
    }

    // Declared before Broker and so destroyed after it: the broker is gone before its directory
    // is.
    test::TTempDir Dir;
    std::unique_ptr<test::TBroker> Broker;
};

// A null or missing value compares unequal, so a failed reading gives false. The comparison is
// exact, which suits the temperatures used here (35, 21.5, 412.25), as a double holds them without
// rounding.
bool Celsius(const test::TReceived& M, double C) {
    return json::parse(M.Payload)["celsius"] == C;
}

bool HasState(const test::TReceived& M, const char* State) {
    return json::parse(M.Payload)["state"] == State;
}

// An empty text when nothing answers, so a caller that polls simply finds no match and tries
// again.
std::string Scrape(int Port) {
    httplib::Client Scraper("127.0.0.1", Port);
    const auto Res = Scraper.Get("/metrics");
    return Res ? Res->body : std::string();
}

// Matches a whole line: "vantrel_mqtt_connected 1" does not match a line ending in 10. The line
// needs a newline on both sides, so the very first line of a text is not found.
bool Has(const std::string& Text, const std::string& Line) {
    return Text.find("\n" + Line + "\n") != std::string::npos;
}

} // namespace

TEST_F(RemoteService, PublishesReadingsAndStateServesMetricsAndTakesEnabledCommands) {
    // The port is chosen first because it has to stand in the settings before the service starts.
    const int MetricsPort = test::FreeLoopbackPort();
    WriteSettings("MonitorCommands=1\r\nSwitchCommands=1\r\n",
                  "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(MetricsPort) + "\r\n");
    // Connected before the service starts: alarm events are not retained, so a later subscriber
    // could miss the first one.
    test::TSubscriber Sub(Broker->Port());
    // 60 is an upper bound; End stops the service long before.
    TService Service(Dir.Path(), 60);

    EXPECT_TRUE(Sub.WaitForPayload(P + "/status", "online"));
    EXPECT_TRUE(Sub.WaitFor(P + "/state", [](const auto& M) { return HasState(M, "running"); }));
    test::TReceived Reading;
    // The message that matched is copied to Reading, so the checks below all look at the same one.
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
    // The search text stops after the id, since the name label that follows is not known here. The
    // next check takes up from the closing quote of the name: family, then the value 35.
    EXPECT_NE(Res->body.find("vantrel_temperature_celsius{id=\"" + Hot), std::string::npos)
        << Res->body;
    EXPECT_NE(Res->body.find("\",family=\"DS18B20\"} 35\n"), std::string::npos);
    EXPECT_NE(Res->body.find("vantrel_monitor_state{state=\"running\"} 1\n"), std::string::npos);
    EXPECT_NE(Res->body.find("vantrel_mqtt_connected 1\n"), std::string::npos);

    Sub.Publish(P + "/switch/" + Switch + "/set", "on");
    EXPECT_TRUE(Sub.WaitFor(P + "/switch/" + Switch,
                            [](const auto& M) { return json::parse(M.Payload)["state"] == "on"; }));

    // Counted before the command goes out, so the state waited for below is a new one and not the
    // "running" from the start.
    const size_t States = Sub.Messages(P + "/state").size();
    Sub.Publish(P + "/monitor/set", "stop");
    ASSERT_TRUE(Sub.WaitForCount(P + "/state", States + 1));
    EXPECT_TRUE(HasState(Sub.Messages(P + "/state").back(), "stopped"));
    // Monitoring has stopped, but the service is still there and has to be ended by the signal.
    EXPECT_EQ(Service.End(), 0);
    // The last word of a clean end, kept for late subscribers.
    test::TSubscriber Late(Broker->Port());
    EXPECT_TRUE(Late.WaitFor(P + "/status",
                             [](const auto& M) { return M.Payload == "offline" && M.Retained; }));
    // Loaded after the service has ended, when its entries are on disk.
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    std::vector<std::string> Commands;
    // Entry 0 is the newest, so walking down from the last gives the order in which things
    // happened: the switch, then the stop. Only lines that begin with "command" count, which
    // leaves out other MQTT entries such as the connection.
    for (int I = Journal.Count() - 1; I >= 0; --I)
        if (Journal.Entry(I).Event == "MQTT" && Journal.Entry(I).Extra.rfind("command", 0) == 0)
            Commands.push_back(Journal.Entry(I).Extra);
    EXPECT_EQ(Commands, (std::vector<std::string>{"command: switch Switch_0 " + Switch + " on",
                                                  "command: stop monitoring"}));
}

TEST_F(RemoteService, CommandsThatAreNotEnabledAreIgnored) {
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    // The commands are sent once monitoring runs and has published a reading. Sent earlier they
    // could be lost before the service listens, and the test would prove nothing.
    ASSERT_TRUE(Sub.WaitFor(P + "/state", [](const auto& M) { return HasState(M, "running"); }));
    ASSERT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 1));
    Sub.Publish(P + "/monitor/set", "stop");
    Sub.Publish(P + "/switch/" + Switch + "/set", "on");
    // Two cycles later it still monitors and nothing was switched.
    EXPECT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 3));
    const auto States = Sub.Messages(P + "/state");
    ASSERT_FALSE(States.empty());
    EXPECT_TRUE(HasState(States.back(), "running"));
    // Exactly one: a stop followed by a restart would end in "running" as well, but would publish
    // it twice.
    EXPECT_EQ(std::count_if(States.begin(), States.end(),
                            [](const auto& M) { return HasState(M, "running"); }),
              1);
    for (const auto& M : Sub.Messages(P + "/switch/" + Switch))
        EXPECT_EQ(json::parse(M.Payload)["state"], "off");
    EXPECT_EQ(Service.End(), 0);
    // The state of the end goes out before the program leaves.
    test::TSubscriber Late(Broker->Port());
    EXPECT_TRUE(Late.WaitFor(P + "/state",
                             [](const auto& M) { return HasState(M, "stopped") && M.Retained; }));
}

TEST_F(RemoteService, ReloadedSettingsMovePublishingAndTheOldPrefixSaysOffline) {
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    ASSERT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 1));
    const std::string Other = "vantrel/other";
    // The file must be complete before the signal, which makes the service read it.
    WriteSettings("", "Enabled=0\r\n", Other);
    Service.Signal(SIGHUP);
    // A broker sends a client's last will only when the connection breaks, not on a clean
    // disconnect. The old prefix therefore needs an explicit "offline", or its retained "online"
    // would stay for ever.
    EXPECT_TRUE(Sub.WaitForPayload(P + "/status", "offline"));
    EXPECT_TRUE(Sub.WaitForPayload(Other + "/status", "online"));
    EXPECT_TRUE(
        Sub.WaitFor(Other + "/state", [](const auto& M) { return HasState(M, "running"); }));
    EXPECT_TRUE(Sub.WaitForCount(Other + "/sensor/" + Hot, 1));
    EXPECT_EQ(Service.End(), 0);
}

TEST_F(RemoteService, ProblemsAreReportedWithoutThePasswordAndMonitoringGoesOn) {
    Dir.Write("password", "s3cret\n");
    // Readable by everybody, so the password file is refused.
    ASSERT_EQ(chmod(Dir.File("password").c_str(), 0644), 0);
    // A port that another program holds.
    httplib::Server Other;
    // Binding is enough to hold the port. Other has to live until the service has ended, as its
    // end would free the port.
    const int TakenPort = Other.bind_to_any_port("127.0.0.1");
    ASSERT_GT(TakenPort, 0);
    WriteSettings("User=vantrel\r\nPasswordFile=" + Dir.File("password") + "\r\n",
                  "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(TakenPort) + "\r\n");

    // A short run that ends by itself. The result is still 0: neither problem makes the service
    // fail.
    TService Service(Dir.Path(), 3);
    EXPECT_EQ(Service.Join(), 0);
    EXPECT_NE(Service.Output().find("35.000"), std::string::npos); // monitoring went on
    const std::string Errors = Service.Errors();
    // The service's own "MQTT: " comes before the error text from the options, which itself begins
    // with "MQTT password file".
    EXPECT_NE(Errors.find("MQTT: MQTT password file"), std::string::npos) << Errors;
    EXPECT_NE(Errors.find("chmod 600"), std::string::npos);
    EXPECT_NE(Errors.find("HTTP: HTTP server cannot listen"), std::string::npos);
    EXPECT_EQ(Errors.find("s3cret"), std::string::npos);
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    // The loop's check for the password would also pass on an empty journal; Told makes sure that
    // the problem was really written there.
    bool Told = false;
    for (int I = 0; I < Journal.Count(); ++I) {
        EXPECT_EQ(Journal.Entry(I).Extra.find("s3cret"), std::string::npos);
        Told |= Journal.Entry(I).Event == "MQTT";
    }
    EXPECT_TRUE(Told);
}

TEST_F(RemoteService, WhileTheAdapterIsAwayNothingIsShownAsLive) {
    const int MetricsPort = test::FreeLoopbackPort();
    const std::string Metrics =
        "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(MetricsPort) + "\r\n";
    WriteSettings("Discovery=1\r\n", Metrics);
    // The normal sensor drives bit 2 of LPT1 beyond its high limit; the bit is released (high).
    Dir.Write("ports.txt", "0378=000000FF\n");
    {
        // The sensor list is changed and saved in a block of its own before the service starts and
        // loads it.
        platform::TVirtualEventPump Pump;
        devices::TSensorList Sensors(Pump);
        const std::string File = devices::ListFilesIn(Dir.Path()).Sensors;
        ASSERT_EQ(Sensors.LoadFromFile(File), 2);
        // A port action is the address times 1000 plus the bit: 0x378 is 888, so bit 2 gives
        // 888002. Only the sensor that is not Hot gets it.
        for (int I = 0; I < Sensors.Count(); ++I)
            if (Sensors.Items(I)->SerialID != Hot)
                Sensors.Items(I)->Settings[devices::swMaxAction] = 0x378 * 1000 + 2;
        ASSERT_EQ(Sensors.SaveToFile(File), 0);
    }
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    const std::string Availability = P + "/sensor/" + Hot + "/availability";
    ASSERT_TRUE(Sub.WaitForPayload(Availability, "online"));
    // Shows that the adapter and the temperature were up before, so their absence later means
    // something.
    ASSERT_TRUE(Has(Scrape(MetricsPort), "vantrel_adapter_up 1"));
    EXPECT_TRUE(Scrape(MetricsPort).find("vantrel_temperature_celsius{id=\"" + Hot) !=
                std::string::npos);
    // The hub is told how to tell a stale value.
    test::TReceived Config;
    ASSERT_TRUE(Sub.WaitFor(
        "homeassistant/sensor/vantrel/" + Hot + "/config", [](const auto&) { return true; },
        &Config));
    const json C = json::parse(Config.Payload);
    EXPECT_EQ(C["expire_after"], 33);
    // Entry 0 is the program's own status topic, entry 1 the sensor's.
    EXPECT_EQ(C["availability"][1]["topic"], Availability);
    // Without switch commands a switch is a read-only entity, its state published at the start.
    EXPECT_TRUE(Sub.WaitFor("homeassistant/binary_sensor/vantrel/" + Switch + "/config",
                            [](const auto& M) { return !M.Payload.empty(); }));
    EXPECT_TRUE(Sub.WaitFor(P + "/switch/" + Switch, [](const auto& M) {
        return json::parse(M.Payload)["state"] == "off";
    }));

    // The adapter goes away: the port now leads nowhere.
    WriteSettings("Discovery=1\r\n", Metrics, P, "PortNum=2\r\n");
    // The new settings select COM2, whose network file does not exist.
    Service.Signal(SIGHUP);
    test::TReceived State;
    // It says why (the session's error), and the adapter counts as down at once.
    ASSERT_TRUE(Sub.WaitFor(
        P + "/state",
        [](const auto& M) {
            return HasState(M, "offline") && json::parse(M.Payload)["reason"] != "";
        },
        &State));
    // The adapter is reported down with the state change, while the sensors' values are dropped
    // only after the wait below.
    EXPECT_TRUE(Has(Scrape(MetricsPort), "vantrel_adapter_up 0"));
    // A few intervals later, judged on the clock while no cycle comes.
    ASSERT_TRUE(Sub.WaitForPayload(Availability, "offline"));
    // One scrape for the checks that follow, so they judge the same moment.
    const std::string Stale = Scrape(MetricsPort);
    // The brace limits the search to samples; a help or type line has a space after the metric's
    // name.
    EXPECT_EQ(Stale.find("vantrel_temperature_celsius{"), std::string::npos) << Stale;
    EXPECT_NE(Stale.find("\",family=\"DS18B20\",state=\"error\"} 1\n"), std::string::npos);
    // The time of the last success stays although the value is gone, so the age of the failure can
    // still be worked out.
    EXPECT_NE(Stale.find("vantrel_sensor_last_success_timestamp_seconds{id=\"" + Hot),
              std::string::npos);
    // The space after the name means a sample without labels.
    EXPECT_NE(Stale.find("vantrel_last_cycle_timestamp_seconds "), std::string::npos);
    // promtool checks the format of the metrics where it is installed; elsewhere this step is left
    // out and the test still counts.
    if (std::system("command -v promtool >/dev/null 2>&1") == 0) {
        Dir.Write("metrics.txt", Stale);
        const std::string Check = "promtool check metrics < " + Dir.File("metrics.txt") + " > " +
                                  Dir.File("promtool.txt") + " 2>&1";
        EXPECT_EQ(std::system(Check.c_str()), 0) << Dir.Read("promtool.txt");
    }
    EXPECT_EQ(Service.End(), 0);
}

TEST_F(RemoteService, AFloodOfCommandsLeavesTheJournalAlone) {
    const int MetricsPort = test::FreeLoopbackPort();
    WriteSettings("Discovery=1\r\nSwitchCommands=1\r\nMonitorCommands=1\r\nSwitchRateLimit=2\r\n",
                  "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(MetricsPort) + "\r\n");
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    // With switch commands the switch is a switch entity the hub can turn.
    test::TReceived Config;
    ASSERT_TRUE(Sub.WaitFor(
        "homeassistant/switch/vantrel/" + Switch + "/config",
        [](const auto& M) { return !M.Payload.empty(); }, &Config));
    EXPECT_EQ(json::parse(Config.Payload)["command_topic"], P + "/switch/" + Switch + "/set");
    ASSERT_TRUE(Sub.WaitForCount(P + "/sensor/" + Hot, 1));

    // Well formed and with a matching CRC, but in no device list: it is the unknown device that is
    // tested, not a malformed id.
    const std::string Unknown = RomId({0x05, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99});
    for (int I = 0; I < 1000; ++I) {
        Sub.Publish(P + "/switch/" + Unknown + "/set", "on");
        Sub.Publish(P + "/switch/" + Switch + "/set", "toggle");
    }
    // Five valid commands against SwitchRateLimit=2: the first two are carried out and journaled,
    // three are refused. With the 1000 toggles that makes the 1003 refused commands expected
    // below.
    for (const char* Word : {"on", "off", "on", "off", "on"})
        Sub.Publish(P + "/switch/" + Switch + "/set", Word);
    // Taken after everything before it: the program has seen the whole flood.
    const std::size_t States = Sub.Messages(P + "/state").size();
    Sub.Publish(P + "/monitor/set", "stop");
    ASSERT_TRUE(Sub.WaitForCount(P + "/state", States + 1));
    // The switch limit does not hold back a monitor command, even straight after the flood.
    EXPECT_TRUE(HasState(Sub.Messages(P + "/state").back(), "stopped"));
    // The toggles and the valid commands beyond the limit; the unknown switch is never heard.
    EXPECT_TRUE(Has(Scrape(MetricsPort), "vantrel_mqtt_commands_refused_total 1003"));
    EXPECT_EQ(Service.End(), 0);

    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    std::vector<std::string> Mqtt;
    for (int I = Journal.Count() - 1; I >= 0; --I)
        if (Journal.Entry(I).Event == "MQTT")
            Mqtt.push_back(Journal.Entry(I).Extra);
    // Counts the MQTT entries that contain Part somewhere, so one entry may count for several
    // texts.
    const auto Count = [&](const std::string& Part) {
        return std::count_if(Mqtt.begin(), Mqtt.end(), [&](const std::string& Line) {
            return Line.find(Part) != std::string::npos;
        });
    };
    EXPECT_EQ(Count("not understood"), 1); // the rest are counted, told once a minute
    EXPECT_EQ(Count("command: switch"), 2);
    EXPECT_EQ(Count("command: stop monitoring"), 1);
    // The id of the unknown switch must not reach the journal, or a sender could fill it with ids
    // of its own making.
    EXPECT_EQ(Count(Unknown), 0);
    // What the program journaled before the flood is still there.
    EXPECT_LT(Journal.Count(), 30);
    EXPECT_EQ(Count("connected to 127.0.0.1"), 1);
}

TEST_F(RemoteService, ARefusedLoginIsJournaledOnceAndTheCredentialComesFirst) {
    if (std::system("command -v mosquitto_passwd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mosquitto_passwd is not installed";
    const std::string Users = Dir.File("users");
    // -c creates the file and -b takes the password from the command line instead of asking for
    // it.
    ASSERT_EQ(std::system(("mosquitto_passwd -c -b " + Users + " vantrel right").c_str()), 0);
    // Stopped first because the assignment below makes the new broker before it destroys the old
    // one. The settings are written again further down, as they have to name the new broker's
    // port.
    Broker->Stop();
    Broker = std::make_unique<test::TBroker>(Dir, "allow_anonymous false\npassword_file " + Users +
                                                      "\n");
    Broker->Start();
    // The settings' password file holds the right password, systemd's credential a wrong one:
    // the credential is used.
    Dir.Write("password", "right\n");
    ASSERT_EQ(chmod(Dir.File("password").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Dir.File("credentials").c_str(), 0700), 0);
    Dir.Write("credentials/mqtt-password", "wrong\n");
    WriteSettings("User=vantrel\r\nPasswordFile=" + Dir.File("password") + "\r\n");
    // The service runs in this process and so sees the variable. It is set before the service's
    // thread starts, because changing the environment while another thread reads it is not
    // allowed. Up to unsetenv the checks must stay EXPECT: an ASSERT would return early and leave
    // the variable set for later tests.
    setenv("CREDENTIALS_DIRECTORY", Dir.File("credentials").c_str(), 1);
    {
        // Long enough for several attempts (1 s, 2 s, ... apart).
        TService Service(Dir.Path(), 5);
        EXPECT_EQ(Service.Join(), 0);
        EXPECT_NE(Service.Output().find("35.000"), std::string::npos); // monitoring went on
    }
    unsetenv("CREDENTIALS_DIRECTORY");
    log::TEventLog Journal;
    ASSERT_TRUE(Journal.LoadFromFile(Dir.File("event.dat")));
    int Refused = 0;
    for (int I = 0; I < Journal.Count(); ++I)
        if (Journal.Entry(I).Event == "MQTT") {
            // "refused the connection" does not contain "connected", so this catches a successful
            // login only. One would mean that the right password from the file had been tried.
            EXPECT_EQ(Journal.Entry(I).Extra.find("connected"), std::string::npos);
            Refused += Journal.Entry(I).Extra.find("refused the connection") != std::string::npos;
        }
    // There were several attempts in the 5 s, but the same refusal is told once.
    EXPECT_EQ(Refused, 1);
}

TEST_F(RemoteService, EachSensorIsNamedByItsChipAndOnlyChipsWithLimitsPublishThem) {
    // Both chips share family code 3B; the configuration register tells them apart.
    struct TCase {
        // Shared by the network file, the topics and the metric labels, so each check below finds
        // its own sensor.
        std::string Id;
        const char* Device; // in the network file
        std::string Model;
        double Celsius;
        // Whether the chip has alarm limits: then they are in the reading and in the metrics,
        // otherwise null in the one and absent from the other.
        bool Limits;
    };
    const TCase Cases[] = {
        {RomId({0x3B, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
         R"("type": "DS1825", "celsius": 21.5, "th": 30, "tl": 10, "address": 3)", "DS1825", 21.5,
         true},
        {RomId({0x3B, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}),
         R"("type": "MAX31850", "celsius": 412.25, "cold_junction": 24.5, "address": 5)",
         "MAX31850", 412.25, false},
    };
    std::string Devices;
    // A comma goes before each device but the first, so the joined text is a valid JSON array.
    for (const TCase& C : Cases)
        Devices += (Devices.empty() ? "" : ",") + std::string(R"({"rom": ")") + C.Id + "\", " +
                   C.Device + "}";
    Dir.Write("net.json", R"({"devices": [)" + Devices + "]}");
    {
        // The lists from SetUp describe the fixture's devices, so the new network has to be
        // searched before the service starts.
        platform::TVirtualEventPump Pump;
        std::ostringstream Out, Err;
        ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0)
            << Err.str();
    }
    const int MetricsPort = test::FreeLoopbackPort();
    WriteSettings("Discovery=1\r\n",
                  "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(MetricsPort) + "\r\n");
    test::TSubscriber Sub(Broker->Port());
    TService Service(Dir.Path(), 60);
    for (const TCase& C : Cases) {
        // Names the chip in a failure message, as both cases run through the same lines.
        SCOPED_TRACE(C.Model);
        test::TReceived Config, Reading;
        ASSERT_TRUE(Sub.WaitFor(
            "homeassistant/sensor/vantrel/" + C.Id + "/config",
            [](const auto& M) { return !M.Payload.empty(); }, &Config));
        EXPECT_EQ(json::parse(Config.Payload)["device"]["model"], C.Model);
        // This local hides the helper function of the same name, hence the ::Celsius below.
        const double Celsius = C.Celsius;
        ASSERT_TRUE(Sub.WaitFor(
            P + "/sensor/" + C.Id, [&](const auto& M) { return ::Celsius(M, Celsius); }, &Reading));
        const json R = json::parse(Reading.Payload);
        EXPECT_EQ(R["family"], C.Model);
        // Compares whether a limit is present with whether there should be one: the DS1825 must
        // have numbers, the MAX31850 nulls.
        EXPECT_EQ(!R["high_limit_celsius"].is_null(), C.Limits) << Reading.Payload;
        EXPECT_EQ(!R["low_limit_celsius"].is_null(), C.Limits);
        const std::string Metrics = Scrape(MetricsPort);
        const std::string Labels = "{id=\"" + C.Id + "\",name=";
        const size_t At = Metrics.find("vantrel_temperature_celsius" + Labels);
        ASSERT_NE(At, std::string::npos) << Metrics;
        // The search starts at this sensor's own sample, so a family label in an earlier line
        // cannot match.
        EXPECT_NE(Metrics.find("family=\"" + C.Model + "\"}", At), std::string::npos);
        EXPECT_EQ(Metrics.find("vantrel_sensor_high_limit_celsius" + Labels) != std::string::npos,
                  C.Limits);
    }
    EXPECT_EQ(Service.End(), 0);
}

TEST_F(RemoteService, ABrokerAwayForAWhileIsCountedAndWhatWaitedIsDeliveredWhenItIsBack) {
    const int MetricsPort = test::FreeLoopbackPort();
    WriteSettings("", "Enabled=1\r\nListen=127.0.0.1:" + std::to_string(MetricsPort) + "\r\n");
    // Scrapes until Line is among the metrics (each cycle takes a second).
    const auto WaitForMetric = [&](const std::string& Line) {
        // 150 tries 100 ms apart: about 15 s, plus the time of the scrapes, before it gives up.
        for (int Try = 0; Try < 150; ++Try) {
            if (Has(Scrape(MetricsPort), Line))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    const auto Queued = [&] {
        const std::string Text = Scrape(MetricsPort);
        const auto At = Text.find("\nvantrel_mqtt_messages_queued ");
        // The text searched for is 30 characters long with its newline and its space, so the
        // number begins at At + 30, and stoi stops at the end of the line. -1 stands for no answer
        // or no such metric; it is below the counts waited for, so the loops go on.
        return At == std::string::npos ? -1 : std::stoi(Text.substr(At + 30));
    };
    TService Service(Dir.Path(), 120);
    {
        // In a block of its own, so the subscriber is gone before its broker stops.
        test::TSubscriber Sub(Broker->Port());
        ASSERT_TRUE(
            Sub.WaitFor(P + "/sensor/" + Hot, [](const auto& M) { return Celsius(M, 35); }));
    }
    // The broker goes away: monitoring goes on, the readings wait in the queue.
    Broker->Stop();
    // The service has to notice the loss first; the count of waiting messages is looked at after
    // that.
    ASSERT_TRUE(WaitForMetric("vantrel_mqtt_connected 0"));
    for (int Try = 0; Try < 150 && Queued() < 4; ++Try)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(Queued(), 4) << "two cycles of two readings";

    // Back on the same port: what waited is delivered, and the queue empties.
    Broker->Start();
    {
        // A new subscriber, since the first ended with its block.
        test::TSubscriber Sub(Broker->Port());
        ASSERT_TRUE(WaitForMetric("vantrel_mqtt_connected 1"));
        EXPECT_TRUE(
            Sub.WaitFor(P + "/sensor/" + Hot, [](const auto& M) { return Celsius(M, 35); }));
        EXPECT_TRUE(WaitForMetric("vantrel_mqtt_messages_queued 0"));
        // An empty queue alone could also mean that messages were thrown away; the zero here rules
        // that out.
        EXPECT_TRUE(Has(Scrape(MetricsPort), "vantrel_mqtt_messages_dropped_total 0"));
    }

    // Away again when the service ends: its health keeps what waited at the last cycle.
    Broker->Stop();
    for (int Try = 0; Try < 150 && Queued() < 2; ++Try)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Looked at before the service ends, as the metrics go with it.
    const int WaitingAtEnd = Queued();
    ASSERT_GE(WaitingAtEnd, 2);
    // A broker that is away does not hold up the end or change the result.
    EXPECT_EQ(Service.End(), 0);
    platform::TVirtualEventPump Pump;
    std::ostringstream Out, Err;
    // The service has ended, so this reads what it left in the data directory.
    ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "health", "--json"}, Out, Err, Pump), 0)
        << Err.str();
    const json Bus = json::parse(Out.str())["bus"];
    // At least 1 and not WaitingAtEnd: the health figure dates from the last cycle, while the
    // scrape was taken at another moment.
    EXPECT_GE(Bus["mqtt_queued"].get<int>(), 1) << Bus;
    EXPECT_EQ(Bus["mqtt_dropped"], 0) << Bus;
    std::ostringstream Text;
    // The same health as plain text, which has to mention the messages too.
    ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "health"}, Text, Err, Pump), 0);
    EXPECT_NE(Text.str().find("MQTT messages: "), std::string::npos) << Text.str();
}

// The publisher against a real broker: what subscribers get, the last will, commands, and a
// broker that goes away and comes back.

#include "Broker.h"

#include "remote/MqttPublisher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace vantrel;
using namespace vantrel::remote;
using nlohmann::json;

namespace {

const std::string P = "vantrel/test";

class MqttBroker : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::BrokerInstalled())
            GTEST_SKIP() << "mosquitto (Debian package mosquitto) is not installed";
        Broker = std::make_unique<test::TBroker>(Dir);
    }

    TMqttOptions Options() const {
        TMqttOptions O;
        O.Host = "127.0.0.1";
        O.Port = Broker->Port();
        O.ClientId = "vantrel-test";
        O.TopicPrefix = P;
        O.QoS = 1;
        O.ReconnectDelayMax = 1;
        return O;
    }

    test::TTempDir Dir;
    std::unique_ptr<test::TBroker> Broker;
};

TSensorReading Reading(const std::string& Id, double Celsius) {
    TSensorReading R;
    R.Id = Id;
    R.Name = "Котёл";
    R.Model = "DS18B20";
    R.Celsius = Celsius;
    R.Status = "OK";
    return R;
}

const std::string Rom = "790000035D3BA228";

bool HasValue(const test::TReceived& M, double Celsius) {
    return json::parse(M.Payload)["celsius"] == Celsius;
}

bool HasState(const test::TReceived& M, const char* State) {
    return json::parse(M.Payload)["state"] == State;
}

} // namespace

TEST_F(MqttBroker, LateSubscribersFindRetainedStateAndDiscovery) {
    Broker->Start();
    test::TSubscriber Live(Broker->Port());
    TMqttOptions O = Options();
    O.Discovery = true;
    TMqttPublisher Publisher(O);
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;

    Publisher.PublishState(TMonitorState::Running, false, "");
    TSensorReading R = Reading(Rom, 31.5);
    R.Alarm = devices::atHigh;
    Publisher.PublishReading(R);
    Publisher.PublishAlarm(R);
    Publisher.PublishSwitch({"C300000012345605", "Насос", true, true});
    Publisher.PublishPortBit({"LPT1", 0x378, 0, false});
    ASSERT_TRUE(Live.WaitForPayload(P + "/port/0378/0",
                                    R"({"address":"0378","bit":0,"name":"LPT1","state":0})"));
    ASSERT_TRUE(Live.WaitFor(P + "/alarm", [](const auto& M) { return HasValue(M, 31.5); }));

    test::TSubscriber Late(Broker->Port());
    EXPECT_TRUE(Late.WaitFor(P + "/status",
                             [](const auto& M) { return M.Payload == "online" && M.Retained; }));
    EXPECT_TRUE(Late.WaitFor(P + "/state",
                             [](const auto& M) { return HasState(M, "running") && M.Retained; }));
    test::TReceived Sensor;
    ASSERT_TRUE(Late.WaitFor(
        P + "/sensor/" + Rom, [](const auto& M) { return M.Retained; }, &Sensor));
    EXPECT_EQ(json::parse(Sensor.Payload)["alarm"], "high");
    EXPECT_TRUE(
        Late.WaitFor(P + "/switch/C300000012345605", [](const auto& M) { return M.Retained; }));
    test::TReceived Config;
    ASSERT_TRUE(Late.WaitFor(
        "homeassistant/sensor/vantrel/" + Rom + "/config", [](const auto& M) { return M.Retained; },
        &Config));
    EXPECT_EQ(json::parse(Config.Payload)["device_class"], "temperature");
    EXPECT_TRUE(Late.WaitFor("homeassistant/binary_sensor/vantrel/" + Rom + "_alarm/config",
                             [](const auto& M) { return M.Retained; }));
    // Alarms are events: a late subscriber does not get old ones.
    EXPECT_TRUE(Late.Messages(P + "/alarm").empty());
    // Discovery goes out once, not with every reading.
    Publisher.PublishReading(Reading(Rom, 32));
    ASSERT_TRUE(Live.WaitFor(P + "/sensor/" + Rom, [](const auto& M) { return HasValue(M, 32); }));
    EXPECT_EQ(Live.Messages("homeassistant/sensor/vantrel/" + Rom + "/config").size(), 1u);
}

TEST_F(MqttBroker, WhileConnectedEveryPublishReachesTheBroker) {
    Broker->Start();
    test::TSubscriber Sub(Broker->Port());
    TMqttOptions O = Options();
    O.QoS = 0; // no acknowledgement that would wake the sender anyway
    O.Discovery = true;
    TMqttPublisher Publisher(O);
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;
    ASSERT_TRUE(Sub.WaitForPayload(P + "/status", "online"));
    // One at a time, the sender idle in between: a new sensor's discovery comes with its reading.
    for (int I = 0; I < 3; ++I) {
        const std::string Id = "0" + std::to_string(I) + "0000035D3BA228";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Publisher.PublishReading(Reading(Id, 20 + I));
        EXPECT_TRUE(Sub.WaitForCount(P + "/sensor/" + Id, 1)) << I;
    }
    Publisher.PublishState(TMonitorState::Stopped, false, "");
    EXPECT_TRUE(Sub.WaitFor(P + "/state", [](const auto& M) { return HasState(M, "stopped"); }));
}

TEST_F(MqttBroker, ClosingSaysOfflineAndAKilledPublisherLeavesItsLastWill) {
    Broker->Start();
    {
        TMqttPublisher Publisher(Options());
        std::string Error;
        ASSERT_TRUE(Publisher.Start(Error)) << Error;
        test::TSubscriber Sub(Broker->Port());
        ASSERT_TRUE(Sub.WaitForPayload(P + "/status", "online"));
    }
    test::TSubscriber Sub(Broker->Port());
    ASSERT_TRUE(Sub.WaitFor(P + "/status",
                            [](const auto& M) { return M.Payload == "offline" && M.Retained; }));

    // A publisher in a child process that is killed without a chance to say goodbye.
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        TMqttPublisher Publisher(Options());
        Publisher.OnConnectionChange = [&](bool Up, const std::string&) {
            if (Up && write(Ready[1], "1", 1) != 1)
                _exit(2);
        };
        std::string Error;
        if (!Publisher.Start(Error))
            _exit(1);
        for (;;)
            pause();
    }
    char Byte;
    ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
    ASSERT_TRUE(Sub.WaitForPayload(P + "/status", "online"));
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
    close(Ready[0]);
    close(Ready[1]);
    // Retained "offline", the child's "online", then its will.
    ASSERT_TRUE(Sub.WaitForCount(P + "/status", 3));
    EXPECT_EQ(Sub.Messages(P + "/status")[2].Payload, "offline");
    test::TSubscriber Later(Broker->Port());
    EXPECT_TRUE(Later.WaitFor(P + "/status",
                              [](const auto& M) { return M.Payload == "offline" && M.Retained; }));
}

TEST_F(MqttBroker, OnlyEnabledCommandsAreDelivered) {
    Broker->Start();
    struct TCase {
        bool Switch, Monitor;
    };
    for (const TCase C : {TCase{true, false}, TCase{false, true}}) {
        TMqttOptions O = Options();
        O.SwitchCommands = C.Switch;
        O.MonitorCommands = C.Monitor;
        std::mutex Mutex;
        std::condition_variable Got;
        std::vector<TRemoteCommand> Commands;
        TMqttPublisher Publisher(O);
        Publisher.OnCommand = [&](const TRemoteCommand& Command) {
            std::lock_guard Lock(Mutex);
            Commands.push_back(Command);
            Got.notify_all();
        };
        Publisher.SetSwitches({{"C300000012345605", "Насос", false, std::nullopt}});
        test::TSubscriber Sub(Broker->Port());
        std::string Error;
        ASSERT_TRUE(Publisher.Start(Error)) << Error;
        ASSERT_TRUE(Sub.WaitForCount(P + "/status", 1)); // subscribed before "online" went out
        // The refused kind first; the enabled one after it shows both were processed.
        if (C.Switch) {
            Sub.Publish(P + "/monitor/set", "start");
            Sub.Publish(P + "/switch/C300000012345605/set", "ON");
        } else {
            Sub.Publish(P + "/switch/C300000012345605/set", "ON");
            Sub.Publish(P + "/monitor/set", "stop");
        }
        std::unique_lock Lock(Mutex);
        ASSERT_TRUE(
            Got.wait_for(Lock, std::chrono::seconds(10), [&] { return !Commands.empty(); }));
        ASSERT_EQ(Commands.size(), 1u);
        if (C.Switch) {
            EXPECT_EQ(Commands[0].Kind, TRemoteCommand::TKind::Switch);
            EXPECT_EQ(Commands[0].Id, "C300000012345605");
            EXPECT_TRUE(Commands[0].On);
        } else {
            EXPECT_EQ(Commands[0].Kind, TRemoteCommand::TKind::StopMonitoring);
        }
    }
}

TEST_F(MqttBroker, SwitchCommandsReachOnlyTheListedSwitchesAndBadOnesAreRefused) {
    Broker->Start();
    TMqttOptions O = Options();
    O.SwitchCommands = true;
    std::mutex Mutex;
    std::condition_variable Got;
    std::vector<std::string> Heard; // "<ROM> on|off", or "refused <text>"
    TMqttPublisher Publisher(O);
    Publisher.OnCommand = [&](const TRemoteCommand& C) {
        std::lock_guard Lock(Mutex);
        Heard.push_back(C.Id + (C.On ? " on" : " off"));
        Got.notify_all();
    };
    Publisher.OnRefused = [&](const std::string& Text) {
        std::lock_guard Lock(Mutex);
        Heard.push_back("refused " + Text);
        Got.notify_all();
    };
    auto WaitHeard = [&](std::size_t Count) {
        std::unique_lock Lock(Mutex);
        return Got.wait_for(Lock, std::chrono::seconds(10), [&] { return Heard.size() >= Count; });
    };
    const std::string A = "C300000012345605", B = "D400000012345605";
    Publisher.SetSwitches({{A, "A", false, std::nullopt}});
    test::TSubscriber Sub(Broker->Port());
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;
    ASSERT_TRUE(Sub.WaitForCount(P + "/status", 1));

    // Each message of a client arrives in order: the last one shows the earlier were processed.
    Sub.Publish(P + "/switch/" + B + "/set", "on"); // not listed: never reaches the program
    Sub.Publish(P + "/switch/" + A + "/set", "toggle");
    Sub.Publish(P + "/switch/" + A + "/set", "on");
    ASSERT_TRUE(WaitHeard(2));
    {
        std::lock_guard Lock(Mutex);
        EXPECT_EQ(Heard, (std::vector<std::string>{"refused command on " + P + "/switch/" + A +
                                                       "/set not understood (6 bytes)",
                                                   A + " on"}));
    }

    // A changed list moves the subscriptions with it: once B is heard (its subscription may
    // take a moment), A is not any more.
    Publisher.SetSwitches({{B, "B", false, std::nullopt}});
    auto HeardB = [&] {
        std::lock_guard Lock(Mutex);
        return std::find(Heard.begin(), Heard.end(), B + " off") != Heard.end();
    };
    auto Count = [&] {
        std::lock_guard Lock(Mutex);
        return Heard.size();
    };
    for (int Try = 0; Try < 50 && !HeardB(); ++Try) {
        const std::size_t Before = Count();
        Sub.Publish(P + "/switch/" + B + "/set", "off");
        std::unique_lock Lock(Mutex);
        Got.wait_for(Lock, std::chrono::milliseconds(200), [&] { return Heard.size() > Before; });
    }
    ASSERT_TRUE(HeardB());
    const std::size_t Before = Count();
    Sub.Publish(P + "/switch/" + A + "/set", "off");
    Sub.Publish(P + "/switch/" + B + "/set", "on");
    ASSERT_TRUE(WaitHeard(Before + 1));
    std::lock_guard Lock(Mutex);
    EXPECT_EQ(Heard.size(), Before + 1);
    EXPECT_EQ(Heard.back(), B + " on");
}

TEST_F(MqttBroker, BrokerRestartIsSurvivedWithoutBlockingThePublisher) {
    Broker->Start();
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<bool> Links;
    TMqttPublisher Publisher(Options());
    Publisher.OnConnectionChange = [&](bool Up, const std::string&) {
        std::lock_guard Lock(Mutex);
        Links.push_back(Up);
        Changed.notify_all();
    };
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;
    auto WaitLinks = [&](std::vector<bool> Expected) {
        std::unique_lock Lock(Mutex);
        return Changed.wait_for(Lock, std::chrono::seconds(10), [&] { return Links == Expected; });
    };
    ASSERT_TRUE(WaitLinks({true}));

    Broker->Stop();
    ASSERT_TRUE(WaitLinks({true, false}));
    // While the broker is away every call returns at once and the messages wait.
    for (int I = 0; I < 100; ++I)
        Publisher.PublishReading(Reading(Rom, I));
    EXPECT_FALSE(Publisher.Stats().Connected);
    EXPECT_GE(Publisher.Stats().Queued, 100u);

    Broker->Start();
    test::TSubscriber Sub(Broker->Port());
    ASSERT_TRUE(WaitLinks({true, false, true}));
    EXPECT_TRUE(Sub.WaitFor(P + "/sensor/" + Rom, [](const auto& M) { return HasValue(M, 99); }));
    EXPECT_TRUE(Sub.WaitFor(P + "/status", [](const auto& M) { return M.Payload == "online"; }));
    EXPECT_EQ(Publisher.Stats().Connects, 2u);
    EXPECT_EQ(Publisher.Stats().Dropped, 0u);
}

TEST_F(MqttBroker, WithoutABrokerTheQueueKeepsTheNewestAndCountsTheRest) {
    TMqttOptions O = Options();
    O.QueueLimit = 5;
    TMqttPublisher Publisher(O);
    std::string Error;
    ASSERT_TRUE(Publisher.Start(Error)) << Error;
    for (int I = 1; I <= 8; ++I)
        Publisher.PublishReading(Reading("7900000000000" + std::to_string(100 + I), I));
    EXPECT_EQ(Publisher.Stats().Queued, 5u);
    EXPECT_EQ(Publisher.Stats().Dropped, 3u);
    {
        // One that never reached a broker closes at once, in the middle of its retry delay.
        TMqttPublisher Unreached(O);
        ASSERT_TRUE(Unreached.Start(Error)) << Error;
        Unreached.PublishState(TMonitorState::Running, false, "");
    }

    // Each reading has its own retained topic, so a subscriber sees all that were delivered.
    Broker->Start();
    ASSERT_TRUE(test::TSubscriber(Broker->Port()).WaitForPayload(P + "/status", "online"));
    test::TSubscriber Sub(Broker->Port());
    EXPECT_TRUE(Sub.WaitFor(P + "/sensor/7900000000000108", [](const auto&) { return true; }));
    for (int I = 4; I <= 8; ++I)
        EXPECT_EQ(Sub.Messages(P + "/sensor/7900000000000" + std::to_string(100 + I)).size(), 1u)
            << I;
    for (int I = 1; I <= 3; ++I)
        EXPECT_TRUE(Sub.Messages(P + "/sensor/7900000000000" + std::to_string(100 + I)).empty())
            << I;
}

TEST_F(MqttBroker, TlsConnectionIsCheckedAgainstTheCaFile) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed";
    // A CA, a broker certificate for 127.0.0.1 signed by it, and a CA that signed nothing.
    Dir.Write("san.cnf", "subjectAltName=IP:127.0.0.1\n");
    const std::string D = Dir.Path() + "/";
    const std::string Key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string Make =
        "cd " + D + " && openssl req -x509" + Key +
        "-keyout ca.key -out ca.crt -days 1 -subj /CN=TestCA" + " && openssl req -x509" + Key +
        "-keyout other.key -out other.crt -days 1 -subj /CN=OtherCA" + " && openssl req" + Key +
        "-keyout server.key -out server.csr -subj /CN=127.0.0.1" +
        " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial" +
        " -out server.crt -days 1 -extfile san.cnf";
    ASSERT_EQ(std::system(("(" + Make + ") >/dev/null 2>&1").c_str()), 0);
    const int TlsPort = test::FreeLoopbackPort();
    Broker = std::make_unique<test::TBroker>(
        Dir, "listener " + std::to_string(TlsPort) + " 127.0.0.1\ncafile " + D +
                 "ca.crt\ncertfile " + D + "server.crt\nkeyfile " + D + "server.key\n");
    Broker->Start();
    test::TSubscriber Sub(Broker->Port());

    TMqttOptions O = Options();
    O.Port = TlsPort;
    O.Tls = true;
    O.CaFile = D + "ca.crt";
    {
        TMqttPublisher Publisher(O);
        std::string Error;
        ASSERT_TRUE(Publisher.Start(Error)) << Error;
        Publisher.PublishState(TMonitorState::Running, false, "");
        EXPECT_TRUE(
            Sub.WaitFor(P + "/state", [](const auto& M) { return HasState(M, "running"); }));
    }

    // A broker whose certificate the CA file does not vouch for is never talked to.
    O.CaFile = D + "other.crt";
    O.TopicPrefix = "vantrel/untrusted";
    {
        std::mutex Mutex;
        std::condition_variable Changed;
        std::vector<bool> Links;
        std::string Reason;
        TMqttPublisher Publisher(O);
        Publisher.OnConnectionChange = [&](bool Up, const std::string& Text) {
            std::lock_guard Lock(Mutex);
            Links.push_back(Up);
            Reason += Text + "\n";
            Changed.notify_all();
        };
        std::string Error;
        ASSERT_TRUE(Publisher.Start(Error)) << Error;
        Publisher.PublishState(TMonitorState::Running, false, "");
        std::unique_lock Lock(Mutex);
        ASSERT_TRUE(
            Changed.wait_for(Lock, std::chrono::seconds(10), [&] { return !Links.empty(); }));
        EXPECT_EQ(std::count(Links.begin(), Links.end(), true), 0);
        EXPECT_NE(Reason.find("certificate verify failed"), std::string::npos) << Reason;
    }
    EXPECT_TRUE(Sub.Messages("vantrel/untrusted/state").empty());
    EXPECT_TRUE(Sub.Messages("vantrel/untrusted/status").empty());

    O.CaFile = D + "absent.crt";
    TMqttPublisher Publisher(O);
    std::string Error;
    EXPECT_FALSE(Publisher.Start(Error));
    EXPECT_NE(Error.find("absent.crt"), std::string::npos) << Error;
}

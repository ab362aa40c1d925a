// The dashboard in a real headless Chromium, served by the monitoring service on a simulated
// network: the table shows the network's values and follows each cycle, the alarm stands at the
// top, the English page holds no Cyrillic, a phone's width needs no sideways scrolling, the
// chart draws, and a login on the page lets a sensor's limit be edited and read back. The page's
// picture for the README is left in the build folder.
#include "DevTools.h"
#include "HttpClient.h"
#include "cli/Cli.h"
#include "cli/MonitorService.h"
#include "platform/EventPump.h"
#include "support/TestSupport.h"
#include "web/WebPassword.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace vantrel;
using nlohmann::json;

namespace {

const std::string Hot = "790000035D3BA228"; // 35 °C, above its high limit of 30

// "vantrel-cli monitor" on a thread of this process, ended by SIGTERM as the real one is.
class TService {
public:
    explicit TService(const std::string& DataDir) {
        Thread = std::thread([this, DataDir] {
            cli::RunMonitorService({DataDir, std::nullopt, false}, Out, Err);
        });
    }
    ~TService() {
        pthread_kill(Thread.native_handle(), SIGTERM);
        Thread.join();
    }

private:
    std::ostringstream Out, Err;
    std::thread Thread;
};

class Dashboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::TBrowser::Installed())
            GTEST_SKIP() << "Chromium (Debian package chromium) is not installed";
        Dir.Write("net.json", R"({"devices": [
            {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
            {"type": "DS18B20", "rom": ")" +
                                  Hot + R"(", "celsius": 35, "th": 30, "tl": 10},
            {"type": "DS18B20", "celsius": {"base": 20, "amplitude": 5, "period_s": 20},
             "th": 40, "tl": 0},
            {"type": "DS2405", "output": false}]})");
        Dir.Write("Vantrel.INI", "[Startup]\r\nLang=English\r\n"
                                 "[Measurement]\r\nIntervalT=1\r\n"
                                 "[Ports]\r\nCOM1=sim:net.json\r\n"
                                 "[Metrics]\r\nListen=127.0.0.1:" +
                                     std::to_string(Port) +
                                     "\r\n[Web]\r\nEnabled=1\r\nControl=1\r\n");
        std::string Error;
        ASSERT_TRUE(web::WritePasswordHash(Dir.Path(), web::HashPassword("s3cret", Error), Error))
            << Error;
        std::filesystem::create_directories(Dir.File("Lang"));
        for (const auto& F : std::filesystem::directory_iterator(VANTREL_SOURCE_DIR "/Lang"))
            std::filesystem::copy_file(F.path(),
                                       Dir.File("Lang") + "/" + F.path().filename().string());
        platform::TVirtualEventPump Pump;
        std::ostringstream Out, Err;
        ASSERT_EQ(cli::RunCli({"--data-dir", Dir.Path(), "search"}, Out, Err, Pump), 0)
            << Err.str();
        std::filesystem::create_directories(Dir.File("profile"));
        Service = std::make_unique<TService>(Dir.Path());
        Browser = std::make_unique<test::TBrowser>(Dir.File("profile"));
    }
    void TearDown() override {
        Browser.reset();
        Service.reset();
    }
    json Sensors() { return json::parse(test::HttpGet(Port, "/api/v1/sensors").Body); }
    // The JavaScript text of a sensor's value cell.
    static std::string ValueCell(const std::string& Id) {
        return "(document.querySelector('#sensors tr[data-id=\"" + Id +
               "\"] .value') || {}).textContent";
    }

    test::TTempDir Dir;
    const int Port = test::FreeLoopbackPort();
    std::unique_ptr<TService> Service;
    std::unique_ptr<test::TBrowser> Browser;
};

} // namespace

TEST_F(Dashboard, ShowsTheNetworkFollowsItsCyclesAndFitsAPhone) {
    const std::string Url = "http://127.0.0.1:" + std::to_string(Port) + "/";
    Browser->Open(Url, 1100, 1000);
    ASSERT_TRUE(
        Browser->WaitFor("document.querySelectorAll('#sensors tbody tr').length === 3", 20000));
    EXPECT_EQ(Browser->Evaluate("document.documentElement.lang"), "en");

    // Each cycle's readings reach the table within the interval after the API has them: the
    // page is checked the moment it shows that cycle (the bound is generous, a hang detector).
    std::set<std::string> Seen;
    for (int I = 0; I < 4; ++I) {
        const json S = Sensors();
        const std::string Cycle = std::to_string(S["cycles"].get<int>());
        ASSERT_TRUE(Browser->WaitFor("latest && latest.cycles >= " + Cycle, 5000));
        std::string Check = "latest.cycles !== " + Cycle + " || (true";
        for (const json& Sensor : S["sensors"])
            Check += " && Math.abs(parseFloat(" + ValueCell(Sensor["id"]) + ") - " +
                     Sensor["value"].dump() + ") < 0.006";
        EXPECT_EQ(Browser->Evaluate(Check + ")"), true)
            << S.dump() << "\n"
            << Browser->Evaluate("document.querySelector('#sensors').innerText");
        for (const json& Sensor : S["sensors"])
            if (Sensor["high"] == 40.0)
                Seen.insert(Sensor["value"].dump());
        ASSERT_TRUE(Browser->WaitFor("latest.cycles > " + Cycle, 5000));
    }
    EXPECT_GE(Seen.size(), 2u) << "the changing sensor never changed";

    // The alarm stands above the table, with text and icon, not colour alone.
    ASSERT_TRUE(Browser->WaitFor("!document.querySelector('#alarms').hidden", 5000));
    const std::string Alarm = Browser->Evaluate("document.querySelector('#alarms').innerText");
    EXPECT_NE(Alarm.find(Hot), std::string::npos) << Alarm;
    EXPECT_NE(Alarm.find("Above the high limit"), std::string::npos) << Alarm;
    EXPECT_EQ(Browser->Evaluate("document.querySelector('#alarms').compareDocumentPosition("
                                "document.querySelector('#sensors')) & "
                                "Node.DOCUMENT_POSITION_FOLLOWING"),
              4);

    // The chart of the last hour is drawn from the data logs.
    EXPECT_TRUE(Browser->WaitFor("document.querySelector('#chart canvas') !== null", 10000));
    ASSERT_TRUE(Browser->WaitFor("document.querySelector('#journal tbody tr') !== null", 10000));

    // Every text of the page itself is English; the journal's entries are what the journal holds,
    // in the language they were written in.
    EXPECT_EQ(Browser->Evaluate("(() => { const Page = document.body.cloneNode(true);"
                                "Page.querySelector('#journal tbody').remove();"
                                "return /[\\u0400-\\u04FF]/.test(Page.textContent); })()"),
              false)
        << Browser->Evaluate("document.body.innerText");

    const std::string Picture = Browser->Screenshot();
    ASSERT_GT(Picture.size(), 1000u);
    std::ofstream(std::string(VANTREL_BINARY_DIR) + "/dashboard.png", std::ios::binary) << Picture;

    Browser->Resize(360, 800);
    EXPECT_TRUE(Browser->WaitFor("document.documentElement.scrollWidth <= 360", 2000))
        << Browser->Evaluate("document.documentElement.scrollWidth");
    std::ofstream(std::string(VANTREL_BINARY_DIR) + "/dashboard-phone.png", std::ios::binary)
        << Browser->Screenshot();
}

TEST_F(Dashboard, ShowsALostConnectionAndReconnectsByItself) {
    Browser->Open("http://127.0.0.1:" + std::to_string(Port) + "/", 1100, 1000);
    const std::string Lost = "document.querySelector('#link').classList.contains('lost')";
    ASSERT_TRUE(Browser->WaitFor("document.querySelector('#link').textContent === 'Live'", 20000));
    Service.reset();
    EXPECT_TRUE(Browser->WaitFor(Lost, 10000));
    Service = std::make_unique<TService>(Dir.Path());
    EXPECT_TRUE(Browser->WaitFor("!" + Lost, 20000));
    // The table is filled again from the new stream.
    EXPECT_TRUE(
        Browser->WaitFor("document.querySelectorAll('#sensors tbody tr').length === 3", 20000));
}

TEST_F(Dashboard, LogsInAndEditsALimitThatIsReadBackFromTheSensor) {
    Browser->Open("http://127.0.0.1:" + std::to_string(Port) + "/", 1100, 1000);
    ASSERT_TRUE(Browser->WaitFor("!document.querySelector('#login').hidden", 20000));
    Browser->Evaluate("document.querySelector('#password').value = 's3cret';"
                      "document.querySelector('#login').requestSubmit(); true");
    ASSERT_TRUE(Browser->WaitFor("!document.querySelector('#controls').hidden && "
                                 "document.querySelector('#edit-id').options.length === 3",
                                 10000))
        << Browser->Evaluate("document.querySelector('#control').innerText");
    Browser->Evaluate("(() => { const s = document.querySelector('#edit-id'); s.value = '" + Hot +
                      "'; s.dispatchEvent(new Event('change'));"
                      "document.querySelector('#edit-high').value = '41';"
                      "document.querySelector('#edit').requestSubmit(); return true; })()");
    EXPECT_TRUE(Browser->WaitFor(
        "document.querySelector('#control-note').textContent.includes('read back')", 10000))
        << Browser->Evaluate("document.querySelector('#control-note').textContent");
    // The next cycle reads the sensor again: the table and the API show what it holds.
    EXPECT_TRUE(Browser->WaitFor("document.querySelector('#sensors tr[data-id=\"" + Hot +
                                     "\"]').innerText.includes('41')",
                                 10000));
    const json All = Sensors();
    for (const json& S : All["sensors"]) {
        if (S["id"] == Hot) {
            EXPECT_EQ(S["high"], 41.0);
        }
    }
}

#include "remote/MetricsServer.h"
#include "remote/Metrics.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::remote;

namespace {

void Fill(TMetrics& M) {
    M.State(msRunning);
    for (const auto& [Id, Name, C] : {std::tuple{"790000035D3BA228", "Котёл \"выход\"", 64.25},
                                      std::tuple{"0E0008010F8B2310", "Greenhouse", -3.5}}) {
        TSensorReading R;
        R.Id = Id;
        R.Name = Name;
        R.Family = Id[15] == '8' ? devices::famDS18B20 : devices::famDS1820;
        R.Celsius = C;
        R.HighLimit = 60;
        R.LowLimit = 0;
        R.Alarm = C > 60 ? devices::atHigh : devices::atLow;
        M.Reading(R, UnixNow());
    }
    M.CycleDone(0.75, UnixNow(), 60);
    M.SetMqttStats([] { return TMqttStats{false, 10, 500, 4, 3}; });
}

} // namespace

TEST(MetricsServer, ServesMetricsOverHttpAndNothingElse) {
    TMetrics M;
    Fill(M);
    TMetricsServer Server(M);
    std::string Error;
    ASSERT_TRUE(Server.Start("127.0.0.1:0", Error)) << Error;
    ASSERT_GT(Server.Port(), 0);

    httplib::Client Client("127.0.0.1", Server.Port());
    const auto Res = Client.Get("/metrics");
    ASSERT_TRUE(Res);
    EXPECT_EQ(Res->status, 200);
    EXPECT_EQ(Res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(Res->body, M.Render());
    const auto Other = Client.Get("/");
    ASSERT_TRUE(Other);
    EXPECT_EQ(Other->status, 404);
}

TEST(MetricsServer, OutputPassesPromtool) {
    if (std::system("command -v promtool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "promtool (Debian package prometheus) is not installed";
    test::TempDir Dir;
    TMetrics M;
    Fill(M);
    Dir.Write("metrics.txt", M.Render());
    const std::string Command = "promtool check metrics < " + Dir.File("metrics.txt") + " > " +
                                Dir.File("out.txt") + " 2>&1";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Dir.Read("out.txt");
}

TEST(MetricsServer, AnAddressItCannotUseIsReported) {
    const TMetrics M;
    TMetricsServer First(M);
    std::string Error;
    ASSERT_TRUE(First.Start("127.0.0.1:0", Error)) << Error;

    TMetricsServer Second(M);
    EXPECT_FALSE(Second.Start("127.0.0.1:" + std::to_string(First.Port()), Error));
    EXPECT_NE(Error.find("cannot listen on 127.0.0.1:"), std::string::npos) << Error;
    for (const char* Bad : {"9671", "localhost:x", "::1:9671"}) {
        TMetricsServer S(M);
        Error.clear();
        EXPECT_FALSE(S.Start(Bad, Error)) << Bad;
        EXPECT_NE(Error.find("is not HOST:PORT"), std::string::npos) << Error;
    }
}

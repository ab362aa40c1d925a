// The metrics text as Prometheus's own checker reads it.
#include "remote/Metrics.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::remote;

namespace {

void Fill(TMetrics& M) {
    M.State(TMonitorState::Running);
    for (const auto& [Id, Name, C] : {std::tuple{"790000035D3BA228", "Котёл \"выход\"", 64.25},
                                      std::tuple{"0E0008010F8B2310", "Greenhouse", -3.5}}) {
        TSensorReading R;
        R.Id = Id;
        R.Name = Name;
        R.Model = Id[15] == '8' ? "DS18B20" : "DS18S20";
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

TEST(MetricsFormat, OutputPassesPromtool) {
    if (std::system("command -v promtool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "promtool (Debian package prometheus) is not installed";
    test::TTempDir Dir;
    TMetrics M;
    Fill(M);
    Dir.Write("metrics.txt", M.Render());
    const std::string Command = "promtool check metrics < " + Dir.File("metrics.txt") + " > " +
                                Dir.File("out.txt") + " 2>&1";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Dir.Read("out.txt");
}

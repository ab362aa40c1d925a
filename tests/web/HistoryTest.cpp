// The history reader over data logs made byte by byte: slices of the period with the lowest and
// the highest good reading, gaps where readings failed or none were logged, the period's bounds,
// archived parts, files that are not logs, and the chosen scale.
#include "web/History.h"
#include "log/LogFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace vantrel;
using namespace vantrel::log::test;

namespace {

const std::vector<uint8_t> RomC = {0x28, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
const std::string IdA = "A166554433221128", IdC = "0706050403020128";

class History : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Dir.File("LOG/Archive"));
        const double H = From;
        const double Min = 1.0 / 1440;
        // The older part, archived: the sensor still had its old name.
        Dir.Write("LOG/Archive/temperature.a001",
                  HeaderBytes(H, H) + RecordBytes(H + 5 * Min, RomA, "Old name", B20Values(21)) +
                      RecordBytes(H + 5 * Min, RomC, "Cellar", B20Values(4.5)));
        Dir.Write("LOG/temperature.log",
                  HeaderBytes(H, H) + RecordBytes(H - Min, RomA, "Boiler", B20Values(-5)) +
                      RecordBytes(H + 10 * Min, RomA, "Boiler", B20Values(22.5)) +
                      RecordBytes(H + 20 * Min, RomA, "Boiler", B20Values(80, 30, 10, -1)) +
                      RecordBytes(H + 25 * Min, RomC, "Cellar", B20Values(5)) +
                      RecordBytes(std::numeric_limits<double>::quiet_NaN(), RomA, "Boiler",
                                  B20Values(70)) +
                      RecordBytes(H + 50 * Min, RomA, "Boiler", B20Values(23)) +
                      RecordBytes(H + 60 * Min, RomA, "Boiler", B20Values(99)) +
                      // A record cut short by a crash ends the file.
                      RecordBytes(H + 55 * Min, RomA, "Boiler", B20Values(60)).substr(0, 40));
        Dir.Write("LOG/notes.log", "not a data log");
    }
    std::vector<web::THistorySeries> Read(const std::string& Id = "",
                                          devices::TTempFormat Scale = devices::tfCelsius) {
        web::THistoryQuery Query;
        Query.From = From;
        Query.To = From + 1.0 / 24;
        Query.Points = 4; // a quarter of an hour each
        Query.Id = Id;
        return web::ReadHistory(Dir.Path(), Query, Scale);
    }
    const double From = At(2026, 1, 1);
    vantrel::test::TTempDir Dir;
};

void ExpectSlices(const std::vector<std::optional<double>>& Got,
                  const std::vector<std::optional<double>>& Expected) {
    ASSERT_EQ(Got.size(), Expected.size());
    for (std::size_t I = 0; I < Got.size(); ++I) {
        ASSERT_EQ(Got[I].has_value(), Expected[I].has_value()) << "slice " << I;
        if (Got[I]) {
            EXPECT_DOUBLE_EQ(*Got[I], *Expected[I]) << "slice " << I;
        }
    }
}

TEST_F(History, ReducesEachSensorsReadingsToTheLowestAndHighestOfEachSlice) {
    const auto Series = Read();
    ASSERT_EQ(Series.size(), 2u);
    // Ordered by serial number; the name is the one of the newest reading.
    EXPECT_EQ(Series[0].Id, IdC);
    EXPECT_EQ(Series[0].Name, "Cellar");
    EXPECT_EQ(Series[1].Id, IdA);
    EXPECT_EQ(Series[1].Name, "Boiler");
    // The readings before the period, at its end, at no time and the failed one are left out:
    // the failed reading's slice is a gap, as is the slice with no reading.
    ExpectSlices(Series[1].Min, {21.0, std::nullopt, std::nullopt, 23.0});
    ExpectSlices(Series[1].Max, {22.5, std::nullopt, std::nullopt, 23.0});
    ExpectSlices(Series[0].Min, {4.5, 5.0, std::nullopt, std::nullopt});
    ExpectSlices(Series[0].Max, {4.5, 5.0, std::nullopt, std::nullopt});
}

TEST_F(History, ReadsOneSensorInTheChosenScale) {
    const auto Series = Read(IdA, devices::tfFarenheit);
    ASSERT_EQ(Series.size(), 1u);
    EXPECT_EQ(Series[0].Id, IdA);
    ExpectSlices(Series[0].Min, {69.8, std::nullopt, std::nullopt, 73.4});
    ExpectSlices(Series[0].Max, {72.5, std::nullopt, std::nullopt, 73.4});
    EXPECT_TRUE(Read("0000000000000000").empty());
}

TEST_F(History, LeavesOutLogsCreatedAfterThePeriodOrLastWrittenBeforeIt) {
    const auto Before = Read();
    // Both hold readings stamped inside the period, as after the clock was set back; neither is
    // read, as neither can hold a reading of the period otherwise.
    const auto Stray = RecordBytes(From + 0.01, RomA, "Boiler", B20Values(-40));
    Dir.Write("LOG/Archive/temperature.a002", HeaderBytes(From + 1, From + 1) + Stray);
    Dir.Write("LOG/Archive/temperature.a003", HeaderBytes(From - 1, From - 1) + Stray);
    const auto LastYear = std::chrono::system_clock::from_time_t(1767139200); // 2025-12-31Z
    std::filesystem::last_write_time(Dir.File("LOG/Archive/temperature.a003"),
                                     std::chrono::file_clock::from_sys(LastYear));
    const auto After = Read();
    ASSERT_EQ(After.size(), Before.size());
    for (std::size_t I = 0; I < After.size(); ++I) {
        EXPECT_EQ(After[I].Min, Before[I].Min);
        EXPECT_EQ(After[I].Max, Before[I].Max);
    }
}

TEST_F(History, NoLogsNoSeries) {
    vantrel::test::TTempDir Empty;
    web::THistoryQuery Query;
    Query.From = From;
    Query.To = From + 1;
    EXPECT_TRUE(web::ReadHistory(Empty.Path(), Query, devices::tfCelsius).empty());
}

} // namespace

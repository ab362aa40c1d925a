/*
 * Checks the viewer's rules apart from any window: file names, date texts, statistics, sorting and
 * filtering. The first tests call plain functions, while the fixture's tests open a log made from
 * raw records and attach the viewer functions through the log's callbacks. Sort and SetFiltered
 * then change what Items and Count give, so each result is read back in the log's current order.
 */
#include "log/LogViewerLogic.h"
#include "log/DateFormat.h"

#include "LogFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantrel::log {
namespace {

using namespace test;

TEST(ViewerLogic, FileNameHandlerUsesTheLogFolderOrTheUsersFile) {
    vantrel::test::TTempDir Dir;
    std::string Name = "Day_02_03_2005.log";
    // The name goes in as the log's proposal and is rewritten in place. A daily log keeps its name
    // under LOG, and the folder is created if need be.
    ProgramFilenameQuery(Dir.Path(), "", ltEveryDay, Name);
    EXPECT_EQ(Name, Dir.Path() + "/LOG/Day_02_03_2005.log");
    EXPECT_TRUE(std::filesystem::is_directory(Dir.Path() + "/LOG"));
    Name = "user.log";
    // A user file of blanks counts as not set: the proposal "user.log" gives way to
    // temperature.log. A real user file is taken as it is, with its own path.
    ProgramFilenameQuery(Dir.Path(), "  ", ltUser, Name);
    EXPECT_EQ(Name, Dir.Path() + "/LOG/temperature.log");
    Name = "user.log";
    ProgramFilenameQuery(Dir.Path(), "/elsewhere/old.a001", ltUser, Name);
    EXPECT_EQ(Name, "/elsewhere/old.a001");
    EXPECT_EQ(LogTypeOfNameGroup(2), ltEveryWeek);
    EXPECT_EQ(LogTypeOfNameGroup(0), ltUser);
    // Groups outside the known range fall back to the user's log.
    EXPECT_EQ(LogTypeOfNameGroup(7), ltUser);
}

TEST(ViewerLogic, DatesUseTheMonthNamesOfTheInterface) {
    EXPECT_EQ(JournalDateText(At(2005, 3, 2, 8, 0, 1)), "02-Март-2005 08:00:01");
    EXPECT_EQ(JournalDateText(At(2024, 12, 31, 23, 59, 59)), "31-Декабрь-2024 23:59:59");
    // "mm" is the month and "nn" the minutes: 09.01 and 07:05.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", At(2005, 1, 9, 7, 5, 3)),
              "09.01.2005 07:05:03");

    SetLongMonthNames({"January", "February", "March", "April", "May", "June", "July", "August",
                       "September", "October", "November", "December"});
    EXPECT_EQ(JournalDateText(At(2005, 3, 2, 8, 0, 1)), "02-March-2005 08:00:01");
    EXPECT_EQ(FormatDateTime("dd mmmm yyyy", At(2026, 12, 15)), "15 December 2026");
    EXPECT_EQ(LongMonthName(13), "");
    // The month names are shared by the whole process, so the built-in ones are put back for the
    // tests that follow. The checks above use EXPECT, which does not leave the test early and so
    // cannot skip this line.
    SetLongMonthNames(BuiltinLongMonthNames());
    EXPECT_EQ(FormatDateTime("dd mmmm yyyy", At(2026, 12, 15)), "15 Декабрь 2026");
}

class ViewerOnLog : public ::testing::Test {
protected:
    ViewerOnLog() : Pump(At(2005, 3, 10)), Log(Pump) {
        Log.OnFilenameQuery = [this](TComponent*, TLogType, std::string& Name) {
            Name = Dir.File("user.log");
        };
        Log.SetOpenMode(TLogParam::Read);
    }
    void Open(const std::string& Records) {
        Dir.Write("user.log", HeaderBytes(At(2005, 3, 1), At(2005, 3, 2)) + Records);
        Log.SetOpen(true);
        ASSERT_TRUE(Log.GetOpen());
    }
    // Reads the temperatures in the log's present order, so it shows the effect of a sort. Failed
    // readings are not left out: status -300 shows as -1300.
    std::vector<double> Temperatures() const {
        std::vector<double> T;
        for (int i = 0; i < Log.Count(); ++i) {
            const auto Item = Log.Items(i);
            T.push_back(
                ReadingTemperature(Item->Sensor.Family(), Item->Sensor.Values, devices::tfCelsius));
        }
        return T;
    }

    vantrel::test::TTempDir Dir;
    platform::TVirtualEventPump Pump;
    TDataLog Log;
};

TEST_F(ViewerOnLog, StatisticsLeaveErrorReadingsOut) {
    Open(RecordBytes(At(2005, 3, 1, 1), RomA, "A", B20Values(21.5)) +
         RecordBytes(At(2005, 3, 1, 2), RomA, "A", B20Values(0, 30, 10, -300)) +
         RecordBytes(At(2005, 3, 1, 3), RomA, "A", B20Values(0, 30, 10, -310)));
    // The last index is inclusive, hence Count() - 1.
    TLogStats S = DoCalc(Log, 0, Log.Count() - 1, devices::tfCelsius);
    EXPECT_EQ(S.Valid, 1);
    EXPECT_EQ(S.Maximum, 21.5);
    EXPECT_EQ(S.Minimum, 21.5);
    EXPECT_EQ(S.Average, 21.5);
    S = DoCalc(Log, 0, Log.Count() - 1, devices::tfFarenheit);
    // 21.5 * 9 / 5 + 32 = 70.7, compared with a small tolerance because the conversion is not
    // exact in binary.
    EXPECT_DOUBLE_EQ(S.Maximum, 70.7);
    Log.SetOpen(false);
    // The range 0..2 no longer matches any item. The maximum keeps its starting value of -10000
    // and the average is 0, with no division by a zero count.
    S = DoCalc(Log, 0, 2, devices::tfCelsius);
    EXPECT_EQ(S.Valid, 0);
    EXPECT_EQ(S.Maximum, -10000.0);
    EXPECT_EQ(S.Average, 0);
}

TEST_F(ViewerOnLog, TemperatureSortPutsErrorReadingsLastBothWays) {
    Open(RecordBytes(At(2005, 3, 1, 1), RomA, "A", B20Values(21.5)) +
         RecordBytes(At(2005, 3, 1, 2), RomA, "A", B20Values(0, 30, 10, -300)) +
         RecordBytes(At(2005, 3, 1, 3), RomA, "A", B20Values(-5)) +
         RecordBytes(At(2005, 3, 1, 4), RomB, "B",
                     {0x10, 0, 30, 10, 0, 0, 0x0C, 0x10, 0, 0, 0, 0, 1}));
    // The key depends on the direction: a fixed key would put the failed reading first in one of
    // the two orders.
    Log.OnSortKey = [](TComponent*, int Family, std::span<const int16_t> V, bool Asc, double& Key) {
        Key = TempSortKey(Family, V, Asc);
    };
    Log.Sort(7, true);
    EXPECT_EQ(Temperatures(), (std::vector<double>{-5, 8, 21.5, -1300}));
    Log.Sort(7, false);
    EXPECT_EQ(Temperatures(), (std::vector<double>{21.5, 8, -5, -1300}));

    // The comparison form gives the same orders.
    Log.OnSortKey = nullptr;
    Log.OnCustomSort = [this](TComponent*, const TLogItem& A, const TLogItem& B, bool Asc, int& R) {
        DoTempSort(Log, A, B, Asc, R);
    };
    Log.Sort(7, true);
    EXPECT_EQ(Temperatures(), (std::vector<double>{-5, 8, 21.5, -1300}));
    Log.Sort(7, false);
    EXPECT_EQ(Temperatures(), (std::vector<double>{21.5, 8, -5, -1300}));
    // The target -1 is the low alarm. With a low limit of 10, the readings 8 and -5 are in it and
    // 21.5 is not. Only the last place is checked, as the order among the others is left open.
    Log.OnCustomSort = [this](TComponent*, const TLogItem& A, const TLogItem& B, bool, int& R) {
        DoAlarmSort(Log, A, B, -1, R);
    };
    Log.Sort(7, false);
    EXPECT_EQ(Temperatures()[3], 21.5);

    // Alarm columns sort descending: readings in the target state first.
    Log.OnSortKey = [](TComponent*, int Family, std::span<const int16_t> V, bool, double& Key) {
        Key = AlarmSortKey(Family, V, -1);
    };
    Log.Sort(7, false);
    EXPECT_EQ(Temperatures()[3], 21.5); // the only reading above its low limit
}

TEST_F(ViewerOnLog, RecordFilterFollowsTheErrorAndAlarmOptions) {
    const std::string Records =
        RecordBytes(At(2005, 3, 1, 1), RomA, "ok", B20Values(20)) +
        RecordBytes(At(2005, 3, 1, 2), RomA, "high", B20Values(35)) +
        RecordBytes(At(2005, 3, 1, 3), RomA, "low", B20Values(5)) +
        RecordBytes(At(2005, 3, 1, 4), RomA, "low-unread", B20Values(5, 30, 10, 0)) +
        RecordBytes(At(2005, 3, 1, 5), RomA, "error", B20Values(0, 30, 10, -300));
    struct TCase {
        std::array<bool, 3> Options;
        std::vector<std::string> Kept;
    };
    // The options are, in order: leave out errors, keep high alarms, keep low alarms. The two
    // alarm options add up, and either one alone also drops the failed reading. "low-unread" has
    // status 0 and does not count as a low alarm, so only the first case keeps it. Names are
    // listed newest first.
    const TCase Cases[] = {
        {{true, false, false}, {"low-unread", "low", "high", "ok"}},
        {{false, true, false}, {"high"}},
        {{false, false, true}, {"low"}},
        {{false, true, true}, {"low", "high"}},
        {{true, true, false}, {"high"}},
    };
    Open(Records);
    for (const auto& C : Cases) {
        TViewerOptions Options{};
        std::copy(C.Options.begin(), C.Options.end(), Options.begin());
        // Options is copied into the handler because the handler stays in the log after this pass,
        // when the local variable is gone.
        Log.OnFilter = [&, Options](TComponent*, const TLogRecord& Rec, int64_t Pos, bool& Accept) {
            ViewerFilter(Log, Options, Rec, Pos, Accept);
        };
        // The handler is consulted as part of the filter through lfoUser. From the second case on
        // the log is already filtered, so these steps must also apply the new options afresh.
        Log.Filter().SetOption(lfoUser);
        Log.SetFiltered(true);
        std::vector<std::string> Kept;
        for (int i = 0; i < Log.Count(); ++i)
            Kept.push_back(Log.Items(i)->Sensor.Name);
        EXPECT_EQ(Kept, C.Kept);
    }
}

} // namespace
} // namespace vantrel::log

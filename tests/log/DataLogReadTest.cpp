/*
 * Checks how a data log opened for reading turns the bytes of a file into a list of readings. The
 * fixture writes a header and raw records into a temporary folder, opens them through a TDataLog
 * and compares the items with and without filters and sort orders. Opening loads the records, so
 * the file has to be written first. ScanDataLog() walks through the same bytes without a TDataLog,
 * and some tests use both ways to show that they accept the same records. Names go in as
 * Windows-1251 bytes and come out as UTF-8.
 */
#include "log/DataLog.h"

#include "LogFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::log {
namespace {

using namespace test;

class LogReader : public ::testing::Test {
protected:
    LogReader() : Pump(At(2005, 3, 10, 12)), Log(Pump) {
        // The handler ignores the log type and the proposed name, so each test reads the one file
        // that Make() writes.
        Log.OnFilenameQuery = [this](TComponent*, TLogType, std::string& Name) {
            Name = Dir.File("user.log");
        };
        Log.SetOpenMode(TLogParam::Read);
    }
    void Make(const std::string& Records) {
        Dir.Write("user.log", HeaderBytes(At(2005, 3, 1), At(2005, 3, 2)) + Records);
    }
    void Open() {
        Log.SetOpen(true);
        ASSERT_TRUE(Log.GetOpen());
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> Out;
        for (int i = 0; i < Log.Count(); ++i)
            Out.push_back(Log.Items(i)->Sensor.Name);
        return Out;
    }
    // The records a scan of the file without loading it gives: their times and values.
    std::vector<std::pair<double, std::vector<int16_t>>> Scan() const {
        std::vector<std::pair<double, std::vector<int16_t>>> Out;
        // The scan knows nothing of Log's filter or sort order, so the pairs come in file order. A
        // span owns no data, so the values are copied out before the callback returns.
        EXPECT_TRUE(ScanDataLog(
            Dir.File("user.log"), [&](const TLogRecord& Head, std::span<const int16_t> Values) {
                Out.emplace_back(Head.DateTime, std::vector<int16_t>(Values.begin(), Values.end()));
            }));
        return Out;
    }
    // Five readings of four names, two families, over two days.
    void MakeMixed() {
        // The file is out of time order: its third record is the newest and its fourth the oldest,
        // so a list in file order cannot pass for a sorted one. RomA has family code 0x28 and RomB
        // 0x10.
        Make(RecordBytes(At(2005, 3, 2, 7), RomA, "Kitchen", B20Values(20)) +
             RecordBytes(At(2005, 3, 2, 23), RomB, " kitchen ", B20Values(21)) +
             RecordBytes(At(2005, 3, 3, 1), RomA, "boiler", B20Values(60)) +
             RecordBytes(At(2005, 3, 1, 12), RomB, "\xC1\xE0\xEA", B20Values(5)) + // Бак
             RecordBytes(At(2005, 3, 2, 12), RomA, "\xE0\xEA", B20Values(6)));     // ак
    }

    // Log is built on Pump and its filename handler uses Dir, so both come before it. Members are
    // destroyed in reverse order, which keeps them alive as long as Log.
    vantrel::test::TTempDir Dir;
    platform::TVirtualEventPump Pump;
    TDataLog Log;
};

TEST_F(LogReader, LoadsEveryRecordNewestFirstAndReadsValuesOnEachFetch) {
    Make(RecordBytes(At(2005, 3, 1, 8), RomA, "A", B20Values(20)) +
         RecordBytes(At(2005, 3, 1, 9), RomB, "B", B20Values(-5)));
    Open();
    ASSERT_EQ(Log.Count(), 2);
    const auto First = Log.Items(0);
    EXPECT_EQ(First->Sensor.Name, "B");
    // The ID text runs from the last ROM byte to the first, so the family code 10 stands at its
    // end.
    EXPECT_EQ(First->Sensor.SerialID, "0706050403020110");
    EXPECT_EQ(First->DateTime, At(2005, 3, 1, 9));
    EXPECT_EQ(First->ValueCount, 13);
    // The position is that of the values, not of the record: 32 bytes of header, 103 of the first
    // record, 72 of record head and 5 of data tag make 212.
    EXPECT_EQ(First->Pos, 32 + 103 + 77);
    EXPECT_EQ(First->Sensor.Values, B20Values(-5));
    // Fetching item 1 and then item 0 again must give each its own values, with nothing left over
    // from the fetch before.
    EXPECT_EQ(Log.Items(1)->Sensor.Values, B20Values(20));
    EXPECT_EQ(Log.Items(0)->Sensor.Values, B20Values(-5));
    EXPECT_FALSE(Log.Items(2));
    EXPECT_FALSE(Log.Items(-1));
    EXPECT_EQ(Log.CreatedTime(), At(2005, 3, 1));
}

TEST_F(LogReader, StopsSilentlyAtTheFirstDamagedRecord) {
    struct TCase {
        const char* Name;
        std::string Tail;
        int Count;
    };
    const auto Good = RecordBytes(At(2005, 3, 1, 8), RomA, "A", B20Values(20));
    // Each entry breaks one thing: the fmt tag, the data tag, a negative value count, a count
    // above the 16-bit limit of 32767, and a record cut down to its 72-byte head.
    const std::string Damaged[] = {
        RecordBytes(At(2005, 3, 1, 9), RomA, "C", B20Values(1), -2,
                    std::string("\x03"
                                "fmx",
                                4)),
        RecordBytes(At(2005, 3, 1, 9), RomA, "C", B20Values(1), -2,
                    std::string("\x03"
                                "fmt",
                                4),
                    std::string("\x04"
                                "date",
                                5)),
        RecordBytes(At(2005, 3, 1, 9), RomA, "C", B20Values(1), -1),
        RecordBytes(At(2005, 3, 1, 9), RomA, "C", B20Values(1), 32768),
        RecordBytes(At(2005, 3, 1, 9), RomA, "C", {}).substr(0, 72), // head ends at the end
    };
    for (const auto& Bad : Damaged) {
        // Two good records stand before the damage and one after it. A count of 2 shows that
        // loading keeps what it has and does not look for the next good record. After the cut
        // head, the fmt tag of the following record lies where the data tag belongs.
        Make(Good + Good + Bad + Good);
        Log.SetOpen(true);
        EXPECT_TRUE(Log.GetOpen());
        EXPECT_EQ(Log.LastError(), 0);
        EXPECT_EQ(Log.Count(), 2);
        Log.SetOpen(false);
        EXPECT_EQ(Scan().size(), 2u);
    }
}

TEST_F(LogReader, ValuesPastTheEndOfTheFileReadAsZero) {
    const auto Last = RecordBytes(At(2005, 3, 1, 9), RomA, "A", B20Values(20));
    // Six bytes are three 16-bit values. Ten of the thirteen are still in the file, so the record
    // is kept and indexes 10 to 12 read as 0.
    Make(Last.substr(0, Last.size() - 6));
    Open();
    ASSERT_EQ(Log.Count(), 1);
    auto V = B20Values(20);
    V[10] = V[11] = V[12] = 0;
    EXPECT_EQ(Log.Items(0)->Sensor.Values, V);
    // A position wholly past the end gives zeros too, in the number asked for.
    EXPECT_EQ(Log.ReadValues(1 << 20, 2), (std::vector<int16_t>{0, 0}));
    const auto Scanned = Scan();
    ASSERT_EQ(Scanned.size(), 1u);
    EXPECT_EQ(Scanned[0].second, V);
}

TEST_F(LogReader, ScanGivesTheRecordsInFileOrderAndRefusesWhatIsNoLog) {
    MakeMixed();
    const auto Scanned = Scan();
    ASSERT_EQ(Scanned.size(), 5u);
    EXPECT_EQ(Scanned[0], std::make_pair(At(2005, 3, 2, 7), B20Values(20)));
    // The oldest record stays at index 3, where the file has it; the loaded list would put it
    // last.
    EXPECT_EQ(Scanned[3], std::make_pair(At(2005, 3, 1, 12), B20Values(5)));
    int Visited = 0;
    const auto Count = [&](const TLogRecord&, std::span<const int16_t>) { ++Visited; };
    Dir.Write("other.log", "\x08DSLOG1.1 and more bytes than a header holds");
    EXPECT_FALSE(ScanDataLog(Dir.File("other.log"), Count));
    EXPECT_FALSE(ScanDataLog(Dir.File("missing.log"), Count));
    EXPECT_FALSE(ScanDataLog(Dir.Path(), Count));
    EXPECT_EQ(Visited, 0);
}

TEST_F(LogReader, FiltersByEveryOption) {
    MakeMixed();
    auto& F = Log.Filter();
    auto& R = F.LogDateTime();
    // Only the calendar dates of these limits count. As full times the minimum, 18:00, lies after
    // the maximum, 03:00, yet the readings at 07:00, 12:00 and 23:00 of 2 March all pass lfoDate.
    R.SetMinDate(At(2005, 3, 2, 18));
    R.SetMaxDate(At(2005, 3, 2, 3));
    // Here only the time of day counts, whatever the date. Both noon readings pass, so the upper
    // limit is inclusive.
    R.SetMinTime(At(2000, 1, 1, 6, 59, 59));
    R.SetMaxTime(At(2000, 1, 1, 12));
    F.SetFamily(0x10);
    F.SetSensorID("a166554433221128");
    // Outer spaces and Latin case do not matter to the filter, so this matches both "Kitchen" and
    // " kitchen ".
    F.SetSensorName("  kitchen ");
    bool Asked = false;
    Log.OnFilter = [&](TComponent*, const TLogRecord& Rec, int64_t Pos, bool& Accept) {
        Asked = true;
        // Pos is where the values of the record start, so the handler can read them while the list
        // is still being loaded. Index 12 is the status word.
        const auto Values = Log.ReadValues(Pos, Rec.ValueCount);
        EXPECT_EQ(Values.size(), 13u);
        EXPECT_EQ(Values[12], 1);
        Accept = std::string(Rec.Name.data(), Rec.NameLength) != "boiler";
    };
    Log.SetFiltered(true);
    struct TCase {
        TLogFilterOption Option;
        std::vector<std::string> Expected; // newest first
    };
    // Options combined in one value must all hold: lfoSensorID | lfoDate drops "boiler", which has
    // the right ID but is from 3 March. Option 0 keeps everything although the limits are set.
    const TCase Cases[] = {
        {0, {"boiler", " kitchen ", "\xD0\xB0\xD0\xBA", "Kitchen", "\xD0\x91\xD0\xB0\xD0\xBA"}},
        {lfoSensorName, {" kitchen ", "Kitchen"}},
        {lfoFamily, {" kitchen ", "\xD0\x91\xD0\xB0\xD0\xBA"}},
        {lfoSensorID, {"boiler", "\xD0\xB0\xD0\xBA", "Kitchen"}},
        {lfoDate, {" kitchen ", "\xD0\xB0\xD0\xBA", "Kitchen"}},
        {lfoTime, {"\xD0\xB0\xD0\xBA", "Kitchen", "\xD0\x91\xD0\xB0\xD0\xBA"}},
        {lfoSensorID | lfoDate, {"\xD0\xB0\xD0\xBA", "Kitchen"}},
        {lfoUser, {" kitchen ", "\xD0\xB0\xD0\xBA", "Kitchen", "\xD0\x91\xD0\xB0\xD0\xBA"}},
    };
    Open();
    for (const auto& C : Cases) {
        F.SetOption(C.Option); // reloads while filtered
        EXPECT_EQ(Names(), C.Expected) << int(C.Option);
    }
    EXPECT_TRUE(Asked);

    // A range that would wrap midnight keeps nothing.
    R.SetMinTime(At(2000, 1, 1, 22));
    // The readings at 23:00 and 01:00 would fit a range from 22:00 through midnight to 06:00, so a
    // count of 0 shows that the range is not wrapped.
    R.SetMaxTime(At(2000, 1, 1, 6));
    F.SetOption(lfoTime);
    EXPECT_EQ(Log.Count(), 0);

    // Too long values are ignored; the ID is kept in upper case.
    F.SetSensorID(std::string(17, 'A'));
    // A name may have 30 characters and an ID 16. A longer one is dropped whole, not cut, and the
    // earlier value stays.
    F.SetSensorName(std::string(31, 'n'));
    EXPECT_EQ(F.GetSensorID(), "A166554433221128");
    EXPECT_EQ(F.GetSensorName(), "  kitchen ");
    F.SetSensorName(std::string(30, 'n'));
    EXPECT_EQ(F.GetSensorName(), std::string(30, 'n'));
}

TEST_F(LogReader, FilterChangesWaitUntilFilteredIsSet) {
    MakeMixed();
    Open();
    Log.Filter().SetFamily(0x10);
    Log.Filter().SetOption(lfoFamily);
    EXPECT_EQ(Log.Count(), 5);
    Log.SetFiltered(true);
    EXPECT_EQ(Log.Count(), 2);
}

TEST_F(LogReader, SortsByEveryKind) {
    MakeMixed();
    Open();
    const std::string Bak = "\xD0\x91\xD0\xB0\xD0\xBA", Ak = "\xD0\xB0\xD0\xBA";
    struct TCase {
        int Kind;
        bool Ascending;
        std::vector<std::string> Expected;
    };
    // Kind 0 puts the newest first even when Ascending is true, while kind 1 follows the flag.
    // Sorting by name does not trim, so the leading space puts " kitchen " first.
    const TCase Cases[] = {
        {0, true, {"boiler", " kitchen ", Ak, "Kitchen", Bak}},
        {1, true, {Bak, "Kitchen", Ak, " kitchen ", "boiler"}},
        {1, false, {"boiler", " kitchen ", Ak, "Kitchen", Bak}},
        {6, true, {}}, // checked below: families
        // Names: bytes with only a-z folded; Cyrillic capitals (0xC1) before small letters (0xE0).
        {5, true, {" kitchen ", "boiler", "Kitchen", Bak, Ak}},
        {5, false, {Ak, Bak, "Kitchen", "boiler", " kitchen "}},
    };
    std::vector<std::string> Events;
    Log.OnSortBegin = [&](TComponent*) { Events.push_back("begin"); };
    Log.OnSortEnd = [&](TComponent*) { Events.push_back("end"); };
    for (const auto& C : Cases) {
        Log.Sort(C.Kind, C.Ascending);
        // Readings of one family tie and their order is left open, so only the family codes are
        // compared.
        if (C.Kind == 6) {
            EXPECT_EQ(Log.Items(0)->Sensor.Family(), 0x10);
            EXPECT_EQ(Log.Items(1)->Sensor.Family(), 0x10);
            EXPECT_EQ(Log.Items(4)->Sensor.Family(), 0x28);
        } else {
            EXPECT_EQ(Names(), C.Expected) << C.Kind << C.Ascending;
        }
    }
    EXPECT_EQ(Events.size(), 2 * std::size(Cases));

    Log.Sort(2, true); // by calendar date only
    EXPECT_EQ(Log.Items(0)->Sensor.Name, Bak);
    EXPECT_EQ(Log.Items(4)->Sensor.Name, "boiler");
    Log.Sort(3, true); // by time of day; the two readings at noon may come in either order
    EXPECT_EQ(Log.Items(0)->Sensor.Name, "boiler");
    EXPECT_EQ(Log.Items(1)->Sensor.Name, "Kitchen");
    EXPECT_EQ(Log.Items(4)->Sensor.Name, " kitchen ");
    Log.Sort(4, false); // serial text, CRC byte first: A1... before 07...
    EXPECT_EQ(Log.Items(0)->Sensor.SerialID.substr(0, 2), "A1");

    // A reload keeps the last order and does not announce it.
    Log.Sort(1, true);
    Events.clear();
    Log.SetOpen(true);
    EXPECT_EQ(Log.Items(0)->Sensor.Name, Bak);
    EXPECT_TRUE(Events.empty());
}

TEST_F(LogReader, NamesDifferingOnlyInLatinCaseCompareEqual) {
    Make(RecordBytes(At(2005, 3, 1, 1), RomA, "boiler", B20Values(1)) +
         RecordBytes(At(2005, 3, 1, 2), RomA, "Boiler", B20Values(1)) +
         RecordBytes(At(2005, 3, 1, 3), RomA, "Boile", B20Values(1)) +
         RecordBytes(At(2005, 3, 1, 4), RomA, "Boilers", B20Values(1)));
    Open();
    // "boiler" and "Boiler" tie and may take either middle place, so only the ends are checked. A
    // name that is the beginning of another sorts before it.
    Log.Sort(5, true);
    EXPECT_EQ(Log.Items(0)->Sensor.Name, "Boile");
    EXPECT_EQ(Log.Items(3)->Sensor.Name, "Boilers");
}

TEST_F(LogReader, CustomSortAsksTheHandlerAndReversesForDescending) {
    MakeMixed();
    Open();
    auto Temp = [this](const TLogItem& I) {
        const auto V = Log.ReadValues(I.Pos, I.ValueCount);
        // The temperature is spread over two values, low byte first. 20 °C is 320 sixteenths, or
        // 64 + 256 * 1, and 5 °C is 80 + 256 * 0, so the low bytes alone would put 20 °C below 5
        // °C.
        return V[0] + 256 * V[1];
    };
    Log.OnCustomSort = [&](TComponent*, const TLogItem& A, const TLogItem& B, bool, int& Result) {
        Result = Temp(A) < Temp(B) ? -1 : Temp(A) > Temp(B) ? 1 : 0;
    };
    Log.Sort(7, true);
    EXPECT_EQ(Log.Items(0)->Sensor.Name, "\xD0\x91\xD0\xB0\xD0\xBA"); // 5 °C
    EXPECT_EQ(Log.Items(4)->Sensor.Name, "boiler");                   // 60 °C
    // The handler ignores its bool argument, so the log itself has to reverse the order.
    Log.Sort(7, false);
    EXPECT_EQ(Log.Items(0)->Sensor.Name, "boiler");

    // The keyed form gives the same order.
    Log.OnCustomSort = nullptr;
    // With OnCustomSort cleared, the order can come only from this key. The handler gets the
    // values as an argument and need not read the file.
    Log.OnSortKey = [](TComponent*, int, std::span<const int16_t> V, bool, double& Key) {
        Key = V[0] + 256 * V[1];
    };
    Log.Sort(7, true);
    EXPECT_EQ(Log.Items(0)->Sensor.Name, "\xD0\x91\xD0\xB0\xD0\xBA");
    Log.Sort(7, false);
    EXPECT_EQ(Log.Items(0)->Sensor.Name, "boiler");
}

} // namespace
} // namespace vantrel::log

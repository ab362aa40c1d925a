/*
 * Checks what a data log writes, byte by byte, and what it does at its limits: a new period, a
 * size limit, a foreign or unfinished file, a second writer, missing rights and a full disk. Most
 * tests open a TDataLog on a virtual clock, write records and read the file back as raw bytes.
 * WriteRecord() stores the record before it looks at period and size, so the record that sets off
 * a change still belongs to the old file. The sums use 32 bytes for the header and 103 for a
 * record of thirteen values.
 */
#include "log/DataLog.h"
#include "log/LogViewerLogic.h"

#include "LogFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::log {
namespace {

using namespace test;

class LogWriter : public ::testing::Test {
protected:
    LogWriter() : Pump(At(2005, 3, 2, 8, 0, 1)), Log(Pump) {
        Log.OnFilenameQuery = [this](TComponent*, TLogType, std::string& Name) {
            // The name proposed by the log is kept and only the folder is added, so the tests can
            // check period names. Without SetLogType() the proposal is user.log.
            Name = Dir.File(Name);
        };
    }
    std::string Bytes(const std::string& Name) const { return Dir.Read(Name); }
    double TimeAt(const std::string& Content, size_t Offset) const {
        double V;
        // The offset need not be aligned for a double, so the bytes are copied instead of reading
        // through a cast pointer.
        std::memcpy(&V, Content.data() + Offset, 8);
        return V;
    }

    vantrel::test::TTempDir Dir;
    platform::TVirtualEventPump Pump;
    TDataLog Log;
};

TEST_F(LogWriter, CreatesTheDailyFileAndWritesRecordsByteForByte) {
    Log.SetLogType(ltEveryDay);
    Log.SetOpen(true);
    ASSERT_TRUE(Log.GetOpen());
    EXPECT_EQ(Log.GetFileName(), Dir.File("Day_02_03_2005.log"));
    std::string F = Bytes("Day_02_03_2005.log");
    ASSERT_EQ(F.size(), 32u);
    // A length byte, eight characters and seven zeros fill the first 16 bytes; the created and
    // closed times follow at 16 and 24. The explicit length is needed because the string would
    // otherwise end at the first zero.
    EXPECT_EQ(F.substr(0, 16), std::string("\x08"
                                           "DSLOG1.0\0\0\0\0\0\0\0",
                                           16));
    EXPECT_EQ(TimeAt(F, 16), Pump.Now());
    EXPECT_EQ(TimeAt(F, 24), Pump.Now());

    // Moves the clock so that the time of the record differs from the times in the header.
    Pump.Advance(1000);
    const auto Values = B20Values(21.5);
    Log.WriteRecord(Sensor(RomA, "Котёл", Values));
    EXPECT_EQ(Log.LastError(), 0);
    F = Bytes("Day_02_03_2005.log");
    ASSERT_EQ(F.size(), 32u + 103u);
    const std::string R = F.substr(32);
    // The literal is split because f is a hex digit and would be taken into the \x03 escape.
    EXPECT_EQ(R.substr(0, 8), std::string("\x03"
                                          "fmt\0\0\0\0",
                                          8));
    EXPECT_EQ(TimeAt(R, 8), Pump.Now());
    // Each of the eight ROM bytes is widened to a 16-bit word, low byte first.
    EXPECT_EQ(R.substr(16, 16),
              std::string("\x28\0\x11\0\x22\0\x33\0\x44\0\x55\0\x66\0\xA1\0", 16));
    // The length counts stored bytes: five in Windows-1251, though the same name has ten in UTF-8.
    EXPECT_EQ(R[32], 5);
    EXPECT_EQ(R.substr(33, 5), "\xCA\xEE\xF2\xB8\xEB"); // Котёл in Windows-1251
    EXPECT_EQ(R.substr(64, 8), std::string("\x0D\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(R.substr(72, 5), std::string("\x04"
                                           "data"));
    // The two bytes of the temperature are words of their own, low byte first: 21.5 * 16 = 344 =
    // 0x0158 gives 0x58 and then 0x01.
    EXPECT_EQ(R.substr(77, 4), std::string("\x58\0\x01\0", 4)); // 21.5 °C = 0x0158
    EXPECT_EQ(R.substr(77 + 24, 2), std::string("\x01\0", 2));  // status word
}

TEST_F(LogWriter, CutsLongNamesToThirtyCharacters) {
    Log.SetOpen(true);
    Log.WriteRecord(Sensor(RomA, std::string(40, 'N'), B20Values(1)));
    const std::string R = Bytes("user.log").substr(32);
    EXPECT_EQ(R[32], 30);
    EXPECT_EQ(R.substr(33, 30), std::string(30, 'N'));
    // The name field has a fixed width, so the length of a name does not change the size of the
    // record.
    EXPECT_EQ(R.size(), 103u);
}

TEST(LogNames, FollowThePeriodWithTheCalendarYear) {
    const double March2 = At(2005, 3, 2);
    EXPECT_EQ(TDataLog::PeriodFileName(ltUser, March2), "user.log");
    EXPECT_EQ(TDataLog::PeriodFileName(ltEveryDay, March2), "Day_02_03_2005.log");
    EXPECT_EQ(TDataLog::PeriodFileName(ltEveryWeek, March2), "Week_9_2005.log");
    EXPECT_EQ(TDataLog::PeriodFileName(ltEveryMonth, March2), "Month_03_2005.log");
    EXPECT_EQ(TDataLog::PeriodFileName(ltEveryYear, March2), "Year_2005.log");
    // ISO week of the neighbouring year, year of today.
    EXPECT_EQ(TDataLog::PeriodFileName(ltEveryWeek, At(2007, 12, 31, 23, 0)), "Week_1_2007.log");
    // 1 January 2005 is in ISO week 53 of 2004, but the name takes the year from the date. In the
    // same way 31 December 2007, in week 1 of 2008, gives Week_1_2007.
    EXPECT_EQ(TDataLog::PeriodFileName(ltEveryWeek, At(2005, 1, 1)), "Week_53_2005.log");
}

TEST_F(LogWriter, DailyLogRollsOverAfterTheFirstRecordPastMidnight) {
    platform::TVirtualEventPump Late(At(2005, 3, 2, 23, 59, 0));
    TDataLog Day(Late);
    Day.OnFilenameQuery = Log.OnFilenameQuery;
    Day.SetLogType(ltEveryDay);
    Day.SetOpen(true);
    const auto S = Sensor(RomA, "A", B20Values(5));
    Day.WriteRecord(S);
    // The clock now stands at 00:01 on 3 March. The next call still writes to the old file and
    // then switches the log to the new name.
    Late.Advance(2 * 60 * 1000);
    Day.WriteRecord(S); // still lands in the old day's file
    EXPECT_EQ(Day.GetFileName(), Dir.File("Day_03_03_2005.log"));
    Day.WriteRecord(S);
    EXPECT_EQ(Bytes("Day_02_03_2005.log").size(), 32u + 2 * 103u);
    EXPECT_EQ(Bytes("Day_03_03_2005.log").size(), 32u + 103u);
}

TEST_F(LogWriter, WeeklyLogSwitchesSevenCalendarDaysAfterItWasCreated) {
    Log.SetLogType(ltEveryWeek); // Wednesday 2 March 2005
    Log.SetOpen(true);
    const auto S = Sensor(RomA, "A", B20Values(5));
    // Monday 7 March is in ISO week 10, but the file is only five days old, so the log keeps it.
    Pump.Advance(5 * 86400000ull); // Monday of the next ISO week
    Log.WriteRecord(S);
    EXPECT_EQ(Log.GetFileName(), Dir.File("Week_9_2005.log"));
    // On 9 March the seven days are full. This record still goes into Week_9, which then holds
    // two, and the log moves on to Week_10.
    Pump.Advance(2 * 86400000ull); // Wednesday after
    Log.WriteRecord(S);
    EXPECT_EQ(Log.GetFileName(), Dir.File("Week_10_2005.log"));
    EXPECT_EQ(Bytes("Week_9_2005.log").size(), 32u + 2 * 103u);
}

TEST_F(LogWriter, SizeLimitFiresOnlyPastTheLimit) {
    Log.SetOpen(true);
    EXPECT_EQ(Log.GetMaxSize(), 1);
    // Zero and negative limits are ignored and the earlier value stays.
    Log.SetMaxSize(0);
    Log.SetMaxSize(-5);
    EXPECT_EQ(Log.GetMaxSize(), 1);
    int Calls = 0;
    // Transfer arrives holding the name of the log file. The handler leaves Truncate alone, so the
    // file keeps its size and the next record calls the handler again.
    Log.OnMaxSize = [&](TComponent*, std::string& Transfer, bool&) {
        ++Calls;
        EXPECT_EQ(Transfer, Log.GetFileName());
    };
    Log.WriteRecord(Sensor(RomA, "A", B20Values(1)));                 // 135 bytes
    // 406 values take 812 bytes, and the 77 before them make 889. With 32 + 103 already there the
    // file has exactly 1024 bytes, which is not yet past 1 Kb.
    Log.WriteRecord(Sensor(RomA, "A", std::vector<int16_t>(406, 0))); // 889 bytes: 1024
    EXPECT_EQ(Bytes("user.log").size(), 1024u);
    EXPECT_EQ(Calls, 0);
    Log.WriteRecord(Sensor(RomA, "A", B20Values(1)));
    EXPECT_EQ(Calls, 1);
    Log.WriteRecord(Sensor(RomA, "A", B20Values(1))); // nothing truncated: fires again
    EXPECT_EQ(Calls, 2);
}

TEST_F(LogWriter, ProgramHandlerArchivesToTheNextFreeNumberAndEmptiesTheLog) {
    const std::string DataDir = Dir.Path();
    TLogFileSettings Settings{DataDir, true, 1, true, 1};
    TEventLog Journal;
    lang::TTranslator Tr;
    Log.OnFilenameQuery = [&](TComponent*, TLogType Type, std::string& Name) {
        ProgramFilenameQuery(DataDir, "", Type, Name);
    };
    // Settings is captured by reference, so the changes made to it further down count from the
    // next call on.
    Log.OnMaxSize = [&](TComponent*, std::string& Transfer, bool& Truncate) {
        ProgramMaxSize(Settings, Journal, Tr, Pump.Now(), Transfer, Truncate);
    };
    Log.SetLogType(ltEveryDay);
    Log.SetOpen(true);
    EXPECT_EQ(Log.GetFileName(), DataDir + "/LOG/Day_02_03_2005.log");
    std::filesystem::create_directories(DataDir + "/LOG/Archive");
    // Numbers 1 to 3 are taken, which makes a004 the next free one.
    for (const char* Old : {"a001", "a002", "a003"})
        Dir.Write(std::string("LOG/Archive/Day_02_03_2005.") + Old, "old");

    const auto S = Sensor(RomA, "A", B20Values(1));
    // Nine records make 959 bytes and ten make 1062. The tenth is already stored when the handler
    // runs, so the archive holds all ten and the log starts again with only a header.
    for (int i = 0; i < 10; ++i) // the tenth record passes 1024 bytes
        Log.WriteRecord(S);
    const std::string Archive = Bytes("LOG/Archive/Day_02_03_2005.a004");
    ASSERT_EQ(Archive.size(), 32u + 10 * 103u);
    EXPECT_EQ(Archive.substr(0, 9), "\x08"
                                    "DSLOG1.0");
    const std::string Fresh = Bytes("LOG/Day_02_03_2005.log");
    ASSERT_EQ(Fresh.size(), 32u);
    EXPECT_EQ(TimeAt(Fresh, 16), Pump.Now());
    ASSERT_EQ(Journal.Count(), 2);
    // The newest entry comes first: the size report was added before the one about the archive.
    EXPECT_EQ(Journal.Entry(0).Event, "Создан лог-архив");
    EXPECT_EQ(Journal.Entry(0).Extra, "Day_02_03_2005.a004");
    EXPECT_EQ(Journal.Entry(1).Event, "Превышение размера лог-файла");
    EXPECT_EQ(Journal.Entry(1).Extra, "> 1Kb");
    EXPECT_EQ(Journal.Entry(1).Date, "02-Март-2005 08:00:01");
    Log.WriteRecord(S); // writing goes on after the fresh header
    EXPECT_EQ(Bytes("LOG/Day_02_03_2005.log").size(), 32u + 103u);

    // Without archives the log is only emptied; with the limit off nothing changes.
    Settings.Archive = false;
    // One record is already in the file, so the ninth of these brings it to 1062 bytes and empties
    // it. The tenth goes into the fresh log, which leaves 32 + 103 bytes.
    for (int i = 0; i < 10; ++i)
        Log.WriteRecord(S);
    EXPECT_EQ(Bytes("LOG/Day_02_03_2005.log").size(), 32u + 103u);
    EXPECT_FALSE(std::filesystem::exists(DataDir + "/LOG/Archive/Day_02_03_2005.a005"));
    Settings.MaxSizeChk1 = false;
    // The eleven records now in the log make 1165 bytes, past the limit, and all of them stay.
    for (int i = 0; i < 10; ++i)
        Log.WriteRecord(S);
    EXPECT_EQ(Bytes("LOG/Day_02_03_2005.log").size(), 32u + 11 * 103u);
}

TEST_F(LogWriter, KeepsTheRecordsWhenTheArchiveCannotBeWritten) {
    TLogFileSettings Settings{Dir.Path(), true, 1, true, 1};
    TEventLog Journal;
    lang::TTranslator Tr;
    Log.OnMaxSize = [&](TComponent*, std::string& Transfer, bool& Truncate) {
        ProgramMaxSize(Settings, Journal, Tr, Pump.Now(), Transfer, Truncate);
    };
    // A plain file with this name stands in the way of the folder, so archiving fails until it is
    // removed.
    Dir.Write("Archive", "a file where the archive folder belongs");
    Log.SetOpen(true);
    const auto S = Sensor(RomA, "A", B20Values(1));
    // The tenth and the eleventh record both pass the limit and both fail to archive. The log must
    // not be emptied while no copy of it exists.
    for (int i = 0; i < 11; ++i)
        Log.WriteRecord(S);
    EXPECT_EQ(Bytes("user.log").size(), 32u + 11 * 103u);
    EXPECT_EQ(Journal.Entry(0).Extra, "user.a001");

    std::filesystem::remove(Dir.File("Archive"));
    // The folder does not exist at this point, so the handler has to create it before it copies
    // the twelve records.
    Log.WriteRecord(S); // the next record archives all of them
    EXPECT_EQ(Bytes("Archive/user.a001").size(), 32u + 12 * 103u);
    EXPECT_EQ(Bytes("user.log").size(), 32u);
}

TEST(ArchiveNames, CountPastNineHundredNinetyNine) {
    vantrel::test::TTempDir Dir;
    std::filesystem::create_directories(Dir.File("Archive"));
    EXPECT_EQ(ArchiveExtension(9), ".a009");
    EXPECT_EQ(ArchiveExtension(10), ".a010");
    EXPECT_EQ(ArchiveExtension(100), ".a100");
    // Each temporary stream creates an empty file, which is enough to take the number. Numbers
    // have at least three digits and grow to four after 999.
    for (int n = 1; n <= 999; ++n)
        std::ofstream(Dir.File("Archive/Year_2005" + ArchiveExtension(n)));
    EXPECT_EQ(NextArchiveName(Dir.File("Year_2005.log")), Dir.File("Archive/Year_2005.a1000"));
    // The lowest free number wins, not the one after the highest: with 17 gone, a017 is chosen
    // before a1000.
    std::filesystem::remove(Dir.File("Archive/Year_2005.a017"));
    EXPECT_EQ(NextArchiveName(Dir.File("Year_2005.log")), Dir.File("Archive/Year_2005.a017"));
}

TEST_F(LogWriter, RefusesFilesThatAreNotLogsAndLeavesThemAlone) {
    Dir.Write("user.log", "not a log file at all, but long enough to hold a header");
    std::vector<std::pair<int, std::string>> Errors;
    Log.OnError = [&](TComponent*, int Err, const std::string& Text) {
        Errors.emplace_back(Err, Text);
    };
    Log.SetOpen(true);
    EXPECT_FALSE(Log.GetOpen());
    EXPECT_EQ(Log.LastError(), -7);
    EXPECT_EQ(Log.LastErrorText(), "Not log file");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], std::make_pair(-7, std::string("Not log file")));
    EXPECT_EQ(Bytes("user.log"), "not a log file at all, but long enough to hold a header");
    // Closing an open log writes the closed time into its header. After a refused open it must not
    // write into the foreign file.
    Log.SetOpen(false);
    EXPECT_EQ(Bytes("user.log"), "not a log file at all, but long enough to hold a header");

    Dir.Write("user.log", "DSLOG1.0 but not a header"); // too short and not ours either
    Log.SetOpen(true);
    EXPECT_EQ(Log.LastError(), -7);
    // This single byte is how a real header begins. A writer would complete it, but a reader has
    // to refuse it and leave it as it is.
    Dir.Write("user.log", "\x08");
    Log.SetOpenMode(TLogParam::Read); // a reader never finishes a header
    Log.SetOpen(true);
    EXPECT_EQ(Log.LastError(), -7);
    EXPECT_EQ(Bytes("user.log"), "\x08");
    EXPECT_EQ(TDataLog::ErrorTextOf(-5), "Read error");
    EXPECT_EQ(TDataLog::ErrorTextOf(42), "Error unknow");
}

TEST_F(LogWriter, ReadModeCreatesAMissingFileAndRefusesRecords) {
    Log.SetOpenMode(TLogParam::Read);
    EXPECT_FALSE(Log.GetOpen()); // a mode change leaves a closed log closed
    Log.SetOpen(true);
    ASSERT_TRUE(Log.GetOpen());
    EXPECT_EQ(Log.Count(), 0);
    Log.WriteRecord(Sensor(RomA, "A", B20Values(1)));
    EXPECT_EQ(Log.LastError(), -1);
    EXPECT_EQ(Bytes("user.log").size(), 32u);
}

TEST_F(LogWriter, ClosingAReadLogRewritesOnlyItsClosedTime) {
    const std::string Original = HeaderBytes(At(2005, 3, 1), At(2005, 3, 1, 9)) +
                                 RecordBytes(At(2005, 3, 1, 8), RomA, "A", B20Values(2));
    Dir.Write("user.log", Original);
    Log.SetOpenMode(TLogParam::Read);
    Log.SetOpen(true);
    EXPECT_EQ(Log.ClosedTime(), At(2005, 3, 1, 9));
    Pump.Advance(60000);
    // Closing writes the eight bytes at offset 24 even in Read mode. The created time in memory
    // goes back to -1, while the one in the file stays.
    Log.SetOpen(false);
    EXPECT_EQ(Log.CreatedTime(), -1);
    const std::string After = Bytes("user.log");
    ASSERT_EQ(After.size(), Original.size());
    EXPECT_EQ(After.substr(0, 24), Original.substr(0, 24));
    EXPECT_EQ(TimeAt(After, 24), Pump.Now());
    EXPECT_EQ(After.substr(32), Original.substr(32));
}

TEST_F(LogWriter, RunsItsEventsInOrder) {
    std::vector<std::string> Seen;
    Log.OnBeforeOpenLog = [&](TComponent*) { Seen.push_back("before"); };
    Log.OnOpenLog = [&](TComponent*) { Seen.push_back("open"); };
    Log.OnCloseLog = [&](TComponent*) { Seen.push_back("close"); };
    Log.SetOpen(true);
    Log.SetOpenMode(TLogParam::Read); // close and reopen, even for the same mode
    Log.SetOpen(false);
    EXPECT_EQ(Seen,
              (std::vector<std::string>{"before", "open", "close", "before", "open", "close"}));
}

TEST_F(LogWriter, RefusesASecondWriterInThisProcessAndInAnother) {
    Log.SetOpen(true);
    TDataLog Second(Pump);
    Second.OnFilenameQuery = Log.OnFilenameQuery;
    // Both logs live in one process, where POSIX fcntl locks do not conflict with each other, so
    // such a lock alone could not give this refusal.
    Second.SetOpen(true);
    EXPECT_EQ(Second.LastError(), -4);
    // Readers take no lock: a log can be read while it is written.
    Second.SetOpenMode(TLogParam::Read);
    Second.SetOpen(true);
    EXPECT_TRUE(Second.GetOpen());
    Second.SetOpen(false);

    const pid_t Child = fork();
    // The child leaves by _exit() so that the destructors of its copies of Log and Dir do not run
    // and touch the parent's file and folder. An exit status cannot be negative, so -4 travels as
    // 4.
    if (Child == 0) {
        platform::TVirtualEventPump ChildPump;
        TDataLog Other(ChildPump);
        Other.OnFilenameQuery = Log.OnFilenameQuery;
        Other.SetOpen(true);
        _exit(-Other.LastError());
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 4);

    // Others may still read the file while it is written.
    EXPECT_EQ(Bytes("user.log").size(), 32u);
    Log.SetOpen(false);
    Second.SetOpen(true);
    EXPECT_TRUE(Second.GetOpen());
}

TEST_F(LogWriter, AnUnfinishedHeaderOfOurOwnIsFinishedNotRefusedForEver) {
    // What a crash or a full disk leaves between creating a log and writing its header.
    for (const std::string& Left :
         {std::string(), std::string("\x08"), HeaderBytes(1, 2).substr(0, 20)}) {
        // Each remnant is the beginning of a real header: nothing, the length byte, or 20 bytes
        // that end inside the created time. The header is written anew as a whole, so the created
        // time is the present one and not the half that was left.
        Dir.Write("user.log", Left);
        Log.SetOpen(true);
        ASSERT_TRUE(Log.GetOpen()) << Left.size();
        EXPECT_EQ(Log.CreatedTime(), Pump.Now());
        Log.WriteRecord(Sensor(RomA, "A", B20Values(1)));
        Log.SetOpen(false);
        const std::string F = Bytes("user.log");
        ASSERT_EQ(F.size(), 32u + 103u);
        EXPECT_EQ(F.substr(0, 9), "\x08"
                                  "DSLOG1.0");
    }
}

TEST_F(LogWriter, ReadingNeedsNoWriteAccessAndTouchesNothingItMayNotWrite) {
    const std::string Original = HeaderBytes(At(2005, 3, 1), At(2005, 3, 1, 9)) +
                                 RecordBytes(At(2005, 3, 1, 8), RomA, "A", B20Values(2));
    Dir.Write("user.log", Original);
    chmod(Dir.File("user.log").c_str(), 0444);
    if (geteuid() == 0) {
        // Root may write anyway: take the access away in a child that drops to nobody.
        const pid_t Child = fork();
        if (Child == 0) {
            // The other user has to be able to enter the folder; otherwise the open would fail for
            // a reason this test is not about.
            chmod(Dir.Path().c_str(), 0755);
            // The group is changed first, because after setuid() the process may no longer change
            // it. Status 3 tells a failure here from a reader that did not open or count the
            // record, which gives 1.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            platform::TVirtualEventPump ChildPump;
            TDataLog Reader(ChildPump);
            Reader.OnFilenameQuery = Log.OnFilenameQuery;
            Reader.SetOpenMode(TLogParam::Read);
            Reader.SetOpen(true);
            _exit(Reader.GetOpen() && Reader.Count() == 1 ? 0 : 1);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), 0);
    } else {
        Log.SetOpenMode(TLogParam::Read);
        Log.SetOpen(true);
        ASSERT_TRUE(Log.GetOpen()) << Log.LastErrorText();
        EXPECT_EQ(Log.Count(), 1);
        Log.SetOpen(false);
    }
    EXPECT_EQ(Bytes("user.log"), Original);
}

TEST_F(LogWriter, NotARegularFileIsRefusedWithoutBlocking) {
    const std::string Fifo = Dir.File("user.log");
    // Opening a FIFO normally waits for the other end, and nothing opens that here, so a blocking
    // open would hang the test.
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    for (const TLogParam Mode : {TLogParam::Read, TLogParam::Write}) {
        Log.SetOpenMode(Mode);
        Log.SetOpen(true);
        EXPECT_FALSE(Log.GetOpen());
        EXPECT_NE(Log.LastErrorText().find("not a regular file"), std::string::npos);
    }
}

// A full disk: a small file system of its own, where mounting one is allowed.
class TSmallDisk {
public:
    // Dir is built from Top, so Top has to be declared before it.
    TSmallDisk() : Dir(Top.File("disk")) {
        std::filesystem::create_directory(Dir);
        // Mounting needs special rights. A failure is only noted in Mounted, and the test then
        // skips itself.
        Mounted = mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    // This body runs before the members are destroyed, so the disk is detached before Top goes.
    // MNT_DETACH works even while a file on the disk is still open.
    ~TSmallDisk() {
        if (Mounted)
            umount2(Dir.c_str(), MNT_DETACH);
    }
    bool Mounted = false;
    vantrel::test::TTempDir Top;
    std::string Dir;
};

TEST(LogOnAFullDisk, AFailedRecordLeavesTheFileAsItWasAndIsReportedOnce) {
    TSmallDisk Disk;
    if (!Disk.Mounted)
        GTEST_SKIP() << "no permission to mount a small file system";
    platform::TVirtualEventPump Pump(At(2005, 3, 2, 8));
    TDataLog Log(Pump);
    Log.OnFilenameQuery = [&](TComponent*, TLogType, std::string& Name) {
        Name = Disk.Dir + "/" + Name;
    };
    // A high limit keeps the size check out of this test.
    Log.SetMaxSize(100000);
    std::vector<std::pair<int, std::string>> Errors;
    Log.OnError = [&](TComponent*, int Err, const std::string& Text) {
        Errors.emplace_back(Err, Text);
    };
    Log.SetOpen(true);
    ASSERT_TRUE(Log.GetOpen());
    // Fill the disk with another file: the log has the rest of its first block.
    {
        // The filler is as large as the whole disk, so it takes all the space that is left.
        // Streams do not throw by default, so its own failed write does not end the test.
        std::ofstream Filler(Disk.Dir + "/filler", std::ios::binary);
        Filler << std::string(64 * 1024, 'x');
    }
    int Written = 0;
    // With 4096-byte pages the first block holds the header and 39 records, 4049 bytes. The next
    // record would find only 47 bytes, so any part of it that was written must be taken back. Page
    // sizes differ, so Written is counted instead of fixed.
    for (int i = 0; i < 100; ++i) {
        Log.WriteRecord(Sensor(RomA, "A", B20Values(i)));
        if (Log.LastError() == 0)
            ++Written;
    }
    EXPECT_EQ(Log.LastError(), logErrWrite);
    EXPECT_NE(Log.LastErrorText().find("No space left"), std::string::npos);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].first, logErrWrite);
    EXPECT_EQ(std::filesystem::file_size(Disk.Dir + "/user.log"), 32u + 103u * Written);

    // Space again: the next record is written right after the last whole one, and said so once.
    std::filesystem::remove(Disk.Dir + "/filler");
    Log.WriteRecord(Sensor(RomA, "A", B20Values(99)));
    Log.WriteRecord(Sensor(RomA, "A", B20Values(100)));
    EXPECT_EQ(Log.LastError(), 0);
    ASSERT_EQ(Errors.size(), 2u);
    // Recovery comes through OnError as well, with logOK as its code, and the second good record
    // does not repeat it.
    EXPECT_EQ(Errors[1].first, logOK);
    Log.SetOpen(false);
    Log.SetOpenMode(TLogParam::Read);
    Log.SetOpen(true);
    // Loading stops at a damaged record, so a remnant of a failed write between the good ones
    // would make this count smaller.
    EXPECT_EQ(Log.Count(), Written + 2);
}

} // namespace
} // namespace vantrel::log

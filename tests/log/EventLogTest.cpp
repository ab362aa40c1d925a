/*
 * Checks a journal of events, the text file it is kept in and the saver that writes it some time
 * after a change. An entry becomes one line with the date in brackets, the event, a > and the
 * extra text, and most tests write entries and load them back. Entry 0 is the newest and the first
 * line of the file. A change reaches TJournalAutoSave through OnChange, which the caller has to
 * connect; the file is then written when the caller runs SaveIfDue() after the delay, or Flush().
 */
#include "log/EventLog.h"
#include "log/JournalAutoSave.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::log {
namespace {

TEST(Journal, SavesAndLoadsBackEveryEscapeCase) {
    struct TCase {
        const char* Event;
        const char* Extra;
        const char* Line;
    };
    // A > inside the event is doubled, so the first one left single is the separator: in "a>>>"
    // the first two stand for text and the third separates. After the separator a > needs no
    // doubling, as "a>p>q" shows.
    const TCase Cases[] = {
        {"a>b", "x", "[D]a>>b>x"},
        {"a>", "", "[D]a>>>"},
        {"a", "p>q", "[D]a>p>q"},
        {"Удален порт", "LPT1", "[D]\xD3\xE4\xE0\xEB\xE5\xED \xEF\xEE\xF0\xF2>LPT1"},
        {"", "", "[D]>"},
        {"a>>b>", "x>", "[D]a>>>>b>>>x>"},
    };
    for (const auto& C : Cases) {
        TEventLog Out;
        Out.Add("D", C.Event, C.Extra);
        EXPECT_EQ(Out.ToFileBytes(), std::string(C.Line) + "\r\n");
        TEventLog In;
        In.LoadFromBytes(Out.ToFileBytes());
        ASSERT_EQ(In.Count(), 1) << C.Line;
        EXPECT_EQ(In.Entry(0).Date, "D");
        EXPECT_EQ(In.Entry(0).Event, C.Event) << C.Line;
        EXPECT_EQ(In.Entry(0).Extra, C.Extra) << C.Line;
    }
}

TEST(Journal, ParsesLinesByTheFileRules) {
    TEventLog J;
    // CR, LF and CRLF each end a line. Text before the bracket is dropped, and a line without a
    // complete date in brackets gives no entry, which leaves four.
    J.LoadFromBytes("xyz[D]ev>ex\r\n"
                    "no bracket\n"
                    "[unclosed\r"
                    "\r\n"
                    "[D]abc\n"
                    "[E]ev>\r"
                    "[F]last>one\0[G]after the NUL\r\n");
    ASSERT_EQ(J.Count(), 4);
    EXPECT_EQ(J.Entry(0).Date, "D");
    EXPECT_EQ(J.Entry(0).Event, "ev");
    EXPECT_EQ(J.Entry(0).Extra, "ex");
    EXPECT_EQ(J.Entry(1).Event, "ab"); // no separator: the last character goes
    EXPECT_EQ(J.Entry(1).Extra, "");
    EXPECT_EQ(J.Entry(2).Event, "ev");
    EXPECT_EQ(J.Entry(3).Extra, "one");
}

TEST(Journal, ALineBreakInsideATextStaysInItsEntry) {
    TEventLog Out;
    // CR and LF each become a space. If they were written as they are, "[X]second" would start a
    // line and load as an entry of its own.
    Out.Add("D", "first\r\n[X]second", "extra");
    TEventLog In;
    In.LoadFromBytes(Out.ToFileBytes());
    ASSERT_EQ(In.Count(), 1);
    EXPECT_EQ(In.Entry(0).Event, "first  [X]second");
    EXPECT_EQ(In.Entry(0).Extra, "extra");
}

TEST(Journal, KeepsAtMostMaxElementEntriesNewestFirst) {
    TEventLog J;
    int Changes = 0;
    J.OnChange = [&](devices::TComponent*) { ++Changes; };
    J.SetMaxElement(1000);
    J.SetMaxElement(-1);
    EXPECT_EQ(J.GetMaxElement(), 1000);
    for (int i = 0; i < 1000; ++i)
        J.Add("D", std::to_string(i), "");
    J.Add("D", "new", "");
    EXPECT_EQ(J.Count(), 1000);
    EXPECT_EQ(J.Entry(0).Event, "new");
    EXPECT_EQ(J.Entry(999).Event, "1"); // "0", the oldest, went
    // 1001 additions give 1001 changes, so dropping the oldest entry is not announced separately.
    EXPECT_EQ(Changes, 1001);

    // Loading does not apply the limit; each later addition removes one first.
    std::string File;
    for (int i = 0; i < 1200; ++i)
        File += "[D]e" + std::to_string(i) + ">\r\n";
    J.LoadFromBytes(File);
    EXPECT_EQ(J.Count(), 1200);
    J.Add("D", "newer", "");
    EXPECT_EQ(J.Count(), 1200);
    Changes = 0;
    J.Clear();
    EXPECT_EQ(J.Count(), 0);
    EXPECT_EQ(Changes, 1);
}

TEST(Journal, FilesThatCannotBeReadOrWrittenChangeNothing) {
    vantrel::test::TTempDir Dir;
    TEventLog J;
    J.Add("D", "kept", "");
    EXPECT_FALSE(J.LoadFromFile(Dir.File("event.dat")));
    // A failed load must leave the entries already in memory.
    EXPECT_EQ(J.Count(), 1);
    EXPECT_FALSE(J.SaveToFile(Dir.File("missing/event.dat")));

    bool Saved = false;
    J.OnSave = [&](devices::TComponent*) { Saved = true; };
    ASSERT_TRUE(J.SaveToFile(Dir.File("event.dat")));
    EXPECT_TRUE(Saved);
    TEventLog Back;
    ASSERT_TRUE(Back.LoadFromFile(Dir.File("event.dat")));
    EXPECT_EQ(Back.Entry(0).Event, "kept");
    TEventLog Empty;
    ASSERT_TRUE(Empty.SaveToFile(Dir.File("empty.dat")));
    EXPECT_EQ(Dir.Read("empty.dat"), "");
}

} // namespace
} // namespace vantrel::log

namespace vantrel::log {
namespace {

TEST(JournalFile, ReadingGivesBackExactlyWhatWasWritten) {
    // Texts the program writes itself ("> 1024Kb" after a size limit) and awkward ones.
    const std::string Texts[] = {"",   ">",   ">>",     "> 1024Kb", "a>b", "a>",    ">a",
                                 "\\", "\\>", "\\\\>x", "[x]",      "]",   "Котёл", " pad "};
    TEventLog Out;
    // All pairs of the 14 texts give 196 entries. The hard ones have an extra text that starts
    // with >, because it then stands right beside the separator.
    for (const std::string& Event : Texts)
        for (const std::string& Extra : Texts)
            Out.Add("01.02.2005 10:00:00", Event, Extra, Out.Count());
    // And random texts of the characters that matter.
    std::mt19937 Random(17);
    // The generator has a fixed seed, so each run makes the same texts and a failure can be
    // repeated.
    const std::string Alphabet = "> \\[]ab";
    for (int i = 0; i < 2000; ++i) {
        std::string Event, Extra;
        // The length is drawn once, before the loop, and lies between 0 and 5, so empty texts
        // occur too.
        for (size_t n = Random() % 6; n > 0; --n)
            Event += Alphabet[Random() % Alphabet.size()];
        for (size_t n = Random() % 6; n > 0; --n)
            Extra += Alphabet[Random() % Alphabet.size()];
        Out.Add("D", Event, Extra, Out.Count());
    }
    TEventLog In;
    In.LoadFromBytes(Out.ToFileBytes());
    ASSERT_EQ(In.Count(), Out.Count());
    for (int i = 0; i < Out.Count(); ++i) {
        EXPECT_EQ(In.Entry(i).Event, Out.Entry(i).Event) << i;
        EXPECT_EQ(In.Entry(i).Extra, Out.Entry(i).Extra) << i;
    }
    // Files of earlier versions read as before.
    In.LoadFromBytes("[D]Size>> 1024Kb\r\n[D]ev>\\path\r\n");
    // A backslash at the start of an extra text in such a file is ordinary text and must be kept.
    EXPECT_EQ(In.Entry(1).Extra, "\\path");
}

TEST(JournalFile, NotARegularFileIsRefusedWithoutBlocking) {
    test::TTempDir Dir;
    ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0600), 0);
    TEventLog J;
    J.Add("D", "kept", "");
    std::string Error;
    // Opening the FIFO could wait without end and /dev/zero never runs out of bytes, so the kind
    // of file has to be settled before anything is read.
    for (const std::string& Path : {Dir.File("fifo"), Dir.Path(), std::string("/dev/zero")}) {
        EXPECT_FALSE(J.LoadFromFile(Path, &Error)) << Path;
        EXPECT_EQ(Error, "not a regular file") << Path;
    }
    EXPECT_EQ(J.Count(), 1);
    EXPECT_FALSE(J.SaveToFile("/dev/null", &Error));
    EXPECT_NE(Error.find("not a regular file"), std::string::npos);
}

TEST(JournalAutoSave, SavesOnceABurstSettlesAndReportsFailureAndRecoveryOnce) {
    test::TTempDir Dir;
    platform::TVirtualEventPump Pump;
    TEventLog J;
    TJournalAutoSave Saver(J, Dir.File("event.dat"), Pump, 1000);
    std::vector<std::string> Reports;
    Saver.OnSaveError = [&](const std::string& Why) { Reports.push_back(Why); };
    J.OnChange = [&](devices::TComponent*) { Saver.Changed(); };
    EXPECT_FALSE(Saver.MsUntilDue());

    J.Add("D", "first", "");
    Pump.Advance(400);
    J.Add("D", "second", ""); // the same burst: due when the first change is a second old
    EXPECT_EQ(Saver.MsUntilDue(), 600u);
    // True does not mean that a file was written: nothing is due yet, and the next line finds no
    // file. The second change did not start a new delay, so 1000 - 400 = 600 ms remain.
    EXPECT_TRUE(Saver.SaveIfDue());
    EXPECT_FALSE(std::filesystem::exists(Dir.File("event.dat")));
    Pump.Advance(600);
    EXPECT_TRUE(Saver.SaveIfDue());
    // An empty result means that no change is waiting.
    EXPECT_FALSE(Saver.MsUntilDue());
    TEventLog Back;
    ASSERT_TRUE(Back.LoadFromFile(Dir.File("event.dat")));
    EXPECT_EQ(Back.Count(), 2);

    // The folder cannot be written: reported once with the file, kept pending, then recovered.
    std::filesystem::remove_all(Dir.Path());
    J.Add("D", "third", "");
    Pump.Advance(1000);
    EXPECT_FALSE(Saver.SaveIfDue());
    Pump.Advance(1000);
    EXPECT_FALSE(Saver.SaveIfDue());
    // Both attempts failed, but only the first one is reported.
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_NE(Reports[0].find("event.dat"), std::string::npos) << Reports[0];
    std::filesystem::create_directory(Dir.Path());
    // Flush() saves at once, without the clock moving. The third entry was still pending, and the
    // empty report tells that saving works again.
    EXPECT_TRUE(Saver.Flush());
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[1], "");
    ASSERT_TRUE(Back.LoadFromFile(Dir.File("event.dat")));
    EXPECT_EQ(Back.Count(), 3);
}

TEST(JournalAutoSave, AKilledProgramLosesNoSavedEntry) {
    test::TTempDir Dir;
    const pid_t Child = fork();
    if (Child == 0) {
        platform::TVirtualEventPump Pump;
        TEventLog J;
        TJournalAutoSave Saver(J, Dir.File("event.dat"), Pump, 1000);
        J.OnChange = [&](devices::TComponent*) { Saver.Changed(); };
        // Each step of the clock equals the delay, so the child saves after every addition and the
        // kill may well fall in the middle of a save.
        for (int i = 0;; ++i) { // runs until killed
            J.Add("D", "entry " + std::to_string(i), "");
            Pump.Advance(1000);
            Saver.SaveIfDue();
        }
    }
    usleep(200 * 1000);
    // SIGKILL cannot be caught, so the child can neither finish a save nor clean up. Waiting for
    // it makes sure that it is gone before the file is read.
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
    TEventLog Back;
    ASSERT_TRUE(Back.LoadFromFile(Dir.File("event.dat")));
    ASSERT_GT(Back.Count(), 0);
    // Whole entries only, newest first, none missing below the newest.
    const int Newest = std::stoi(Back.Entry(0).Event.substr(6));
    // The entries are numbered from 0, so a newest entry n means n + 1 entries. A smaller count
    // would show that some were lost.
    EXPECT_EQ(Back.Count(), Newest + 1);
    EXPECT_EQ(Back.Entry(Back.Count() - 1).Event, "entry 0");
}

} // namespace
} // namespace vantrel::log

#include "log/EventLog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::log {
namespace {

TEST(Journal, SavesAndLoadsBackEveryEscapeCase) {
    struct Case {
        const char* Event;
        const char* Extra;
        const char* Line;
    };
    const Case Cases[] = {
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

TEST(Journal, ALineBreakInsideATextSplitsTheEntry) {
    TEventLog Out;
    Out.Add("D", "first\r\n[X]second", "extra");
    TEventLog In;
    In.LoadFromBytes(Out.ToFileBytes());
    ASSERT_EQ(In.Count(), 2);
    EXPECT_EQ(In.Entry(0).Event, "firs");
    EXPECT_EQ(In.Entry(1).Date, "X");
    EXPECT_EQ(In.Entry(1).Event, "second");
    EXPECT_EQ(In.Entry(1).Extra, "extra");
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
    vantrel::test::TempDir Dir;
    TEventLog J;
    J.Add("D", "kept", "");
    EXPECT_FALSE(J.LoadFromFile(Dir.File("event.dat")));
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

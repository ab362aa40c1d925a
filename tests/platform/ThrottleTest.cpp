#include "platform/Throttle.h"

#include <gtest/gtest.h>

using namespace vantrel::platform;

TEST(JournalThrottle, AFloodGivesOneLineAtOnceAndOneCountedLineAMinute) {
    TJournalThrottle T;
    EXPECT_EQ(T.Note(100, "refused 1"), "refused 1");
    for (int I = 2; I <= 1000; ++I)
        EXPECT_FALSE(T.Note(100 + I / 1000.0, "refused " + std::to_string(I)));
    EXPECT_EQ(T.NextDue(), 160);
    EXPECT_FALSE(T.Due(159.9));
    EXPECT_EQ(T.Due(160), "refused 1000 (999 times since the last entry)");
    EXPECT_FALSE(T.NextDue());
    EXPECT_FALSE(T.Due(500)); // nothing held back
    EXPECT_EQ(T.Total(), 1000u);

    // After a quiet minute the next one goes out at once again.
    EXPECT_EQ(T.Note(221, "again"), "again");
    EXPECT_FALSE(T.Note(222, "again"));
    // One noted after the minute carries the count of those held back with it.
    EXPECT_EQ(T.Note(290, "again"), "again (2 times since the last entry)");
}

TEST(RateLimit, EachKeyIsAllowedItsLimitWithinAnyMinute) {
    TRateLimit L(3);
    EXPECT_TRUE(L.Allow("a", 0));
    EXPECT_TRUE(L.Allow("a", 10));
    EXPECT_TRUE(L.Allow("a", 20));
    EXPECT_FALSE(L.Allow("a", 30));
    EXPECT_TRUE(L.Allow("b", 30)); // another switch has its own count
    EXPECT_FALSE(L.Allow("a", 59.9));
    EXPECT_TRUE(L.Allow("a", 60));  // the first one left the minute
    EXPECT_FALSE(L.Allow("a", 61)); // refused ones are not counted, allowed ones are
    EXPECT_TRUE(L.Allow("a", 70));
}

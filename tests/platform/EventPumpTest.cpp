#include "platform/EventPump.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vantrel::platform;

TEST(EventPump, WaitCountsAcrossTheTickCounterWrap) {
    TVirtualEventPump Pump(45658.0, 0xFFFFFF00u); // 256 ms before the counter wraps
    Wait(Pump, 750);
    EXPECT_EQ(Pump.ElapsedMs(), 750u);
    EXPECT_EQ(Pump.TickCount(), 750u - 256u);
}

TEST(EventPump, ScheduledActionsRunInsideAWait) {
    TVirtualEventPump Pump;
    std::vector<uint64_t> Seen;
    Pump.Schedule(300, [&] { Seen.push_back(Pump.ElapsedMs()); });
    Pump.Schedule(100, [&] { Seen.push_back(Pump.ElapsedMs()); });
    Wait(Pump, 1000);
    EXPECT_EQ(Seen, (std::vector<uint64_t>{100, 300}));
    EXPECT_EQ(Pump.ElapsedMs(), 1000u);
    EXPECT_NEAR(Pump.Now() - 45658.5, 1000 / MsPerDay, 1e-9);
}

TEST(EventPump, SystemPumpSleepsInsteadOfSpinning) {
    TSystemEventPump Pump;
    const auto CpuBefore = std::clock();
    Wait(Pump, 50);
    EXPECT_LT(static_cast<double>(std::clock() - CpuBefore) / CLOCKS_PER_SEC, 0.03);
}

TEST(EventPump, AVirtualThreadClockMovesOnlyWhenAWaitIsSkippedAndAWakeEndsAWait) {
    TVirtualThreadPump Pump(45658.5);
    EXPECT_FALSE(Pump.SkipWait()); // nobody waits
    Pump.Wake();                   // ends the worker's first wait before it begins
    std::promise<void> Waited;
    std::thread Worker([&] {
        Wait(Pump, 1500);
        Waited.set_value();
        Pump.WaitFor(60000);
    });
    ASSERT_TRUE(Pump.SkipWait(std::chrono::seconds(20)));
    Waited.get_future().wait();
    EXPECT_EQ(Pump.ElapsedMs(), 1500u); // one wait, skipped to its end
    // A request's wake ends a wait without moving the clock.
    Pump.Wake();
    Worker.join();
    EXPECT_EQ(Pump.ElapsedMs(), 1500u);
    EXPECT_NEAR(Pump.Now() - 45658.5, 1500 / MsPerDay, 1e-9);
    EXPECT_EQ(Pump.TickCount(), 2500u);
}

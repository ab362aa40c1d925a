#include "platform/EventPump.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace vantrel::platform;

TEST(EventPump, WaitCountsAcrossTheTickCounterWrap) {
    VirtualEventPump Pump(45658.0, 0xFFFFFF00u); // 256 ms before the counter wraps
    Wait(Pump, 750);
    EXPECT_EQ(Pump.ElapsedMs(), 750u);
    EXPECT_EQ(Pump.TickCount(), 750u - 256u);
}

TEST(EventPump, ScheduledActionsRunInsideAWait) {
    VirtualEventPump Pump;
    std::vector<uint64_t> Seen;
    Pump.Schedule(300, [&] { Seen.push_back(Pump.ElapsedMs()); });
    Pump.Schedule(100, [&] { Seen.push_back(Pump.ElapsedMs()); });
    Wait(Pump, 1000);
    EXPECT_EQ(Seen, (std::vector<uint64_t>{100, 300}));
    EXPECT_EQ(Pump.ElapsedMs(), 1000u);
    EXPECT_NEAR(Pump.Now() - 45658.5, 1000 / MsPerDay, 1e-9);
}

TEST(EventPump, SystemPumpSleepsInsteadOfSpinning) {
    SystemEventPump Pump;
    const auto CpuBefore = std::clock();
    Wait(Pump, 50);
    EXPECT_LT(static_cast<double>(std::clock() - CpuBefore) / CLOCKS_PER_SEC, 0.03);
}

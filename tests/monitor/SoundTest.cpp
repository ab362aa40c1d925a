// What the monitor plays on the PC speaker: the click at every conversion, the alarm beep once
// per new alarm, and the looping tone that lasts until a mute.

#include "MonitorFixture.h"

#include <cmath>

using namespace vantrel;

namespace {

using Fixture = test::TMonitorTest;

} // namespace

TEST_F(Fixture, SpeakerBeepsForClicksAndNewAlarms) {
    struct TBeep {
        long Hz;
        uint32_t Ms;
        bool operator==(const TBeep&) const = default;
    };
    const TBeep Click{500, 20}, High{2000, 200};
    struct TCase {
        const char* Name;
        std::string Sound; // settings of the section
        uint32_t MuteAt;   // 0: no mute
        std::vector<TBeep> Beeps;
    };
    // Three cycles, the high alarm in all of them; the beeps take no time here, so the
    // conversions end at 1500, 4250 and 7000.
    const TCase Cases[] = {
        {"the click sounds at every conversion, also with the sound off",
         "Takt=1\r\nEnabled=0\r\n",
         0,
         {Click, Click, Click}},
        {"an alarm without Loop beeps once however long it lasts", "", 0, {High}},
        {"the click comes before the alarm's beep", "Takt=1\r\n", 0, {Click, High, Click, Click}},
        {"no click while a looping alarm waits for its mute",
         "Takt=1\r\nLoop=1\r\n",
         5000,
         {Click, Click}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Fresh();
        WriteSettings("IntervalT=2\r\n", "[Sound]\r\n" + C.Sound);
        Make();
        std::vector<TBeep> Beeps;
        Monitor->Post([&Beeps](monitor::TMonitor& M) {
            M.Port().Sleep = [&M, &Beeps](uint32_t Ms) {
                Beeps.push_back({std::lround(M.Port().SpeakerHz() / 100.0) * 100, Ms});
            };
        });
        Monitor->Start();
        if (C.MuteAt)
            At(C.MuteAt, [&] { Monitor->Mute(); });
        Run(7500);
        EXPECT_EQ(Monitor->CycleCount(), 3);
        EXPECT_EQ(Beeps, C.Beeps);
        Monitor.reset();
    }
}

TEST_F(Fixture, WithLoopTheToneLastsUntilMuteAndMuteHoldsUntilTheNextStart) {
    WriteSettings("IntervalT=2\r\n", "[Sound]\r\nLoop=1\r\n");
    Make();
    Monitor->Start();
    int Hot = 0;
    const auto Hz = [&] { return Monitor->Port().SpeakerHz(); };
    // Cycles end at 1500, 4250 and 7000; after the restart at 7950.
    At(2000, [&] {
        Hot = SensorAt(35);
        EXPECT_NEAR(Hz(), 2000, 5);
        Thermometer(Hot).Celsius.Base = 29; // back inside its limits
    });
    At(4500, [&] {
        EXPECT_NEAR(Hz(), 2000, 5); // the tone goes on after the alarm ended
        Monitor->Mute();
        Thermometer(Hot).Celsius.Base = 5; // a new alarm, low
    });
    At(4501, [&] { EXPECT_EQ(Hz(), 0u); });
    At(7100, [&] {
        EXPECT_EQ(Hz(), 0u); // muted until the next start
        Monitor->Stop();
    });
    At(7200, [&] { Monitor->Start(); });
    At(8500, [&] { EXPECT_NEAR(Hz(), 1000, 5); });
    Run(9000);
    std::vector<int> Sounds;
    for (const auto* E : Of<monitor::TSoundEvent>())
        Sounds.push_back(E->Sound);
    EXPECT_EQ(Sounds, (std::vector<int>{monitor::stHigh, monitor::stNone, monitor::stMuted,
                                        monitor::stNone, monitor::stLow}));
}

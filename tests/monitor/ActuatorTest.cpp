// The switches and port bits that act on a sensor's alarms: what each alarm state drives and
// releases, switches held by hand, and which commands keep or release them.

#include "MonitorFixture.h"

using namespace vantrel;
using devices::atError;
using devices::atHigh;
using devices::atLow;
using devices::atNormal;
using devices::atOff;

namespace {

using Fixture = test::TMonitorTest;

// One thermometer and two DS2405 switches.
const char* SensorAndTwoSwitches = R"({"devices": [
    {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
    {"type": "DS2405", "output": false, "level": true},
    {"type": "DS2405", "output": false, "level": true}]})";

// A port action code is the port's address times 1000 plus the bit number, so 888005 is bit 5 of
// port 888. Its mask is 0x20, and driving it turns 0xFF into 0xDF.
constexpr int32_t Bit5 = 888 * 1000 + 5, Bit6 = 888 * 1000 + 6;
constexpr int32_t AllOptions = devices::optAlarm | devices::optLog | devices::optSound;

} // namespace

TEST_F(Fixture, EachAlarmStateDrivesItsOwnActuatorsAndReleasesTheOthers) {
    // None has no list entry; SwitchRecord below turns it into a null actuator before Items could
    // be called with -1.
    enum { None = -1, A = 0, B = 1 }; // switch list indices
    // One call of DoAlarm and the outputs expected after it. The steps of a case build on each
    // other: each starts from what the one before left behind.
    struct TStep {
        int State;
        bool AOn, BOn;
        uint8_t Port;
    };
    struct TCase {
        const char* Name;
        int32_t MaxAction, MinAction;
        int MaxSwitch, MinSwitch;
        int32_t Options;
        bool AOn, AHeld, BHeld; // before the first step; held: switched by hand
        uint8_t Port;
        std::vector<TStep> Steps;
    };
    // In the first case atLow clears bit 6 (0xFF to 0xBF), then atHigh sets it again and clears
    // bit 5 (0xDF). When the low limit has a switch instead, atLow leaves the high limit's bit
    // driven at 0xDF, and only atNormal releases both. The case without optAlarm starts with
    // switch A on and the port at 0x00, so that a release can be seen: A goes off and bit 5 rises
    // to give 0x20.
    const TCase Cases[] = {
        {"port bits are active low; the other limit's bit is released",
         Bit5,
         Bit6,
         None,
         None,
         AllOptions,
         false,
         false,
         false,
         0xFF,
         {{atLow, false, false, 0xBF},
          {atHigh, false, false, 0xDF},
          {atNormal, false, false, 0xFF},
          {atLow, false, false, 0xBF},
          {atError, false, false, 0xFF}}},
        {"one switch serves both limits",
         1,
         1,
         A,
         A,
         AllOptions,
         false,
         false,
         false,
         0xFF,
         {{atLow, true, false, 0xFF}, {atHigh, true, false, 0xFF}, {atError, false, false, 0xFF}}},
        {"two switches, each on during its own alarm",
         1,
         1,
         A,
         B,
         AllOptions,
         false,
         false,
         false,
         0xFF,
         {{atHigh, true, false, 0xFF}, {atLow, false, true, 0xFF}, {atOff, false, false, 0xFF}}},
        {"a port bit for high and a switch for low leave each other alone",
         Bit5,
         1,
         None,
         B,
         AllOptions,
         false,
         false,
         false,
         0xFF,
         {{atHigh, false, false, 0xDF},
          {atLow, false, true, 0xDF},
          {atNormal, false, false, 0xFF}}},
        {"switches held by hand are never switched",
         1,
         1,
         A,
         B,
         AllOptions,
         true,
         true,
         true,
         0xFF,
         {{atHigh, true, false, 0xFF}, {atLow, true, false, 0xFF}, {atNormal, true, false, 0xFF}}},
        {"with signalling off an alarm drives nothing and releases",
         Bit5,
         1,
         A,
         A,
         devices::optLog | devices::optSound,
         true,
         false,
         false,
         0x00,
         {{atHigh, false, false, 0x20}, {atLow, false, false, 0x20}}},
        {"codes that name no port or switch drive nothing",
         -1,
         999,
         None,
         None,
         AllOptions,
         false,
         false,
         false,
         0xFF,
         {{atHigh, false, false, 0xFF}, {atLow, false, false, 0xFF}}},
    };
    Make(SensorAndTwoSwitches);
    // Posted after the search that Make posts, so both device lists are filled when Items is
    // called here. The lambda uses the test's locals by reference, which holds because Run returns
    // within the same scope.
    Monitor->Post([&](monitor::TMonitor& M) {
        monitor::TActuators Actuators(M.Switches(), M.Port());
        devices::TSensorInfo* Sensor = M.Sensors().Items(0);
        const auto SwitchRecord = [&M](int Index) {
            return Index == None ? nullptr : M.Switches().Items(Index);
        };
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.Name);
            // All cases share one monitor, so the hold left by the previous case is cleared and
            // the starting state set before the new hold is applied. Switch B starts each case
            // off.
            for (int I : {A, B}) {
                M.Switches().Items(I)->Settings[devices::swManualState] = 0;
                M.Switches().SetState(I, I == A && C.AOn);
            }
            M.Switches().Items(A)->Settings[devices::swManualState] = C.AHeld;
            M.Switches().Items(B)->Settings[devices::swManualState] = C.BHeld;
            // The whole byte is written, so no bit driven by the previous case carries over.
            M.Port().WriteByte(888, C.Port);
            Sensor->Settings[devices::swMaxAction] = C.MaxAction;
            Sensor->Settings[devices::swMinAction] = C.MinAction;
            Sensor->Settings[devices::swOptions] = C.Options;
            Sensor->MaxActuator = SwitchRecord(C.MaxSwitch);
            Sensor->MinActuator = SwitchRecord(C.MinSwitch);
            for (const TStep& S : C.Steps) {
                // The state is handed over directly and monitoring is not started; the chip's 21.5
                // degrees, within its limits, have no part in the outcome.
                Actuators.DoAlarm(Sensor, S.State);
                // SwitchOn looks at the simulated chip's output, so this checks what reached the
                // network and not what the switch list believes.
                EXPECT_EQ(SwitchOn(A), S.AOn) << "state " << S.State;
                EXPECT_EQ(SwitchOn(B), S.BOn) << "state " << S.State;
                EXPECT_EQ(M.Port().ReadByte(888), S.Port) << "state " << S.State;
            }
        }
        // Port codes beyond the 16-bit I/O space name no port either.
        M.Port().WriteByte(888, 0xFF);
        // Codes below 1000 leave port 0 after the division by 1000. The last one is 70000005,
        // which fits an int32_t but gives port 70000, above the limit of 65535. The byte starts at
        // 0xFF because a driven bit would show as a zero.
        for (int32_t Code : {-2, 0, 1, 999, 70000 * 1000 + 5}) {
            Actuators.DoPort(Code, true);
            EXPECT_EQ(M.Port().ReadByte(888), 0xFF) << Code;
        }
    });
    Run(1000);
}

TEST_F(Fixture, AnAlarmWithSignallingOffReleasesItsActuatorsInTheCycle) {
    Make(R"({"devices": [
        {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
        {"type": "DS2405", "output": true, "level": true}]})");
    // The outputs start in the driven state, switch on and port bits at 0, so that only a release
    // by the cycle can change them.
    Monitor->Post([&](monitor::TMonitor& M) {
        devices::TSensorInfo* Hot = M.Sensors().Items(0);
        Hot->Settings[devices::swOptions] = devices::optLog | devices::optSound;
        Hot->MaxActuator = M.Switches().Items(0);
        Hot->Settings[devices::swMaxAction] = 1;
        // The low limit's bit is not the one in alarm, yet it is released too: the port goes from
        // 0 to 2, and the other seven bits stay as they were.
        Hot->Settings[devices::swMinAction] = 888 * 1000 + 1;
        M.Port().WriteByte(888, 0);
        M.Start();
    });
    // Looked at before Run quits at 2100, because quitting releases actuators by itself and would
    // hide a cycle that did not.
    At(2000, [&] {
        EXPECT_EQ(Monitor->LastAlarm(0), atHigh);
        EXPECT_FALSE(SwitchOn(0));
        EXPECT_EQ(Monitor->Port().ReadByte(888), 1 << 1);
    });
    Run(2100);
}

TEST_F(Fixture, PauseKeepsActuatorsAndTheLoopingToneStopAndQuitReleaseThem) {
    enum TCommand { Pause, Stop, Quit };
    for (TCommand Cmd : {Pause, Stop, Quit}) {
        SCOPED_TRACE(Cmd);
        // Each command gets a new monitor and an empty folder. The settings are written before
        // Make, which writes its defaults only when the INI file is empty.
        Fresh();
        WriteSettings("IntervalT=2\r\n", "[Sound]\r\nLoop=1\r\n");
        Make(R"({"devices": [
            {"type": "DS18B20", "celsius": 35, "th": 30, "tl": 10},
            {"type": "DS18B20", "celsius": 5, "th": 30, "tl": 10},
            {"type": "DS2405", "output": false, "level": true}]})");
        Monitor->Post([&](monitor::TMonitor& M) {
            // The sensors are looked up by temperature because their list order comes from the
            // search, not from the order in the JSON.
            devices::TSensorInfo* Hot = M.Sensors().Items(SensorAt(35));
            Hot->MaxActuator = M.Switches().Items(0);
            Hot->Settings[devices::swMaxAction] = 1;
            M.Sensors().Items(SensorAt(5))->Settings[devices::swMinAction] = 888 * 1000 + 7;
            M.Port().WriteByte(888, 0xFF);
            M.Start();
        });
        using TOutputs = std::tuple<bool, int, bool>; // switch, port byte, speaker sounding
        const auto Now = [&] {
            return TOutputs{SwitchOn(0), Monitor->Port().ReadByte(888),
                            Monitor->Port().SpeakerHz() != 0};
        };
        // The hot sensor holds the switch and the cold one bit 7, so the driven port byte is 0xFF
        // without 0x80, which is 0x7F.
        const TOutputs Driven{true, 0xFF & ~(1 << 7), true}, Released{false, 0xFF, false};
        At(2000, [&] {
            EXPECT_EQ(Now(), Driven);
            // Quit is not given here: Run(2001) gives it one millisecond later, and the outputs
            // are checked once the loop has returned.
            if (Cmd != Quit)
                Cmd == Pause ? Monitor->Pause() : Monitor->Stop();
        });
        if (Cmd == Quit) {
            Run(2001);
        } else {
            // Almost six seconds after the command, well past the 2 s interval, and still before
            // the quit at 8000, which would release the outputs even after a pause.
            At(7900, [&] { EXPECT_EQ(Now(), Cmd == Pause ? Driven : Released); });
            Run(8000);
        }
        if (Cmd == Quit) {
            EXPECT_EQ(Now(), Released);
        }
    }
}

TEST_F(Fixture, ASensorUnreadWhenTheBusFailsMidReadIsInErrorAndDrivesNothing) {
    Make(R"({"devices": [
        {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
        {"type": "DS18B20", "celsius": 21.5, "th": 30, "tl": 10},
        {"type": "DS2405", "output": false, "level": true}]})");
    // The second sensor of the list is hot; it is never read: the bus goes silent after the
    // first reading of the first cycle.
    Monitor->Post([&](monitor::TMonitor& M) {
        // Both chips start at the same temperature, so it does not matter which one the search
        // lists second; the heat is given by list index.
        Thermometer(1).Celsius.Base = 35;
        devices::TSensorInfo* Hot = M.Sensors().Items(1);
        Hot->MaxActuator = M.Switches().Items(0);
        Hot->Settings[devices::swMaxAction] = 1;
        Hot->Settings[devices::swMinAction] = Bit5;
        M.Port().WriteByte(888, 0xFF);
        M.Start();
    });
    bool Failed = false;
    Monitor->Subscribe([&](const monitor::TMonitorEvent& E) {
        // The flag limits this to the first reading. The handler runs between the two sensors'
        // reads, so the bus is gone before the hot one has its turn.
        if (std::holds_alternative<monitor::TReadingEvent>(E) && !Failed) {
            Failed = true;
            Network().Present = false;
        }
    });
    Run(1900);
    const auto Cycles = Of<monitor::TCycleEvent>();
    // The broken cycle is still evaluated and reported, once. Had the hot sensor been read, its 35
    // degrees would have given atHigh and turned the switch on.
    ASSERT_EQ(Cycles.size(), 1u);
    const monitor::TReading& Hot = Cycles[0]->Readings.at(1);
    EXPECT_FALSE(Hot.Temperature.Known());
    EXPECT_EQ(Hot.Alarm, atError);
    EXPECT_EQ(Cycles[0]->Sound, monitor::stError);
    EXPECT_FALSE(SwitchOn(0));
    EXPECT_EQ(Monitor->Port().ReadByte(888), 0xFF);
}

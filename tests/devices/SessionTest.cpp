/*
 * Runs a bus session against an adapter that gives scripted answers, and checks which events,
 * error codes and handle come out. The fixture's API lambda builds the adapter when a session
 * starts and copies the answers into it, so a test sets them before it activates the session. The
 * events are kept as plain strings in the order they fire, and a recording log shows which handle
 * the session passes on. Most checks compare these traces after SetActive or a port change.
 */
#include "devices/BusSession.h"

#include <gtest/gtest.h>

using namespace vantrel::devices;
using vantrel::onewire::TResetResult;

namespace {
// An adapter whose setup and reset answers the test chooses.
struct TScriptedAdapter : vantrel::onewire::TOneWireAdapter {
    // An answer of 1 lets the start go on to Reset. The failure test feeds 2, 3, 4, 0 and 7 here
    // and expects an error code for each.
    int SetupAnswer = 1;
    int ResetAnswer = 1; // as TMTouchReset reports it
    int Setup() override { return SetupAnswer; }
    TResetResult Reset() override {
        // Answers 0 to 3 are returned as results. Any other number, such as 5 or -250, is thrown
        // as an error that carries it, so one field scripts both ways a reset can fail.
        switch (ResetAnswer) {
        case 1:
            return TResetResult::Presence;
        case 2:
            return TResetResult::AlarmingPresence;
        case 3:
            return TResetResult::Short;
        case 0:
            return TResetResult::NoPresence;
        default:
            throw vantrel::onewire::TAdapterError(ResetAnswer, "scripted failure");
        }
    }
    bool TouchBit(bool Bit) override { return Bit; }
    std::string Description() const override { return "scripted adapter"; }
};

struct TRecordingLog : TSensorLog {
    // The odd start value differs from -1, so a test can tell that the session wrote -1 from a log
    // that was left alone.
    int32_t Handle = 12345;
    void SetSession_Handle(int32_t H) override { Handle = H; }
    bool GetOpen() const override { return true; }
    void WriteRecord(const TSensorInfo&) override {}
};

// The API lambda holds the fixture's this pointer, so a fixture must stay where it was built and
// outlive the sessions made from its Api. The tests declare it before the session for that reason.
struct Fixture {
    int SetupAnswer = 1, ResetAnswer = 1, StartAnswer = 0; // StartAnswer < 0: refuse the start
    int Started = 0;
    TBusApi Api{[this](int, int, int& Code,
                       std::string& Reason) -> std::unique_ptr<vantrel::onewire::TOneWireAdapter> {
        // A refusal hands back the code and reason through the reference parameters and returns no
        // adapter.
        if (StartAnswer < 0) {
            Code = StartAnswer;
            Reason = "refused";
            return nullptr;
        }
        ++Started;
        // The answers are copied, so a later change to the fixture reaches the next adapter
        // started, not one already running.
        auto A = std::make_unique<TScriptedAdapter>();
        A->SetupAnswer = SetupAnswer;
        A->ResetAnswer = ResetAnswer;
        return A;
    }};
    std::vector<std::string> Events;
    // Records only from the call onwards. Tests that don't want the events of the first activation
    // call it after SetActive.
    void Watch(TBusSession& S) {
        S.OnBeforeInit = [this](TComponent*) { Events.push_back("BeforeInit"); };
        S.OnInit = [this](TComponent*) { Events.push_back("Init"); };
        S.OnBeforeDeInit = [this](TComponent*) { Events.push_back("BeforeDeInit"); };
        S.OnDeInit = [this](TComponent*) { Events.push_back("DeInit"); };
        S.OnError = [this](TComponent*, TSensorInfo*, int32_t Err, const std::string& Text) {
            Events.push_back("Error " + std::to_string(Err) + " " + Text);
        };
    }
};
} // namespace

TEST(Session, StartsAndReportsInOrder) {
    Fixture F;
    TBusSession S(F.Api);
    TRecordingLog Log;
    S.SetSensorLog(&Log);
    // Attaching a log to an inactive session writes -1 into it at once, in place of 12345.
    EXPECT_EQ(Log.Handle, -1);
    F.Watch(S);
    EXPECT_EQ(S.Driver(), "");
    S.SetActive(true);
    EXPECT_TRUE(S.GetActive());
    EXPECT_GT(S.Handle(), 0);
    EXPECT_EQ(Log.Handle, S.Handle());
    EXPECT_EQ(CheckSession(&S), 1);
    EXPECT_EQ(S.Driver(), "scripted adapter");
    // Activation first runs the whole deactivation, so the DeInit pair comes before the Init pair
    // even on a first start.
    EXPECT_EQ(F.Events, (std::vector<std::string>{"BeforeDeInit", "DeInit", "BeforeInit", "Init"}));
}

TEST(Session, FailuresGiveTheirCodesAndEndTheSession) {
    struct TCase {
        int Setup, Reset, Code;
    } Cases[] = {
        {2, 1, -400}, {3, 1, -310}, {4, 1, -3}, {0, 1, -2},    {7, 1, -2},
        {1, 0, -310}, {1, 3, -400}, {1, 5, -3}, {1, -250, -2},
    };
    // The first five cases fail in Setup, the last four pass it and fail in Reset. Different
    // causes may share a code: Setup 3 and Reset 0 both give -310, while a thrown 5 gives -3 and a
    // thrown -250 gives -2.
    for (const TCase& C : Cases) {
        Fixture F;
        F.SetupAnswer = C.Setup;
        F.ResetAnswer = C.Reset;
        TBusSession S(F.Api);
        TRecordingLog Log;
        S.SetSensorLog(&Log);
        F.Watch(S);
        S.SetActive(true);
        SCOPED_TRACE(std::to_string(C.Setup) + "/" + std::to_string(C.Reset));
        EXPECT_FALSE(S.GetActive());
        EXPECT_EQ(S.Handle(), -1);
        EXPECT_EQ(Log.Handle, -1);
        // The text names the port (and the driver's reason where it gave one).
        EXPECT_EQ(
            F.Events.back().rfind("Error " + std::to_string(C.Code) + " " + ErrorText(C.Code), 0),
            0u);
        EXPECT_EQ(std::count_if(F.Events.begin(), F.Events.end(),
                                [](const std::string& E) { return E.rfind("Error", 0) == 0; }),
                  1);
        EXPECT_EQ(F.Api.TMValidSession(1), 0); // the started session was ended
        EXPECT_EQ(CheckSession(&S), -200);
    }
}

TEST(Session, AlarmingPresenceIsSuccessAndRefusedStartsPassTheirCode) {
    Fixture F;
    F.ResetAnswer = 2;
    TBusSession S(F.Api);
    S.SetActive(true);
    EXPECT_TRUE(S.GetActive());

    Fixture Refused;
    // The start's own code must reach OnError unchanged, with the reason added after the port
    // name.
    Refused.StartAnswer = -201;
    TBusSession R(Refused.Api);
    Refused.Watch(R);
    R.SetActive(true);
    EXPECT_EQ(Refused.Events.back(),
              "Error -201 Hardware specific driver not found (COM1: refused)");
    EXPECT_EQ(R.LastReason(), "refused");
}

// The retry runs while the outer SetActive(true) is still on the stack. Once OnError returns, the
// outer call must not undo the session the inner one started, nor the handle in the log.
TEST(Session, RetryFromInsideOnErrorStaysInForce) {
    Fixture F;
    F.ResetAnswer = 0;
    TBusSession S(F.Api);
    TRecordingLog Log;
    S.SetSensorLog(&Log);
    int Errors = 0;
    S.OnError = [&](TComponent*, TSensorInfo*, int32_t, const std::string&) {
        // Only the first error retries, so a failing retry can't recurse without end.
        if (++Errors == 1) {
            F.ResetAnswer = 1; // the user fixed the cable and pressed Retry
            S.SetActive(true);
        }
    };
    S.SetActive(true);
    EXPECT_EQ(Errors, 1);
    EXPECT_TRUE(S.GetActive());
    EXPECT_EQ(Log.Handle, S.Handle());
    EXPECT_GT(S.Handle(), 0);
}

TEST(Session, PortSettingsDeactivate) {
    Fixture F;
    TBusSession S(F.Api);
    S.SetActive(true);
    F.Watch(S);
    // Port 5 is refused: the number stays 1, the session stays active and no event fires.
    S.SetPortNum(5);
    EXPECT_TRUE(S.GetActive());
    EXPECT_EQ(S.GetPortNum(), 1);
    EXPECT_TRUE(F.Events.empty());
    S.SetPortNum(2);
    EXPECT_FALSE(S.GetActive());
    EXPECT_EQ(S.Handle(), -1);
    EXPECT_EQ(F.Events, (std::vector<std::string>{"BeforeDeInit", "DeInit"}));
    S.SetActive(false); // runs again even when inactive
    EXPECT_EQ(F.Events.size(), 4u);

    struct TCase {
        TDriver Driver;
        int Port;
        const char *Name, *Adapter;
    } Cases[] = {{drvDS1410E, 1, "LPT1", "DS1410E"},
                 {drvDS9097U, 2, "COM2", "DS9097U"},
                 {drvDS1490, 1, "USB1", "DS1490"},
                 {drvDS9097E, 0, "COM0", "DS9097E"}};
    // The name joins a prefix chosen by the driver with the port number, so drvDS9097U with 2
    // gives COM2. Port 0 is accepted too and gives COM0.
    for (const TCase& C : Cases) {
        S.SetPortType(C.Driver);
        S.SetPortNum(C.Port);
        EXPECT_EQ(S.PortName(), C.Name);
        EXPECT_EQ(S.AdapterName(), C.Adapter);
    }
}

TEST(Session, DestroyingAnActiveSessionSkipsOnDeInit) {
    Fixture F;
    std::vector<std::string> Events;
    {
        TBusSession S(F.Api);
        S.SetActive(true);
        // Set after activation, so only the events of the destructor are recorded.
        S.OnBeforeDeInit = [&](TComponent*) { Events.push_back("BeforeDeInit"); };
        S.OnDeInit = [&](TComponent*) { Events.push_back("DeInit"); };
    }
    EXPECT_EQ(Events, std::vector<std::string>{"BeforeDeInit"});
    EXPECT_EQ(F.Api.TMValidSession(1), 0);
}

// Sessions and the 1-Wire interface over the serial drivers, opened through the port mapping on
// an emulated adapter's pty, as the device lists use them.

#include "SerialRig.h"
#include "StackLists.h"
#include "devices/AdapterFactory.h"
#include "devices/BusSession.h"
#include "onewire/emul/AdapterEmulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace vantrel;
using namespace vantrel::devices;
using onewire::MakeRom;
using onewire::TRomCode;

namespace {

using test::RomA;
using test::RomB;
using test::RomE3;
using test::RomS;
using test::RomSw;

TRom ToTRom(const TRomCode& R) {
    TRom T{};
    std::copy(R.begin(), R.end(), T.begin());
    return T;
}

class SerialSession : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const TRomCode& R : {RomA, RomB, RomE3})
            Rig.Net->AddThermometer(R).Celsius.Base = 23.0;
        auto& S = Rig.Net->AddThermometer(RomS);
        S.Celsius.Base = -5.5;
        S.Parasite = true;
        Rig.Net->AddSwitch(RomSw);
        Rig.Start();
        Factory.MapPort("COM2", Rig.Path());
        Session.SetPortType(IsU() ? drvDS9097U : drvDS9097E);
        Session.SetPortNum(2);
        Session.OnError = [this](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
            Errors.push_back(Err);
        };
    }
    bool IsU() const { return std::string(GetParam()) == "DS9097U"; }
    int32_t H() const { return Session.Handle(); }

    std::array<uint8_t, 11> ReadScratchpad(const TRomCode& Rom) {
        TMState State;
        TRom R = ToTRom(Rom);
        EXPECT_EQ(Api.TMRom(H(), State, R), 1);
        Api.TMTouchByte(H(), 0xB8);
        EXPECT_EQ(Api.TMAccess(H(), State), 1);
        Api.TMOneWireLevel(H(), 0, 1, 2);
        std::array<uint8_t, 11> B;
        B.fill(0xFF);
        B[0] = 0xBE;
        B[10] = 0xB4;
        EXPECT_EQ(Api.TMBlockStream(H(), B.data(), 11), 11);
        return B;
    }
    static bool CrcOk(const std::array<uint8_t, 11>& B) {
        return TBusApi::TMCRC(8, B.data() + 1, 0, 0) == B[9];
    }

    test::TSerialRig Rig{GetParam()};
    TAdapterFactory Factory{"", [] { return 0u; }};
    TBusApi Api{Factory.Opener()};
    TBusSession Session{Api};
    std::vector<int> Errors;
};

TEST_P(SerialSession, StartFailuresGiveTheSessionCodes) {
    Rig.Locked([&] { Rig.Net->Shorted = true; });
    Session.SetActive(true);
    EXPECT_FALSE(Session.GetActive());
    EXPECT_EQ(Session.Handle(), -1);
    Rig.Locked([&] {
        Rig.Net->Shorted = false;
        Rig.Net->Present = false;
    });
    Session.SetActive(true);
    Factory.MapPort("COM2", "/dev/no-such-adapter");
    Session.SetActive(true);
    EXPECT_EQ(Errors, (std::vector<int>{errShorted, errNotPresent, errPortNotAvailable}));
    EXPECT_NE(Session.LastReason().find("/dev/no-such-adapter"), std::string::npos);
    // The adapter is back: the next start works.
    Factory.MapPort("COM2", Rig.Path());
    Rig.Locked([&] { Rig.Net->Present = true; });
    Session.SetActive(true);
    EXPECT_TRUE(Session.GetActive());
    EXPECT_NE(Session.Driver().find(Rig.Path()), std::string::npos);
}

TEST_P(SerialSession, FamilySearchesFindEverySensor) {
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    std::vector<TRomCode> Found;
    for (int Family : {0x10, 0x28}) {
        TMState State;
        ASSERT_EQ(Api.TMFamilySearchSetup(H(), State, Family), 1);
        while (Api.TMNext(H(), State) == 1) {
            TRom R{};
            Api.TMRom(H(), State, R);
            if (R[0] != Family)
                break;
            TRomCode C{};
            std::transform(R.begin(), R.end(), C.begin(), [](int16_t W) { return uint8_t(W); });
            Found.push_back(C);
        }
    }
    std::sort(Found.begin(), Found.end());
    std::vector<TRomCode> Want = {RomA, RomB, RomE3, RomS};
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Found, Want);
}

TEST_P(SerialSession, ConvertsAllWithPullupThenReadsEachSensor) {
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    EXPECT_EQ(ReadScratchpad(RomS)[1], 0xAA) << "power-on value";
    ASSERT_EQ(Api.TMTouchReset(H()), 1);
    Api.TMTouchByte(H(), 0xCC);
    Api.TMTouchByte(H(), 0x44);
    Rig.Ms += 760;
    if (IsU()) {
        auto& U = dynamic_cast<emul::TDs2480bEmulator&>(Rig.Emu->Emulator());
        Rig.Locked([&] {
            EXPECT_TRUE(U.PullupActive()) << "parasite power during the conversion";
            EXPECT_EQ(U.LastPulledByte, 0x44);
        });
    }
    for (const TRomCode& Rom : {RomA, RomB, RomE3, RomS}) {
        const auto B = ReadScratchpad(Rom);
        EXPECT_TRUE(CrcOk(B));
        const int Raw = static_cast<int16_t>(B[1] | B[2] << 8);
        EXPECT_EQ(Raw, Rom == RomS ? -11 : 23 * 16);
    }
}

TEST_P(SerialSession, ConvertsOneSensorAfterSelectingIt) {
    Session.SetActive(true);
    TMState State;
    TRom R = ToTRom(RomE3);
    Api.TMRom(H(), State, R);
    ASSERT_EQ(Api.TMAccess(H(), State), 1);
    Api.TMTouchByte(H(), 0xB8);
    ASSERT_EQ(Api.TMAccess(H(), State), 1);
    Api.TMTouchByte(H(), 0x44);
    Rig.Ms += 760;
    const auto B = ReadScratchpad(RomE3);
    EXPECT_TRUE(CrcOk(B));
    EXPECT_EQ(B[1] | B[2] << 8, 23 * 16);
    EXPECT_EQ(ReadScratchpad(RomA)[1], 0x50) << "the other sensors did not convert";
}

TEST_P(SerialSession, SwitchTogglesOnMatchAndAnswersSearchAccess) {
    Session.SetActive(true);
    auto Output = [&] {
        return Rig.Locked(
            [&] { return dynamic_cast<onewire::TSimSwitch*>(Rig.Net->Find(RomSw))->Output; });
    };
    TMState State;
    TRom R = ToTRom(RomSw);
    Api.TMRom(H(), State, R);
    EXPECT_EQ(Api.TMStrongAlarmAccess(H(), State), 0) << "output off: not in the alarm search";
    ASSERT_EQ(Api.TMAccess(H(), State), 1);
    EXPECT_TRUE(Output());
    EXPECT_EQ(Api.TMTouchByte(H(), 0xFF), 0) << "the PIO level is low while the output is on";
    EXPECT_EQ(Api.TMStrongAccess(H(), State), 1);
    EXPECT_TRUE(Output()) << "a search access does not toggle";
    EXPECT_EQ(Api.TMStrongAlarmAccess(H(), State), 1);
    ASSERT_EQ(Api.TMAccess(H(), State), 1);
    EXPECT_FALSE(Output());
}

TEST_P(SerialSession, ReadFailsWithinBoundedTimeWhenTheEmulatorDies) {
    Session.SetActive(true);
    ASSERT_TRUE(Session.GetActive());
    Rig.Pty().ReplyDelayMs = 40;
    std::thread Killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Rig.Emu->Kill();
    });
    const auto Start = std::chrono::steady_clock::now();
    TMState State;
    TRom R = ToTRom(RomA);
    Api.TMRom(H(), State, R);
    int Result = Api.TMAccess(H(), State);
    if (Result == 1) {
        std::array<uint8_t, 11> B;
        B.fill(0xFF);
        Result = Api.TMBlockStream(H(), B.data(), 11);
    }
    Killer.join();
    EXPECT_EQ(Result, errPortNotAvailable);
    EXPECT_EQ(Api.TMTouchReset(H()), errPortNotAvailable);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
}

TEST_P(SerialSession, SilentAdapterMidReadGivesSensorNotFound) {
    Session.SetActive(true);
    Rig.Pty().Mute = true;
    TMState State;
    TRom R = ToTRom(RomA);
    Api.TMRom(H(), State, R);
    EXPECT_EQ(Api.TMAccess(H(), State), errSensorNotFound);
    Rig.Pty().Mute = false;
    EXPECT_TRUE(CrcOk(ReadScratchpad(RomA)));
}

INSTANTIATE_TEST_SUITE_P(Adapters, SerialSession, ::testing::Values("DS9097U", "DS9097E"));

} // namespace

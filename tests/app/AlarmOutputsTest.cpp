// The sound object's choice of wave sound and speaker tone, the LED digits of the tray icon and
// the balloon's placement.

#include "app/AlarmOutputs.h"
#include "app/Balloon.h"
#include "app/LedIcon.h"
#include "config/Settings.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace vantrel;

namespace {

struct TFakePlayer : app::TWavePlayer {
    std::vector<std::pair<std::string, bool>> Played;
    bool Busy = false;
    int Stops = 0;
    void Play(const std::string& File, bool Loop) override { Played.emplace_back(File, Loop); }
    bool Playing() const override { return Busy; }
    void StopAll() override {
        ++Stops;
        Busy = false;
    }
};

class Sound : public ::testing::Test {
protected:
    config::TSettings Settings = config::DefaultSettings("/data");
    app::TSoundObject Object;
    TFakePlayer* Player = nullptr;
    bool MuteOn = false;

    void SetUp() override {
        auto P = std::make_unique<TFakePlayer>();
        Player = P.get();
        Object.SetPlayer(std::move(P));
        Object.Settings = &Settings;
        Object.MuteEnabled = [this] { return MuteOn; };
        Object.SetMuteEnabled = [this](bool On) { MuteOn = On; };
    }
};

} // namespace

TEST_F(Sound, WithoutLoopAnAlarmSoundsOnceAndAPlayingSoundIsNotCutOff) {
    for (int Cycle = 0; Cycle < 10; ++Cycle)
        Object.Play(2);
    ASSERT_EQ(Player->Played.size(), 1u);
    EXPECT_EQ(Player->Played[0], std::make_pair(std::string("/data/Sound/alarmH.wav"), false));
    EXPECT_FALSE(MuteOn); // nothing lasting to silence

    Player->Busy = true; // the high sound is still playing: the low one is dropped
    Object.Play(3);
    EXPECT_EQ(Player->Played.size(), 1u);
    Player->Busy = false;
    Object.Play(1);
    ASSERT_EQ(Player->Played.size(), 2u);
    EXPECT_EQ(Player->Played[1].first, "/data/Sound/error.wav");
    Object.Play(0); // nothing starts, nothing stops
    EXPECT_EQ(Player->Played.size(), 2u);
    EXPECT_EQ(Player->Stops, 0);
}

TEST_F(Sound, ALoopingAlarmLastsUntilMutedAndMuteEndsWithReset) {
    Object.Loop = true;
    Object.Play(2);
    ASSERT_EQ(Player->Played.size(), 1u);
    EXPECT_TRUE(Player->Played[0].second);
    EXPECT_TRUE(MuteOn);
    Player->Busy = true;
    Object.Play(0); // back within limits: the sound goes on
    EXPECT_EQ(Player->Stops, 0);
    EXPECT_TRUE(MuteOn); // an enabled mute command is left enabled

    Object.Play(4);
    EXPECT_EQ(Object.SoundType(), 4);
    EXPECT_EQ(Player->Stops, 1);
    EXPECT_FALSE(MuteOn);
    Object.Play(4); // muted again: silences again
    EXPECT_EQ(Player->Stops, 2);

    Object.Reset(); // a new start: the next alarm sounds again
    Object.Play(3);
    EXPECT_EQ(Player->Played.back(), std::make_pair(std::string("/data/Sound/alarmL.wav"), true));
}

TEST_F(Sound, AMissingSoundFileIsHandedOnAsAnEmptyName) {
    Settings.AlarmHSound.clear();
    Object.Play(2);
    ASSERT_EQ(Player->Played.size(), 1u);
    EXPECT_EQ(Player->Played[0].first, "");
}

TEST(LedDigits, LayoutOfValues) {
    struct TCase {
        double Value;
        bool LeadZero;
        bool Minus, Point;
        std::vector<std::pair<int, int>> Digits; // digit and x of its origin
    };
    const TCase Cases[] = {
        {23.4, false, false, true, {{2, 5}, {3, 11}, {4, 20}}},
        {5.2, false, false, true, {{5, 11}, {2, 20}}},
        {5.2, true, false, true, {{0, 5}, {5, 11}, {2, 20}}},
        {-12.5, false, true, true, {{1, 5}, {2, 11}, {5, 20}}},
        {123.4, false, false, false, {{1, 5}, {2, 11}, {3, 17}}},
        {0, false, false, false, {{0, 11}}},
        {0.04, false, false, true, {{0, 11}, {0, 20}}},
        {-0.5, false, true, true, {{0, 11}, {5, 20}}},
        {99.96, false, false, true, {{9, 5}, {9, 11}, {9, 20}}},
        {100, false, false, false, {{1, 5}, {0, 11}, {0, 17}}},
        {999, false, false, false, {{9, 5}, {9, 11}, {9, 17}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Value);
        const app::TLedLayout L = app::LedLayout(C.Value, C.LeadZero);
        EXPECT_EQ(L.Minus, C.Minus);
        EXPECT_EQ(L.Point, C.Point);
        std::vector<std::pair<int, int>> Got;
        for (const auto& D : L.Digits) {
            EXPECT_EQ(D.Origin.y(), 5);
            Got.emplace_back(D.Value, D.Origin.x());
        }
        EXPECT_EQ(Got, C.Digits);
    }
    EXPECT_TRUE(app::LedDigitPoints(10).empty());
    EXPECT_EQ(app::LedDigitPoints(1).size(), 4u);
}

TEST(LedDigits, IconKeepsItsImageBeyond999AndDrawsInTheLedColour) {
    app::TLedIcon Icon;
    Icon.AddValue(1000);
    EXPECT_EQ(Icon.Count(), 0);
    Icon.LedColor = Qt::red;
    Icon.AddValue(-12.5);
    ASSERT_EQ(Icon.Count(), 1);
    const QImage Before = Icon.Image(0);
    EXPECT_EQ(Before.size(), QSize(16, 16));
    int Red = 0, Clear = 0;
    for (int Y = 0; Y < 16; ++Y)
        for (int X = 0; X < 16; ++X) {
            const QColor C = Before.pixelColor(X, Y);
            Clear += C.alpha() == 0;
            Red += C.alpha() > 0 && C.red() > 2 * C.blue() && C.red() > 2 * C.green();
        }
    EXPECT_GT(Red, 10);
    EXPECT_GT(Clear, 128); // white around the digits is transparent
    Icon.ReplaceValue(0, -1000.5);
    EXPECT_EQ(Icon.Image(0), Before);
    Icon.ReplaceValue(0, 8);
    EXPECT_NE(Icon.Image(0), Before);
}

TEST(Balloon, PlacementAndArrowByPosition) {
    const int X = 500, Y = 400, W = 120, H = 70;
    struct TCase {
        app::TBalloonPosition Position;
        QPoint TopLeft;
        QRect Body;
        QPolygon Arrow;
    };
    const TCase Cases[] = {
        {app::TBalloonPosition::ArrowTopLeft,
         {400, 330},
         QRect(QPoint(0, 0), QPoint(W, H - 18)),
         QPolygon({QPoint(80, 50), QPoint(100, 70), QPoint(100, 50)})},
        {app::TBalloonPosition::ArrowTopRight,
         {480, 330},
         QRect(QPoint(0, 0), QPoint(W, H - 18)),
         QPolygon({QPoint(20, 50), QPoint(20, 70), QPoint(40, 50)})},
        {app::TBalloonPosition::ArrowBottomLeft,
         {400, 398},
         QRect(QPoint(0, 22), QPoint(W, H)),
         QPolygon({QPoint(100, 2), QPoint(100, 22), QPoint(80, 22)})},
        {app::TBalloonPosition::ArrowBottomRight,
         {480, 398},
         QRect(QPoint(0, 22), QPoint(W, H)),
         QPolygon({QPoint(20, 2), QPoint(20, 22), QPoint(40, 22)})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Position));
        const app::TBalloonShape S = app::BalloonShape(C.Position, X, Y, W, H);
        EXPECT_EQ(S.TopLeft, C.TopLeft);
        EXPECT_EQ(S.Body, C.Body);
        EXPECT_EQ(S.Arrow, C.Arrow);
    }
}

TEST(Balloon, ShowsTitleAndTrimmedTextAndClosesItself) {
    app::TBalloonControl Hint;
    Hint.Title = QStringLiteral("Заголовок");
    Hint.Text = {QStringLiteral("  first"), QStringLiteral("second  ")};
    Hint.Position = app::TBalloonPosition::ArrowBottomRight;
    Hint.PixelCoordinateX = 300;
    Hint.PixelCoordinateY = 200;
    Hint.Duration = 1;
    QPointer<app::TBalloon> B = Hint.Show();
    ASSERT_TRUE(B);
    EXPECT_TRUE(B->isVisible());
    EXPECT_EQ(B->TitleText(), QStringLiteral("Заголовок"));
    EXPECT_EQ(B->BodyText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(B->pos(), QPoint(280, 198));
    EXPECT_TRUE(QTest::qWaitFor([&] { return B.isNull(); }, 2000)); // closed by its timer, freed
}

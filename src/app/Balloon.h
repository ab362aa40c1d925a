#pragma once
// Balloon hints: a small borderless window with a title, a few lines of text and an arrow that
// points at a screen point. It stays on top without taking the focus and closes itself after
// its duration. Several may be open at once.

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;

namespace vantrel::app {

enum class TBalloonPosition {
    ArrowTopLeft = 0,
    ArrowTopRight = 1,
    ArrowBottomLeft = 2,
    ArrowBottomRight = 3
};
enum class TBalloonType { Info = 0, Error = 1, Warning = 2 };
enum class TBalloonHorizontal { Left, Middle, Right };
enum class TBalloonVertical { Top, Center, Bottom };

// Where a balloon of size W x H goes for the point (X, Y), and its outline in its own
// coordinates: a rounded rectangle (corner 7) joined with the arrow triangle.
struct TBalloonShape {
    QPoint TopLeft;
    QRect Body;
    QPolygon Arrow;
};
TBalloonShape BalloonShape(TBalloonPosition Position, int X, int Y, int W, int H);
// The arrow points up from the top of the balloon (which then sits below the point).
inline bool ArrowOnTop(TBalloonPosition P) {
    return P == TBalloonPosition::ArrowBottomLeft || P == TBalloonPosition::ArrowBottomRight;
}

class TBalloon : public QWidget {
    Q_OBJECT
public:
    explicit TBalloon(QWidget* Parent = nullptr);
    void ShowBalloon(int X, int Y, TBalloonPosition Position, int Duration, TBalloonType Type,
                     const QString& Text, const QString& Title);
    QString TitleText() const;
    QString BodyText() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QLabel* TitleLabel;
    QLabel* TextLabel;
    QLabel* Picture;
    QTimer* Timer;
    QPolygon Outline;
};

// The balloon's settings; Show opens a new balloon with them.
class TBalloonControl {
public:
    QStringList Text;
    QString Title = QStringLiteral("123");
    int Duration = 1500;
    TBalloonPosition Position = TBalloonPosition::ArrowTopRight;
    TBalloonType BalloonType = TBalloonType::Info;
    int PixelCoordinateX = 0;
    int PixelCoordinateY = 0;
    // Kept as settings; they take no part in showing.
    TBalloonHorizontal Horizontal = TBalloonHorizontal::Left;
    TBalloonVertical Vertical = TBalloonVertical::Top;
    QWidget* Control = nullptr;

    TBalloon* Show();
};

} // namespace vantrel::app

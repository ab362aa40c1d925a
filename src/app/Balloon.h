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

enum TBalloonPosition {
    blnArrowTopLeft = 0,
    blnArrowTopRight = 1,
    blnArrowBottomLeft = 2,
    blnArrowBottomRight = 3
};
enum TBalloonType { blnInfo = 0, blnError = 1, blnWarning = 2 };
enum TBalloonHorizontal { blnLeft, blnMiddle, blnRight };
enum TBalloonVertical { blnTop, blnCenter, blnBottom };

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
    return P == blnArrowBottomLeft || P == blnArrowBottomRight;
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
    TBalloonPosition Position = blnArrowTopRight;
    TBalloonType BalloonType = blnInfo;
    int PixelCoordinateX = 0;
    int PixelCoordinateY = 0;
    // Kept as settings; they take no part in showing.
    TBalloonHorizontal Horizontal = blnLeft;
    TBalloonVertical Vertical = blnTop;
    QWidget* Control = nullptr;

    TBalloon* Show();
};

} // namespace vantrel::app

#include "app/Balloon.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

namespace vantrel::app {

TBalloonShape BalloonShape(TBalloonPosition Position, int X, int Y, int W, int H) {
    switch (Position) {
    case TBalloonPosition::ArrowTopLeft:
        return {{X - W + 20, Y - H},
                QRect(QPoint(0, 0), QPoint(W, H - 18)),
                QPolygon({QPoint(W - 40, H - 20), QPoint(W - 20, H), QPoint(W - 20, H - 20)})};
    case TBalloonPosition::ArrowTopRight:
        return {{X - 20, Y - H},
                QRect(QPoint(0, 0), QPoint(W, H - 18)),
                QPolygon({QPoint(20, H - 20), QPoint(20, H), QPoint(40, H - 20)})};
    case TBalloonPosition::ArrowBottomLeft:
        return {{X - W + 20, Y - 2},
                QRect(QPoint(0, 22), QPoint(W, H)),
                QPolygon({QPoint(W - 20, 2), QPoint(W - 20, 22), QPoint(W - 40, 22)})};
    case TBalloonPosition::ArrowBottomRight:
    default:
        return {{X - 20, Y - 2},
                QRect(QPoint(0, 22), QPoint(W, H)),
                QPolygon({QPoint(20, 2), QPoint(20, 22), QPoint(40, 22)})};
    }
}

namespace {

QPixmap TypePicture(TBalloonType Type) {
    const QStyle::StandardPixmap Icon = Type == TBalloonType::Error ? QStyle::SP_MessageBoxCritical
                                        : Type == TBalloonType::Warning
                                            ? QStyle::SP_MessageBoxWarning
                                            : QStyle::SP_MessageBoxInformation;
    return QApplication::style()->standardIcon(Icon).pixmap(16, 16);
}

} // namespace

TBalloon::TBalloon(QWidget* Parent)
    : QWidget(Parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("Balloon"));
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    Pal.setColor(QPalette::WindowText, QToolTip::palette().color(QPalette::ToolTipText));
    setPalette(Pal);
    setAutoFillBackground(true);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    TitleLabel = new QLabel(this);
    QFont Bold = F;
    Bold.setBold(true);
    TitleLabel->setFont(Bold);
    TextLabel = new QLabel(this);
    Picture = new QLabel(this);
    Picture->setFixedSize(16, 16);
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &QWidget::close);
}

QString TBalloon::TitleText() const {
    return TitleLabel->text();
}
QString TBalloon::BodyText() const {
    return TextLabel->text();
}

void TBalloon::ShowBalloon(int X, int Y, TBalloonPosition Position, int Duration, TBalloonType Type,
                           const QString& Text, const QString& Title) {
    const int Shift = ArrowOnTop(Position) ? 20 : 0;
    TitleLabel->setText(Title);
    TitleLabel->adjustSize();
    TitleLabel->move(34, 12 + Shift);
    Picture->move(10, 10 + Shift);
    Picture->setPixmap(TypePicture(Type));
    TextLabel->setText(Text);
    TextLabel->adjustSize();
    TextLabel->move(10, TitleLabel->geometry().bottom() + 1 + 8);
    const int H = TextLabel->geometry().bottom() + 1 + (ArrowOnTop(Position) ? 10 : 30);
    const int W = std::max(TitleLabel->geometry().right(), TextLabel->geometry().right()) + 1 + 10;
    const TBalloonShape Shape = BalloonShape(Position, X, Y, W, H);
    setFixedSize(W, H);
    move(Shape.TopLeft);
    QPainterPath Path;
    Path.addRoundedRect(QRectF(Shape.Body), 7, 7);
    QPainterPath Arrow;
    Arrow.addPolygon(QPolygonF(Shape.Arrow));
    Arrow.closeSubpath();
    Path = Path.united(Arrow);
    Outline = Path.toFillPolygon().toPolygon();
    setMask(QRegion(Outline));
    show();
    raise();
    Timer->start(Duration);
}

void TBalloon::paintEvent(QPaintEvent* Event) {
    QWidget::paintEvent(Event);
    QPainter P(this);
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::NoBrush);
    P.drawPolygon(Outline);
}

TBalloon* TBalloonControl::Show() {
    auto* B = new TBalloon();
    B->ShowBalloon(PixelCoordinateX, PixelCoordinateY, Position, Duration, BalloonType,
                   Text.join(QStringLiteral("\n")).trimmed(), Title);
    return B;
}

} // namespace vantrel::app

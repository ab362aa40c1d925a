#include "app/LedIcon.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace vantrel::app {

TLedLayout LedLayout(double Value, bool LeadZero) {
    TLedLayout L;
    const double Abs = std::fabs(Value);
    const double Shown = Abs < 100 ? Abs * 10 : Abs; // one decimal below 100
    const int N = static_cast<int>(Shown);
    const int D1 = N / 100, D2 = (N % 100) / 10, D3 = N - 100 * D1 - 10 * D2;
    L.Minus = Value < 0;
    L.Point = Abs < 100 && Value != 0;
    if (D1 >= 1 || LeadZero)
        L.Digits.push_back({D1, {5, 5}});
    L.Digits.push_back({D2, {11, 5}});
    if (Value != 0)
        L.Digits.push_back({D3, {Abs < 100 ? 20 : 17, 5}});
    return L;
}

std::vector<QPoint> LedDigitPoints(int Digit) {
    switch (Digit) {
    case 0:
        return {{0, 0}, {0, 15}, {3, 15}, {3, 0}, {0, 0}};
    case 1:
        return {{0, 1}, {3, 1}, {3, 0}, {3, 16}};
    case 2:
        return {{0, 0}, {3, 0}, {3, 7}, {0, 7}, {0, 15}, {4, 15}};
    case 3:
        return {{0, 0}, {3, 0}, {3, 7}, {0, 7}, {3, 7}, {3, 15}, {-1, 15}};
    case 4:
        return {{0, 0}, {0, 7}, {3, 7}, {3, 0}, {3, 16}};
    case 5:
        return {{3, 0}, {0, 0}, {0, 7}, {3, 7}, {3, 15}, {-1, 15}};
    case 6:
        return {{3, 0}, {0, 0}, {0, 15}, {3, 15}, {3, 7}, {0, 7}};
    case 7:
        return {{0, 0}, {3, 0}, {3, 7}, {0, 10}, {0, 16}};
    case 8:
        return {{0, 0}, {3, 0}, {3, 15}, {0, 15}, {0, 7}, {3, 7}, {0, 7}, {0, 0}};
    case 9:
        return {{0, 0}, {3, 0}, {3, 15}, {0, 15}, {3, 15}, {3, 7}, {0, 7}, {0, 0}};
    default:
        return {};
    }
}

namespace {

// A one-pixel polyline that leaves its last point unpainted, the way the digit shapes were
// designed: the end points of 1, 4 and 7 reach one pixel further to make up for it.
void Polyline(QPainter& P, const std::vector<QPoint>& Points, QPoint Origin) {
    for (size_t I = 1; I < Points.size(); ++I) {
        const QPoint A = Points[I - 1] + Origin, B = Points[I] + Origin;
        if (I + 1 < Points.size()) {
            P.drawLine(A, B);
            continue;
        }
        const QPoint D = B - A;
        const QPoint Step((D.x() > 0) - (D.x() < 0), (D.y() > 0) - (D.y() < 0));
        if (D == Step)
            P.drawPoint(A);
        else
            P.drawLine(A, B - Step);
    }
}

} // namespace

QImage TLedIcon::DrawValue(double Value) const {
    QImage Canvas(24, 24, QImage::Format_ARGB32);
    Canvas.fill(Qt::white);
    {
        QPainter P(&Canvas);
        P.setRenderHint(QPainter::Antialiasing, false);
        P.setPen(QPen(LedColor, 1));
        const TLedLayout L = LedLayout(Value, LeadZero);
        if (L.Minus)
            P.drawLine(0, 12, 3, 12);
        if (L.Point)
            P.fillRect(16, 19, 2, 2, LedColor);
        for (const TLedLayout::TDigit& D : L.Digits)
            Polyline(P, LedDigitPoints(D.Value), D.Origin);
    }
    QImage Small = Canvas.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // White is the transparent colour: the digits stand on the tray's own background.
    Small = Small.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Small.height(); ++Y)
        for (int X = 0; X < Small.width(); ++X) {
            const QColor C = Small.pixelColor(X, Y);
            if (C.red() > 240 && C.green() > 240 && C.blue() > 240)
                Small.setPixelColor(X, Y, Qt::transparent);
        }
    return Small;
}

void TLedIcon::AddValue(double Value) {
    if (std::fabs(Value) > 999)
        return;
    Images.push_back(DrawValue(Value));
}

void TLedIcon::ReplaceValue(int ImageIndex, double Value) {
    if (std::fabs(Value) > 999 || ImageIndex < 0 || ImageIndex >= Count())
        return;
    Images[static_cast<size_t>(ImageIndex)] = DrawValue(Value);
}

void TLedIcon::GetIcon(int ImageIndex, QIcon& Icon) const {
    if (ImageIndex < 0 || ImageIndex >= Count())
        return;
    Icon = QIcon(QPixmap::fromImage(Images[static_cast<size_t>(ImageIndex)]));
}

} // namespace vantrel::app

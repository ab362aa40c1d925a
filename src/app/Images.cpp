#include "app/Images.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel::app {

namespace {

// Every picture is drawn on a 32 x 32 canvas and scaled.
using TPainter = void (*)(QPainter&);

const QColor Green(46, 160, 67), Red(207, 34, 46), Blue(31, 111, 235), Amber(219, 143, 0),
    Grey(110, 118, 129), Dark(36, 41, 47), Teal(0, 128, 128);

void Disc(QPainter& P, QColor C, QPointF Centre, double R) {
    QRadialGradient G(Centre - QPointF(R / 3, R / 3), R * 1.4);
    G.setColorAt(0, C.lighter(150));
    G.setColorAt(1, C);
    P.setPen(QPen(C.darker(140), 1.2));
    P.setBrush(G);
    P.drawEllipse(Centre, R, R);
}

void Led(QPainter& P, QColor C) {
    P.setPen(QPen(Dark, 1.5));
    P.setBrush(QColor(60, 60, 60));
    P.drawEllipse(QPointF(16, 16), 13, 13);
    Disc(P, C, {16, 16}, 10);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(255, 255, 255, 170));
    P.drawEllipse(QPointF(12.5, 12.5), 3.5, 2.5);
}

void Check(QPainter& P) {
    Disc(P, Green, {16, 16}, 13);
    P.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPolyline(QPolygonF({{9, 16.5}, {14, 21.5}, {23, 11}}));
}
void Cross(QPainter& P) {
    Disc(P, Red, {16, 16}, 13);
    P.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(11, 11), QPointF(21, 21));
    P.drawLine(QPointF(21, 11), QPointF(11, 21));
}
void Stop(QPainter& P) {
    P.setPen(QPen(Red.darker(130), 1.5));
    P.setBrush(Red);
    P.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
}
void Play(QPainter& P) {
    P.setPen(QPen(Green.darker(130), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Green);
    P.drawPolygon(QPolygonF({{8, 5}, {27, 16}, {8, 27}}));
}
void Pause(QPainter& P) {
    P.setPen(QPen(Amber.darker(130), 1.5));
    P.setBrush(Amber);
    P.drawRoundedRect(QRectF(7, 6, 7, 20), 2, 2);
    P.drawRoundedRect(QRectF(18, 6, 7, 20), 2, 2);
}
void LedIdle(QPainter& P) {
    Led(P, Grey);
}
void LedRead(QPainter& P) {
    Led(P, QColor(40, 200, 60));
}
void LedPaused(QPainter& P) {
    Led(P, QColor(240, 190, 0));
}
void LedConvert(QPainter& P) {
    Led(P, QColor(235, 60, 40));
}

void ChartLines(QPainter& P, QRectF R) {
    P.setPen(QPen(Grey, 1.5));
    P.drawLine(R.bottomLeft(), R.topLeft());
    P.drawLine(R.bottomLeft(), R.bottomRight());
    P.setPen(QPen(Blue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPolyline(QPolygonF({{R.left() + 2, R.bottom() - 4},
                              {R.left() + R.width() * 0.35, R.top() + R.height() * 0.45},
                              {R.left() + R.width() * 0.6, R.top() + R.height() * 0.7},
                              {R.right() - 1, R.top() + 2}}));
}
void Chart(QPainter& P) {
    ChartLines(P, QRectF(5, 5, 22, 22));
}
void SavePicture(QPainter& P) {
    P.setPen(QPen(Dark, 1.5));
    P.setBrush(QColor(245, 247, 250));
    P.drawRoundedRect(QRectF(3, 3, 22, 22), 2, 2);
    ChartLines(P, QRectF(6, 6, 16, 16));
    // A down arrow into a tray: "store".
    P.setPen(QPen(Green.darker(120), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawLine(QPointF(25, 15), QPointF(25, 28));
    P.drawPolyline(QPolygonF({{20.5, 23.5}, {25, 28}, {29.5, 23.5}}));
}
void Bell(QPainter& P) {
    QPainterPath B;
    B.moveTo(16, 4);
    B.cubicTo(8, 4, 8, 12, 8, 18);
    B.lineTo(5, 23);
    B.lineTo(27, 23);
    B.lineTo(24, 18);
    B.cubicTo(24, 12, 24, 4, 16, 4);
    P.setPen(QPen(Amber.darker(140), 1.3));
    P.setBrush(QColor(250, 190, 30));
    P.drawPath(B);
    P.setBrush(Amber.darker(140));
    P.drawEllipse(QPointF(16, 26), 3, 3);
}
void Gear(QPainter& P) {
    QPainterPath G;
    const int Teeth = 8;
    for (int I = 0; I < Teeth * 2; ++I) {
        const double A = I * M_PI / Teeth;
        const double R = (I % 2 == 0) ? 14 : 10.5;
        const double A1 = A - M_PI / Teeth / 2, A2 = A + M_PI / Teeth / 2;
        QPointF P1(16 + R * std::cos(A1), 16 + R * std::sin(A1));
        QPointF P2(16 + R * std::cos(A2), 16 + R * std::sin(A2));
        if (I == 0)
            G.moveTo(P1);
        else
            G.lineTo(P1);
        G.lineTo(P2);
    }
    G.closeSubpath();
    G.addEllipse(QPointF(16, 16), 4.5, 4.5);
    G.setFillRule(Qt::OddEvenFill);
    P.setPen(QPen(Dark, 1.2));
    P.setBrush(QColor(140, 150, 160));
    P.drawPath(G);
}
void Document(QPainter& P, QColor Lines) {
    QPainterPath D;
    D.moveTo(7, 3);
    D.lineTo(20, 3);
    D.lineTo(26, 9);
    D.lineTo(26, 29);
    D.lineTo(7, 29);
    D.closeSubpath();
    P.setPen(QPen(Dark, 1.4));
    P.setBrush(Qt::white);
    P.drawPath(D);
    P.drawLine(QPointF(20, 3), QPointF(20, 9));
    P.drawLine(QPointF(20, 9), QPointF(26, 9));
    P.setPen(QPen(Lines, 2));
    for (int Y = 13; Y <= 25; Y += 4)
        P.drawLine(QPointF(10, Y), QPointF(Y == 25 ? 17 : 23, Y));
}
void Log(QPainter& P) {
    Document(P, Teal);
}
void Journal(QPainter& P) {
    Document(P, Grey);
    Disc(P, Blue, {23, 23}, 7);
    P.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(23, 23), QPointF(23, 19));
    P.drawLine(QPointF(23, 23), QPointF(26, 24.5));
}
void Exit(QPainter& P) {
    P.setPen(QPen(Dark, 1.5));
    P.setBrush(QColor(160, 110, 60));
    P.drawRect(QRectF(5, 3, 14, 26));
    P.setBrush(Amber);
    P.drawEllipse(QPointF(15.5, 16), 1.5, 1.5);
    P.setPen(QPen(Red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawLine(QPointF(19, 16), QPointF(29, 16));
    P.drawPolyline(QPolygonF({{25, 11.5}, {29.5, 16}, {25, 20.5}}));
}
void Manager(QPainter& P) {
    P.setPen(QPen(Grey, 1.6));
    P.drawLine(QPointF(8, 9), QPointF(8, 25));
    P.drawLine(QPointF(8, 16), QPointF(15, 16));
    P.drawLine(QPointF(8, 25), QPointF(15, 25));
    P.setPen(QPen(Dark, 1.2));
    P.setBrush(Blue);
    P.drawRoundedRect(QRectF(3, 3, 10, 7), 1.5, 1.5);
    P.setBrush(Green);
    P.drawRoundedRect(QRectF(15, 12.5, 14, 7), 1.5, 1.5);
    P.setBrush(Amber);
    P.drawRoundedRect(QRectF(15, 21.5, 14, 7), 1.5, 1.5);
}
void Speaker(QPainter& P) {
    P.setPen(QPen(Dark, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(QColor(90, 100, 110));
    P.drawPolygon(QPolygonF({{4, 12}, {10, 12}, {17, 5}, {17, 27}, {10, 20}, {4, 20}}));
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap));
    P.drawArc(QRectF(13, 10, 10, 12), -50 * 16, 100 * 16);
    P.drawArc(QRectF(12, 5, 16, 22), -50 * 16, 100 * 16);
}
void Help(QPainter& P) {
    Disc(P, Blue, {16, 16}, 13);
    QFont F;
    F.setPixelSize(20);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
}
void About(QPainter& P) {
    Disc(P, Teal, {16, 16}, 13);
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
    P.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1.5, 1.5);
}
void Printer(QPainter& P) {
    P.setPen(QPen(Dark, 1.3));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(9, 3, 14, 9));
    P.setBrush(QColor(120, 130, 140));
    P.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
    P.setBrush(Qt::white);
    P.drawRect(QRectF(9, 19, 14, 10));
    P.setPen(QPen(Grey, 1.2));
    P.drawLine(QPointF(11, 23), QPointF(21, 23));
    P.drawLine(QPointF(11, 26), QPointF(18, 26));
    P.setPen(Qt::NoPen);
    P.setBrush(Green);
    P.drawEllipse(QPointF(25, 15), 1.5, 1.5);
}
// Actuators: a chip (switch) or a port connector, with an arrow giving the alarm direction.
void Arrow(QPainter& P, bool Up) {
    const QColor C = Up ? Red : Blue;
    P.setPen(QPen(C.darker(120), 1));
    P.setBrush(C);
    if (Up)
        P.drawPolygon(QPolygonF({{23, 3}, {30, 12}, {16, 12}}));
    else
        P.drawPolygon(QPolygonF({{23, 29}, {30, 20}, {16, 20}}));
}
void Switch(QPainter& P, bool Up) {
    P.setPen(QPen(Dark, 1.3));
    P.setBrush(Dark);
    P.drawRoundedRect(QRectF(3, 9, 14, 14), 2, 2);
    P.setPen(QPen(Grey, 1.5));
    for (int Y = 11; Y <= 21; Y += 5) {
        P.drawLine(QPointF(0.5, Y), QPointF(3, Y));
        P.drawLine(QPointF(17, Y), QPointF(19.5, Y));
    }
    Arrow(P, Up);
}
void PortBit(QPainter& P, bool Up) {
    P.setPen(QPen(Dark, 1.3));
    P.setBrush(QColor(170, 180, 190));
    P.drawPolygon(QPolygonF({{2, 9}, {18, 9}, {16, 23}, {4, 23}}));
    P.setPen(Qt::NoPen);
    P.setBrush(Dark);
    for (double X = 5.5; X < 16; X += 3.5)
        P.drawEllipse(QPointF(X, 14), 1, 1);
    for (double X = 7; X < 15; X += 3.5)
        P.drawEllipse(QPointF(X, 18.5), 1, 1);
    Arrow(P, Up);
}
void HighSwitch(QPainter& P) {
    Switch(P, true);
}
void LowSwitch(QPainter& P) {
    Switch(P, false);
}
void HighPort(QPainter& P) {
    PortBit(P, true);
}
void LowPort(QPainter& P) {
    PortBit(P, false);
}

void ThermoHigh(QPainter& P);
void ThermoLow(QPainter& P);

void Warning(QPainter& P) {
    P.setPen(QPen(Amber.darker(140), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Amber);
    P.drawPolygon(QPolygonF({{16, 2}, {30, 28}, {2, 28}}));
    P.setPen(QPen(Dark, 3.5, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(16, 10), QPointF(16, 19));
    P.drawPoint(QPointF(16, 24));
}

TPainter MainPainter(int Index) {
    switch (Index) {
    case dialogs::picSensorWarning:
        return Warning;
    case dialogs::picSensorFine:
        return Check;
    case dialogs::picSensorError:
        return Cross;
    case dialogs::picStop:
        return Stop;
    case dialogs::picStart:
        return Play;
    case dialogs::picPause:
        return Pause;
    case dialogs::picLedIdle:
        return LedIdle;
    case dialogs::picLedReading:
        return LedRead;
    case dialogs::picLedPaused:
        return LedPaused;
    case dialogs::picSavePicture:
        return SavePicture;
    case dialogs::picAlarmOption:
        return Bell;
    case dialogs::picOptions:
        return Gear;
    case dialogs::picLog:
        return Log;
    case dialogs::picExit:
        return Exit;
    case dialogs::picManager:
        return Manager;
    case dialogs::picSound:
        return Speaker;
    case dialogs::picHelp:
        return Help;
    case dialogs::picPrint:
        return Printer;
    case dialogs::picHighAlarm:
        return ThermoHigh;
    case dialogs::picLowAlarm:
        return ThermoLow;
    case dialogs::picLowPortBit:
        return LowPort;
    case dialogs::picHighPortBit:
        return HighPort;
    case dialogs::picLowSwitch:
        return LowSwitch;
    case dialogs::picHighSwitch:
        return HighSwitch;
    case dialogs::picLedConverting:
        return LedConvert;
    case dialogs::picJournal:
        return Journal;
    case dialogs::picChart:
        return Chart;
    case dialogs::picAbout:
        return About;
    default:
        return nullptr;
    }
}

void Thermometer(QPainter& P, QColor Fill, double Level) {
    P.setPen(QPen(Dark, 1.3));
    P.setBrush(Qt::white);
    P.drawRoundedRect(QRectF(12, 2, 8, 22), 4, 4);
    Disc(P, Fill, {16, 25}, 5.5);
    P.setPen(Qt::NoPen);
    P.setBrush(Fill);
    const double Top = 22 - Level * 17;
    P.drawRect(QRectF(14.3, Top, 3.4, 24 - Top));
}
void ThermoPlus(QPainter& P) {
    Thermometer(P, Red, 0.8);
}
void ThermoMinus(QPainter& P) {
    Thermometer(P, Blue, 0.25);
}
void ThermoZero(QPainter& P) {
    Thermometer(P, Grey, 0.5);
}
void AlarmArrow(QPainter& P, bool Up) {
    const QColor C = Up ? Red : Blue;
    P.setPen(QPen(C.darker(130), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(C);
    if (Up)
        P.drawPolygon(
            QPolygonF({{16, 2}, {29, 17}, {21, 17}, {21, 30}, {11, 30}, {11, 17}, {3, 17}}));
    else
        P.drawPolygon(
            QPolygonF({{16, 30}, {29, 15}, {21, 15}, {21, 2}, {11, 2}, {11, 15}, {3, 15}}));
}
// A thermometer with a mark at its side: a cross for a failed reading, a bar at the top for the
// log's maximum, at the bottom for its minimum.
void ThermoError(QPainter& P) {
    Thermometer(P, Grey, 0.0);
    P.setPen(QPen(Red, 3, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(22, 4), QPointF(30, 12));
    P.drawLine(QPointF(30, 4), QPointF(22, 12));
}
void ThermoMaximum(QPainter& P) {
    Thermometer(P, Red, 0.95);
    P.setPen(QPen(Red.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(23, 3), QPointF(30, 3));
    P.drawLine(QPointF(26.5, 3), QPointF(26.5, 12));
}
void ThermoMinimum(QPainter& P) {
    Thermometer(P, Blue, 0.05);
    P.setPen(QPen(Blue.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(23, 28), QPointF(30, 28));
    P.drawLine(QPointF(26.5, 19), QPointF(26.5, 28));
}
void ThermoHigh(QPainter& P) {
    AlarmArrow(P, true);
}
void ThermoLow(QPainter& P) {
    AlarmArrow(P, false);
}

TPainter ThermoPainter(int Index) {
    switch (Index) {
    case dialogs::thermoFailed:
        return ThermoError;
    case dialogs::thermoAboveZero:
        return ThermoPlus;
    case dialogs::thermoBelowZero:
        return ThermoMinus;
    case dialogs::thermoHighAlarm:
        return ThermoHigh;
    case dialogs::thermoLowAlarm:
        return ThermoLow;
    case dialogs::thermoLogMaximum:
        return ThermoMaximum;
    case dialogs::thermoLogMinimum:
        return ThermoMinimum;
    case dialogs::thermoAtZero:
        return ThermoZero;
    default:
        return nullptr;
    }
}

void Paint(QPainter& P, TPainter Draw, int Size) {
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::TextAntialiasing);
    P.scale(Size / 32.0, Size / 32.0);
    Draw(P);
}

QPixmap Render(TPainter Draw, int Size, qreal Dpr) {
    QPixmap Pix(QSize(Size, Size) * Dpr);
    Pix.setDevicePixelRatio(Dpr);
    Pix.fill(Qt::transparent);
    if (!Draw)
        return Pix;
    QPainter P(&Pix);
    Paint(P, Draw, Size);
    return Pix;
}

} // namespace

QPixmap MainImage(int Index, int Size, qreal Dpr) {
    return Render(MainPainter(Index), Size, Dpr);
}

QPixmap ThermoImage(int Index, int Size, qreal Dpr) {
    return Render(ThermoPainter(Index), Size, Dpr);
}

QIcon MainIcon(int Index) {
    QIcon Icon;
    for (int Size : {16, 24, 32, 48})
        for (qreal Dpr : {1.0, 2.0})
            Icon.addPixmap(MainImage(Index, Size, Dpr));
    return Icon;
}

QIcon AppIcon() {
    QIcon Icon;
    for (int Size : {16, 32, 48, 64, 128})
        Icon.addPixmap(Render(ThermoPlus, Size, 1.0));
    return Icon;
}

void PaintAppIcon(QPainter& P, int Size) {
    Paint(P, ThermoPlus, Size);
}

} // namespace vantrel::app

#pragma once
// A 16 x 16 icon that shows a temperature as LED-like digits: one decimal below 100, whole
// degrees from 100 to 999, a minus stroke for negative values. The tray shows one sensor this way.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPoint>

#include <vector>

namespace vantrel::app {

// Where the parts of a value go on the 24 x 24 drawing canvas.
struct TLedLayout {
    struct TDigit {
        int Value;
        QPoint Origin;
    };
    bool Minus = false; // stroke (0,12)-(3,12)
    bool Point = false; // square (16,19)-(17,20)
    std::vector<TDigit> Digits;
};

// Layout of Value; |Value| must be 999 or less.
TLedLayout LedLayout(double Value, bool LeadZero);
// The polyline of one digit relative to its origin; empty for anything but 0..9.
std::vector<QPoint> LedDigitPoints(int Digit);

class TLedIcon {
public:
    QColor LedColor = Qt::black;
    bool LeadZero = false;

    // Both do nothing when |Value| > 999 (no room for the digits).
    void AddValue(double Value);
    void ReplaceValue(int ImageIndex, double Value);
    int Count() const { return static_cast<int>(Images.size()); }
    // Icon stays unchanged when ImageIndex names no image.
    void GetIcon(int ImageIndex, QIcon& Icon) const;
    const QImage& Image(int ImageIndex) const { return Images.at(static_cast<size_t>(ImageIndex)); }

private:
    QImage DrawValue(double Value) const;
    std::vector<QImage> Images;
};

} // namespace vantrel::app

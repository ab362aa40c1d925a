#pragma once
// The program's own pictures, drawn with vector shapes so they stay sharp at any scale.
// Indices are those of the main image list and of the thermometer image list.

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace vantrel::app {

// Main image list: 0 sensor fine, 1 sensor error, 2 stop, 3 start, 4 pause, 5 activity idle,
// 6 activity reading, 7 activity paused, 9 save picture, 10 alarm option, 11 options,
// 12 log, 14 exit, 15 sensor manager, 16 sound, 19 help, 22 print, 23 high alarm, 24 low alarm,
// 25 low-alarm port bit,
// 26 high-alarm port bit, 27 low-alarm switch, 28 high-alarm switch, 29 activity converting,
// 31 journal, 32 chart, 33 about.
QIcon MainIcon(int Index);
QPixmap MainImage(int Index, int Size, qreal DevicePixelRatio = 1.0);

// Thermometer image list: 0 failed reading, 1 above zero, 2 below zero, 3 high alarm, 4 low alarm,
// 5 maximum of a log, 6 minimum of a log, 7 at zero.
QPixmap ThermoImage(int Index, int Size, qreal DevicePixelRatio = 1.0);

// The application's own icon, and the same picture drawn on a Size x Size canvas (for the icon
// files of the desktop's theme).
QIcon AppIcon();
void PaintAppIcon(QPainter& P, int Size);

} // namespace vantrel::app

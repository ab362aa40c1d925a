#pragma once
// The program's own pictures, drawn with vector shapes so they stay sharp at any scale.
// Their numbers are those of dialogs/Pictures.h.

#include "dialogs/Pictures.h"

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace vantrel::app {

// The pictures at a size in device-independent pixels; an unknown number draws nothing.
QIcon MainIcon(int Index);
QPixmap MainImage(int Index, int Size, qreal DevicePixelRatio = 1.0);
QPixmap ThermoImage(int Index, int Size, qreal DevicePixelRatio = 1.0);

// The application's own icon, and the same picture drawn on a Size x Size canvas (for the icon
// files of the desktop's theme).
QIcon AppIcon();
void PaintAppIcon(QPainter& P, int Size);

} // namespace vantrel::app

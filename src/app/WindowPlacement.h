#pragma once
// Where a window opens: a saved placement may come from another screen, another scale or
// another desktop, so it is fitted to the screen the window opens on.

#include <QMargins>
#include <QRect>

namespace vantrel::app {

// Wanted (the window's inside, without its frame) made no larger than the available area less
// the window manager's Frame (the title bar on top), then moved the least distance that puts
// the whole framed window inside.
QRect FitOnScreen(QRect Wanted, const QRect& Available, const QMargins& Frame);

// A window of Size in the middle of the available area, fitted as above.
QRect CentredOnScreen(const QSize& Size, const QRect& Available, const QMargins& Frame);

} // namespace vantrel::app

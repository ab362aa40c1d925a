#include "app/WindowPlacement.h"

#include <algorithm>

namespace vantrel::app {

QRect FitOnScreen(QRect Wanted, const QRect& Available, const QMargins& Frame) {
    const QRect Area = Available.marginsRemoved(Frame);
    if (Area.isEmpty())
        return Wanted;
    Wanted.setWidth(std::min(Wanted.width(), Area.width()));
    Wanted.setHeight(std::min(Wanted.height(), Area.height()));
    Wanted.moveLeft(std::clamp(Wanted.left(), Area.left(), Area.right() - Wanted.width() + 1));
    Wanted.moveTop(std::clamp(Wanted.top(), Area.top(), Area.bottom() - Wanted.height() + 1));
    return Wanted;
}

QRect CentredOnScreen(const QSize& Size, const QRect& Available, const QMargins& Frame) {
    QRect Wanted(QPoint(0, 0), Size);
    Wanted.moveCenter(Available.marginsRemoved(Frame).center());
    return FitOnScreen(Wanted, Available, Frame);
}

} // namespace vantrel::app

#include "app/ThemeColours.h"

#include "dialogs/ColorList.h"

namespace vantrel::app {

bool IsDark(const QPalette& Palette) {
    return Palette.color(QPalette::Window).lightness() < 128;
}

QColor ThemeColour(uint32_t Stored, uint32_t BuiltIn, QPalette::ColorRole Role,
                   const QPalette& Palette) {
    if (Stored == dialogs::ColorDefault || (Stored == BuiltIn && IsDark(Palette)))
        return Palette.color(Role);
    return dialogs::ColorOf(Stored);
}

} // namespace vantrel::app

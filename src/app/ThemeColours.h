#pragma once
// The colours of the table, chart and status bar on the desktop's theme. The settings keep the
// colours the user chose; a colour still at its built-in value follows a dark theme instead of
// drawing black text on a light grey box in the middle of dark windows.

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace vantrel::app {

// A palette whose windows are dark (light text on a dark background).
bool IsDark(const QPalette& Palette);

// The colour to draw: the palette's Role for "Default", and for a colour still at its built-in
// value on a dark palette; the stored colour otherwise.
QColor ThemeColour(uint32_t Stored, uint32_t BuiltIn, QPalette::ColorRole Role,
                   const QPalette& Palette);

} // namespace vantrel::app

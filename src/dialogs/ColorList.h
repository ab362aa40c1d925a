#pragma once
// Colour numbers as the settings file keeps them, and the colour list that edits them.
//
// A plain colour is 0x00BBGGRR. A value with the high byte 0xFF is a system colour: its low
// byte is the index of a role of the desktop's palette (window, button face, highlight ...).
// 0x1FFFFFFF is "None" and 0x20000000 "Default". The list names the standard colours and the
// theme's roles (a language file renames them), offers "(Other...)" for the colour dialog and
// shows any other colour, a role of another desktop among them, as "$" followed by its eight
// hexadecimal digits.

#include <QColor>
#include <QComboBox>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vantrel::dialogs {

inline constexpr uint32_t SystemColorFlag = 0xFF000000u;
inline constexpr uint32_t ColorNone = 0x1FFFFFFFu;
inline constexpr uint32_t ColorDefault = 0x20000000u;

struct TNamedColor {
    uint32_t Value;
    const char* Name;
};

// The named colours in the order the list shows them.
std::span<const TNamedColor> NamedColors();
// The colour a colour number stands for; system colours come from the application's palette.
QColor ColorOf(uint32_t Value);
// The colour number of a plain colour.
uint32_t ColorNumber(const QColor& Color);
// What the list shows for a colour without a language file: its built-in name, or "$" and
// eight upper-case hex digits.
std::string ColorDisplayName(uint32_t Value);

// A drop-down list of colours with a swatch before each name. Choosing "(Other...)" asks
// PickColor (the colour dialog unless set) for a colour, which joins the list as a custom
// colour.
class TColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* Parent = nullptr);
    // Selects the colour, adding it as a custom colour when the list does not have it.
    void SetSelected(uint32_t Value);
    uint32_t Selected() const { return Current; }
    std::function<std::optional<uint32_t>(uint32_t Current)> PickColor;

signals:
    // The user chose a colour (not emitted by SetSelected).
    void ColorChosen(uint32_t Value);

private:
    void Activated(int Index);
    int AddColor(uint32_t Value, const QString& Name, int At);
    int OtherIndex = -1;
    uint32_t Current = 0;
};

} // namespace vantrel::dialogs

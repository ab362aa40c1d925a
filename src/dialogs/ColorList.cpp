#include "dialogs/ColorList.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <array>
#include <cstdio>

namespace vantrel::dialogs {

namespace {

constexpr uint32_t Sys(uint32_t Index) {
    return SystemColorFlag | Index;
}

constexpr std::array<TNamedColor, 54> Named{{
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xC0C0C0, "Light Gray"},
    {0x808080, "Dark Gray"},
    {0xFFFFFF, "White"},
    {0xC0DCC0, "Money Green"},
    {0xF0CAA6, "Sky Blue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "Medium Gray"},
    {Sys(0), "ScrollBar"},
    {Sys(1), "Background"},
    {Sys(2), "Active Caption"},
    {Sys(3), "Inactive Caption"},
    {Sys(4), "Menu"},
    {Sys(5), "Window"},
    {Sys(6), "Window Frame"},
    {Sys(7), "Menu Text"},
    {Sys(8), "Window Text"},
    {Sys(9), "Caption Text"},
    {Sys(10), "Active Border"},
    {Sys(11), "Inactive Border"},
    {Sys(12), "Application Workspace"},
    {Sys(13), "Highlight"},
    {Sys(14), "Highlight Text"},
    {Sys(15), "Button Face"},
    {Sys(16), "Button Shadow"},
    {Sys(17), "Gray Text"},
    {Sys(18), "Button Text"},
    {Sys(19), "Inactive Caption Text"},
    {Sys(20), "Button Highlight"},
    {Sys(21), "3D Dark Shadow"},
    {Sys(22), "3D Light"},
    {Sys(23), "Info Text"},
    {Sys(24), "Info Background"},
    {Sys(26), "Hot Light"},
    {Sys(27), "Gradient Active Caption"},
    {Sys(28), "Gradient Inactive Caption"},
    {Sys(29), "Menu Highlight"},
    {Sys(30), "MenuBar"},
    {ColorNone, "None"},
    {ColorDefault, "Default"},
}};

// The palette role that plays the part of each system colour on this desktop.
QColor SystemColor(uint32_t Index) {
    const QPalette P = QApplication::palette();
    using R = QPalette::ColorRole;
    switch (Index) {
    case 0:  // scroll bar
    case 12: // application workspace
    case 28: // gradient inactive caption
        return P.color(R::Mid);
    case 1:  // desktop background
    case 16: // button shadow
        return P.color(R::Dark);
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient active caption
    case 29: // menu highlight
        return P.color(R::Highlight);
    case 3: // inactive caption
        return P.color(QPalette::Inactive, R::Highlight);
    case 5: // window
        return P.color(R::Base);
    case 6:  // window frame
    case 21: // 3D dark shadow
        return P.color(R::Shadow);
    case 7: // menu text
        return P.color(R::WindowText);
    case 8: // window text
        return P.color(R::Text);
    case 9:  // caption text
    case 14: // highlight text
        return P.color(R::HighlightedText);
    case 17: // gray text
        return P.color(QPalette::Disabled, R::Text);
    case 18: // button text
        return P.color(R::ButtonText);
    case 19: // inactive caption text
        return P.color(QPalette::Inactive, R::HighlightedText);
    case 20: // button highlight
        return P.color(R::Light);
    case 22: // 3D light
        return P.color(R::Midlight);
    case 23: // info text
        return P.color(R::ToolTipText);
    case 24: // info background
        return P.color(R::ToolTipBase);
    case 26: // hot light
        return P.color(R::Link);
    case 15: // button face
        return P.color(R::Button);
    default: // menu, borders, menu bar and anything unknown
        return P.color(R::Window);
    }
}

QIcon Swatch(uint32_t Value) {
    QPixmap Pix(16, 12);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setPen(Qt::black);
    if (Value == ColorNone) {
        P.setBrush(Qt::NoBrush);
        P.drawRect(0, 0, 15, 11);
        P.drawLine(0, 11, 15, 0);
    } else {
        P.setBrush(ColorOf(Value));
        P.drawRect(0, 0, 15, 11);
    }
    return QIcon(Pix);
}

} // namespace

std::span<const TNamedColor> NamedColors() {
    return Named;
}

QColor ColorOf(uint32_t Value) {
    if (Value == ColorNone)
        return QApplication::palette().color(QPalette::Base);
    if (Value == ColorDefault)
        return QApplication::palette().color(QPalette::Window);
    if ((Value & 0xFF000000u) == SystemColorFlag)
        return SystemColor(Value & 0xFF);
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

uint32_t ColorNumber(const QColor& Color) {
    return static_cast<uint32_t>(Color.red()) | (static_cast<uint32_t>(Color.green()) << 8) |
           (static_cast<uint32_t>(Color.blue()) << 16);
}

std::string ColorDisplayName(uint32_t Value) {
    for (const TNamedColor& C : Named)
        if (C.Value == Value)
            return C.Name;
    char Text[16];
    std::snprintf(Text, sizeof Text, "$%08X", Value);
    return Text;
}

TColorBox::TColorBox(QWidget* Parent) : QComboBox(Parent) {
    setMaxVisibleItems(20);
    // By name, not by value: "Light Gray" and "Dark Gray" share their values with others.
    for (const TNamedColor& C : Named)
        AddColor(C.Value, QString::fromUtf8(C.Name), count());
    OtherIndex = count();
    addItem(QStringLiteral("(Other...)"));
    setCurrentIndex(0);
    connect(this, &QComboBox::activated, this, &TColorBox::Activated);
}

int TColorBox::AddColor(uint32_t Value, const QString& Name, int At) {
    insertItem(At, Swatch(Value), Name, QVariant::fromValue(Value));
    if (At <= OtherIndex)
        ++OtherIndex;
    return At;
}

void TColorBox::SetSelected(uint32_t Value) {
    Current = Value;
    int Index = -1;
    for (int I = 0; I < count() && Index < 0; ++I)
        if (I != OtherIndex && itemData(I).value<uint32_t>() == Value)
            Index = I;
    // Custom colours follow "(Other...)".
    if (Index < 0)
        Index = AddColor(Value, QString::fromStdString(ColorDisplayName(Value)), count());
    setCurrentIndex(Index);
}

void TColorBox::Activated(int Index) {
    if (Index != OtherIndex) {
        Current = itemData(Index).value<uint32_t>();
        emit ColorChosen(Current);
        return;
    }
    std::optional<uint32_t> Picked;
    if (PickColor) {
        Picked = PickColor(Current);
    } else {
        const QColor C = QColorDialog::getColor(ColorOf(Current), this);
        if (C.isValid())
            Picked = ColorNumber(C);
    }
    if (!Picked) {
        SetSelected(Current);
        return;
    }
    SetSelected(*Picked);
    emit ColorChosen(Current);
}

} // namespace vantrel::dialogs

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

// The standard colours once each, and the roles of the desktop's theme; a language file names
// them in its own words (the lists' "Items.Strings").
constexpr std::array<TNamedColor, 31> Named{{
    {0x000000, "Чёрный"},
    {0x000080, "Бордовый"},
    {0x008000, "Зелёный"},
    {0x008080, "Оливковый"},
    {0x800000, "Тёмно-синий"},
    {0x800080, "Пурпурный"},
    {0x808000, "Сине-зелёный"},
    {0x808080, "Серый"},
    {0xC0C0C0, "Серебристый"},
    {0x0000FF, "Красный"},
    {0x00FF00, "Салатовый"},
    {0x00FFFF, "Жёлтый"},
    {0xFF0000, "Синий"},
    {0xFF00FF, "Фуксия"},
    {0xFFFF00, "Голубой"},
    {0xFFFFFF, "Белый"},
    {0xC0DCC0, "Светло-зелёный"},
    {0xF0CAA6, "Небесно-голубой"},
    {0xF0FBFF, "Кремовый"},
    {0xA4A0A0, "Средне-серый"},
    {Sys(5), "Окно (тема)"},
    {Sys(8), "Текст окна (тема)"},
    {Sys(15), "Кнопка (тема)"},
    {Sys(18), "Текст кнопки (тема)"},
    {Sys(13), "Выделение (тема)"},
    {Sys(14), "Текст выделения (тема)"},
    {Sys(24), "Подсказка (тема)"},
    {Sys(23), "Текст подсказки (тема)"},
    {Sys(17), "Неактивный текст (тема)"},
    {ColorNone, "Нет"},
    {ColorDefault, "По умолчанию"},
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
    for (const TNamedColor& C : Named)
        AddColor(C.Value, QString::fromUtf8(C.Name), count());
    OtherIndex = count();
    addItem(QStringLiteral("(Другой...)"));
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

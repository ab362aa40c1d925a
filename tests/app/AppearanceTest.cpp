// What the windows look like where it can be measured: captions that fit, scale ends that are
// labelled, icons that stay visible on a selected row.

#include "FormFixture.h"

#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/ThemeColours.h"
#include "app/ThermometerWindow.h"
#include "dialogs/ColorList.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace vantrel;

namespace {

class Appearance : public test::TFormTest {};

TEST_F(Appearance, EveryTableCaptionFitsItsColumnAlsoAfterTheCaptionChanges) {
    app::TMainWindow& F = Create();
    auto* Grid = F.findChild<app::TSensorTableView*>();
    ASSERT_NE(Grid, nullptr);
    QHeaderView* Header = Grid->horizontalHeader();
    QAbstractItemModel* Model = Grid->model();
    const auto ExpectFits = [&](const char* When) {
        for (int I = 0; I < Model->columnCount(); ++I) {
            const QString Text = Model->headerData(I, Qt::Horizontal).toString();
            // The header's style puts 4 pixels on either side of the text.
            EXPECT_GE(Header->sectionSize(I), Header->fontMetrics().horizontalAdvance(Text) + 8)
                << When << ": " << Text.toStdString();
        }
    };
    ExpectFits("built-in captions");
    // A language whose captions are longer, in the columns the user cannot widen.
    for (int I : {0, 6, 7})
        Model->setHeaderData(I, Qt::Horizontal, QStringLiteral("Zustandsanzeige des Sensors"));
    ExpectFits("longer captions");
}

TEST(SensorCells, IconCellsOfASelectedRowAreOnlyTintedWhileTextCellsAreHighlighted) {
    app::TSensorTableModel Model;
    Model.SetRowCount(2);
    app::TSensorTableView View;
    View.setModel(&Model);
    View.setItemDelegate(
        new app::TSensorCellDelegate([](QPainter&, int, int, const QRect&) {}, &View));
    View.setStyleSheet(QStringLiteral(
        "QTableView{background:white;selection-background-color:teal;selection-color:white;}"));
    View.resize(900, 120);
    View.selectRow(0);
    const QImage Image = View.viewport()->grab().toImage();
    const auto Colour = [&](int Col) {
        return Image.pixelColor(View.columnViewportPosition(Col) + View.columnWidth(Col) / 2,
                                View.rowViewportPosition(0) + 10);
    };
    EXPECT_EQ(Colour(1), QColor(Qt::darkCyan)); // teal
    for (int Col : {0, 6, 7}) {
        const QColor C = Colour(Col);
        EXPECT_GT(C.lightness(), 180) << Col;
        EXPECT_NE(C, QColor(Qt::white)) << Col; // the row still shows as selected
    }
}

TEST(ThermometerGauge, BothScaleEndsAreLabelledAndEveryLabelFitsInside) {
    struct TCase {
        double Minimum, Maximum;
        int Step;
    };
    // Fahrenheit of -50..50 °C, whose ends fall between steps; the default; a reversed range.
    for (const TCase& C : {TCase{-58, 122, 10}, TCase{-50, 50, 10}, TCase{50, -55, 10}}) {
        app::TThermoGauge Gauge;
        Gauge.resize(160, 387);
        Gauge.Minimum = C.Minimum;
        Gauge.Maximum = C.Maximum;
        Gauge.Step = C.Step;
        const auto Labels = Gauge.ScaleLabels();
        ASSERT_GE(Labels.size(), 2u);
        EXPECT_EQ(Labels[0].Text, QString::number(C.Maximum));
        EXPECT_EQ(Labels[1].Text, QString::number(C.Minimum));
        const QFontMetrics FM(Gauge.font());
        for (size_t I = 0; I < Labels.size(); ++I) {
            const auto& L = Labels[I];
            EXPECT_TRUE(QRectF(Gauge.rect()).contains(L.Rect)) << L.Text.toStdString();
            EXPECT_GE(L.Rect.width(), FM.horizontalAdvance(L.Text)) << L.Text.toStdString();
            for (size_t J = 0; J < I; ++J)
                EXPECT_FALSE(L.Rect.intersects(Labels[J].Rect))
                    << L.Text.toStdString() << " over " << Labels[J].Text.toStdString();
        }
    }
}

TEST(ThermometerWindow, IsWideEnoughForTheSensorsNameInTheTitleBarsFont) {
    devices::TSensorInfo Sensor{devices::TRom{0x28, 1, 2, 3, 4, 5, 6, 7}};
    Sensor.Name = "Boiler room, return pipe";
    app::TThermometerSetup S;
    S.SavedScale = [] { return std::nullopt; };
    S.Sensor = [&](int) { return &Sensor; };
    app::TThermometerWindow Window(S);
    Window.SensorIndex = 0;
    Window.FormShow();
    const QFontMetrics Title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GT(Window.width(), Title.horizontalAdvance(QString::fromStdString(Sensor.Name)) + 50);
    EXPECT_EQ(Window.windowTitle(), QString::fromStdString(Sensor.Name));
}

} // namespace

namespace {

// A dark desktop theme for one test, the light one back after it.
class DarkTheme : public test::TFormTest {
protected:
    QPalette Light = QApplication::palette();
    void SetUp() override {
        QPalette Dark;
        Dark.setColor(QPalette::Window, QColor(40, 40, 40));
        Dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        Dark.setColor(QPalette::Base, QColor(25, 25, 25));
        Dark.setColor(QPalette::Text, QColor(220, 220, 220));
        Dark.setColor(QPalette::Button, QColor(55, 55, 55));
        Dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        QApplication::setPalette(Dark);
    }
    void TearDown() override {
        Form.reset();
        QApplication::setPalette(Light);
    }
};

} // namespace

TEST(ThemeColours, BuiltInColoursFollowADarkThemeAndChosenOnesStay) {
    QPalette Dark;
    Dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QPalette Light;
    Light.setColor(QPalette::Window, QColor(239, 239, 239));
    const uint32_t Silver = 0xC0C0C0, Navy = 0x800000; // stored as 0x00BBGGRR
    struct TCase {
        uint32_t Stored;
        const QPalette& Palette;
        QColor Shown;
    };
    const TCase Cases[] = {
        {Silver, Dark, QColor(40, 40, 40)},     // still the built-in colour: the theme's
        {Silver, Light, QColor(192, 192, 192)}, // a light theme keeps the built-in colour
        {Navy, Dark, QColor(0, 0, 128)},        // the user's choice stays
        {dialogs::ColorDefault, Light, QColor(239, 239, 239)},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(app::ThemeColour(C.Stored, Silver, QPalette::Window, C.Palette), C.Shown)
            << std::hex << C.Stored;
}

TEST_F(DarkTheme, TheChartAndTheThermometerDrawInTheThemesColours) {
    app::TMainWindow& F = Create();
    const QPalette P = QApplication::palette();
    EXPECT_EQ(F.Chart().axisRect()->backgroundBrush().color(), P.color(QPalette::Window));
    EXPECT_EQ(F.Chart().xAxis->tickLabelColor(), P.color(QPalette::WindowText));
    // A colour the user chose is kept.
    F.Settings.ChartBGColor = 0x008000;
    F.ApplyColors();
    EXPECT_EQ(F.Chart().axisRect()->backgroundBrush().color(), QColor(0, 128, 0));

    // The thermometer's scale and caption are drawn in the theme's text colour.
    app::TThermoGauge Gauge;
    Gauge.resize(160, 360);
    Gauge.Caption = QStringLiteral("20°C");
    QImage Image(Gauge.size(), QImage::Format_RGB32);
    Gauge.render(&Image);
    const QColor Text = P.color(QPalette::WindowText);
    bool Ink = false, Black = false;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < 80; ++X) { // left of the tube: the scale's marks and labels
            const QColor C(Image.pixel(X, Y));
            Ink = Ink ||
                  (std::abs(C.red() - Text.red()) < 30 && std::abs(C.green() - Text.green()) < 30);
            Black = Black || C.lightness() < 20;
        }
    EXPECT_TRUE(Ink);
    EXPECT_FALSE(Black);
}

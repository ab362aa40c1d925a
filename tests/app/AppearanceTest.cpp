// What the windows look like where it can be measured: captions that fit, scale ends that are
// labelled, icons that stay visible on a selected row.

#include "FormFixture.h"

#include "app/SensorTable.h"
#include "app/ThermometerWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace vantrel;

namespace {

class Appearance : public test::FormTest {};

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
    struct Case {
        double Minimum, Maximum;
        int Step;
    };
    // Fahrenheit of -50..50 °C, whose ends fall between steps; the default; a reversed range.
    for (const Case& C : {Case{-58, 122, 10}, Case{-50, 50, 10}, Case{50, -55, 10}}) {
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
    test::TempDir Dir;
    app::TThermometerSetup S;
    S.SettingsFile = Dir.File("Vantrel.INI");
    S.Sensor = [&](int) { return &Sensor; };
    app::TThermometerWindow Window(S);
    Window.SensorIndex = 0;
    Window.FormShow();
    const QFontMetrics Title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GT(Window.width(), Title.horizontalAdvance(QString::fromStdString(Sensor.Name)) + 50);
    EXPECT_EQ(Window.windowTitle(), QString::fromStdString(Sensor.Name));
}

} // namespace

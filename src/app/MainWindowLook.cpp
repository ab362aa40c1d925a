// The window's colours, which follow the desktop's theme where the settings keep the built-in
// ones, and which of its parts show.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/ThemeColours.h"

#include <QAction>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

namespace vantrel::app {

// Pushes the settings' colours into the chart, table, toolbar and status bar, and shows or hides
// those same parts by the view menu's check marks. ApplyColors reads the palette afresh on each
// call, and changeEvent repeats it when the desktop's palette changes. Both it and ApplyView need
// the widgets to exist already.
void TMainWindow::ApplyColors() {
    // A default-constructed settings object supplies the built-in colours; the member pointer
    // reads the same key from both objects, so the pair handed to ThemeColour belongs together.
    const config::TSettings BuiltIn;
    const QPalette Theme = palette();
    const auto Colour = [&](uint32_t config::TSettings::*Key, QPalette::ColorRole Role) {
        return ThemeColour(Settings.*Key, BuiltIn.*Key, Role, Theme);
    };
    using R = QPalette::ColorRole;
    using T = config::TSettings;
    ChartView->SetColours(Colour(&T::ChartBGColor, R::Window),
                          Colour(&T::ChartFontColor, R::WindowText),
                          Colour(&T::ChartGridColor, R::WindowText));
    ChartView->replot(QCustomPlot::rpQueuedReplot);
    const QColor Bg = Colour(&T::TableBGColor, R::Base), Fix = Colour(&T::TableFixColor, R::Button),
                 Font = Colour(&T::TableFontColor, R::Text),
                 FixFont = Colour(&T::TableFixFontColor, R::ButtonText);
    // The arguments fill %1 to %8 in order, so a new colour has to be added at the matching place.
    // The header's borders (%5) are a darker shade of its own background and need no setting.
    SensorGrid->setStyleSheet(
        QStringLiteral("QTableView{background:%1;color:%3;gridline-color:%6;"
                       "selection-background-color:%7;selection-color:%8;}"
                       "QHeaderView::section{background:%2;color:%4;padding:2px 4px;"
                       "border:none;border-right:1px solid %5;border-bottom:1px solid %5;}")
            .arg(Bg.name(), Fix.name(), Font.name(), FixFont.name(), Fix.darker(130).name(),
                 Theme.color(R::Mid).name(), Theme.color(R::Highlight).name(),
                 Theme.color(R::HighlightedText).name()));
    Table().SetColours(Font);
    MainTool->setStyleSheet(
        QStringLiteral("QToolBar{background:%1;border:none;spacing:2px;}").arg(Bg.name()));
    Panels->SetColours(Colour(&T::StatusBGColor, R::Window),
                       Colour(&T::StatusFontColor, R::WindowText),
                       Colour(&T::StatusProgress, R::Highlight));
}

void TMainWindow::changeEvent(QEvent* Event) {
    QMainWindow::changeEvent(Event);
    // A palette change can arrive while the window is still being built, before these parts are
    // made.
    if (Event->type() == QEvent::PaletteChange && ChartView && MainTool && Panels)
        ApplyColors();
}

void TMainWindow::ApplyView() {
    SensorGrid->setVisible(ViewItems[0]->isChecked());
    statusBar()->setVisible(ViewItems[1]->isChecked());
    ChartView->setVisible(ViewItems[2]->isChecked());
    MainTool->setVisible(ViewItems[3]->isChecked());
    if (ViewItems[2]->isChecked()) {
        // Leaves the lower part at least 100 pixels even when the splitter is still small: with
        // SplitterTop 300 and a height of 250, Total is 400 and the sizes are 300 and 100.
        const int Total = std::max(Splitter1->height(), Settings.SplitterTop + 100);
        Splitter1->setSizes({Settings.SplitterTop, Total - Settings.SplitterTop});
    }
}

} // namespace vantrel::app

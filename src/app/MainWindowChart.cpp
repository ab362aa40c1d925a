// The main window's chart: its title, series, limits, hint, pictures and printout.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/ChartMath.h"
#include "app/HelpPages.h"
#include "app/Images.h"
#include "app/ErrorTexts.h"
#include "app/HelpWindow.h"
#include "app/JournalWindow.h"
#include "app/MonitorBridge.h"
#include "app/Mnemonics.h"
#include "app/ThemeColours.h"
#include "app/WindowPlacement.h"
#include "app/PortDiagnosis.h"
#include "app/SensorChart.h"
#include "app/StatePresentation.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/ThermometerWindow.h"
#include "config/Autostart.h"
#include "dialogs/ColorList.h"
#include "dialogs/LogViewer.h"
#include "dialogs/PageSetupDialog.h"
#include "dialogs/SensorManager.h"
#include "lang/Catalogue.h"
#include "log/DateFormat.h"
#include "log/LogViewerLogic.h"
#include "platform/DateTime.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QSvgGenerator>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::app {

using devices::atError;
using devices::atHigh;
using devices::atLow;
using devices::atNormal;
using devices::atOff;
using devices::TSensorInfo;
using namespace window;

// ---------------------------------------------------------------------------------------------
// Chart

void TMainWindow::SetChartTitle() {
    ChartDate = Pump.Now();
    const int Scale = Settings.TempFormat == 1 ? 24 : Settings.TempFormat == 2 ? 25 : 26;
    ChartView->SetTitle(Mes(27) + Q(log::FormatDateTime("dd mmmm yyyy", ChartDate)) + " (" +
                     Mes(Scale) + ")");
    ChartView->SetValueUnit(
        Q(std::string(devices::TempUnit(static_cast<devices::TTempFormat>(Settings.TempFormat)))));
}

void TMainWindow::PrepareChart() {
    SetChartTitle();
    if (Settings.LeftAxisMax < Settings.LeftAxisMin)
        std::swap(Settings.LeftAxisMax, Settings.LeftAxisMin);
    ChartView->SetLegendShown(Settings.LegendVisible);
    ChartView->yAxis->setRange(Settings.LeftAxisMin - 0.5, Settings.LeftAxisMax + 0.5);
    ChartView->SetGrids(Settings.LeftAxisGrid, Settings.BottomAxisGrid);
    ChartView->SetBottomTicks(Settings.BottomAxisTicks, Settings.BottomAxisMinor);
    ChartView->SetAxesVisible(false);
    ChartView->replot(QCustomPlot::rpQueuedReplot);
}

void TMainWindow::ShowChartHint() {
    // Sensors found by a search start off the chart: an empty chart says where to put them on.
    bool AnyCharted = false;
    for (int I = 0; I < View.Count(); ++I)
        AnyCharted = AnyCharted || SeriesIndexOf(View.Items(I)) != devices::seriesOffChart;
    const bool Monitoring = State == msRunning || State == msPaused;
    ChartView->SetHint(Monitoring && View.Count() > 0 && !AnyCharted ? WindowText("ChartEmpty")
                                                                     : QString());
}

void TMainWindow::ResetChart() {
    ChartView->SetHint(QString());
    ChartView->SetAxesVisible(false);
    ChartView->RemoveAllSeries();
    ChartView->SetTitle(Mes(28));
    for (int I = 0; I < View.Count(); ++I) {
        int& Series = SeriesIndexOf(View.Items(I));
        if (Series != devices::seriesOffChart)
            Series = devices::seriesNone;
    }
    TableModel->RepaintColumn(7);
    ChartView->replot(QCustomPlot::rpQueuedReplot);
}

void TMainWindow::CreateSeries(TSensorInfo* Sensor) {
    const int Index = ChartView->AddSeries(Q(Sensor->Name), Sensor->Enabled);
    SeriesIndexOf(Sensor) = Index;
    Sensor->Settings[devices::swSeriesColor] =
        static_cast<int32_t>(ToTColor(ChartView->SeriesColor(Index)));
    TableModel->RepaintCell(7, View.IndexOf(Sensor));
}

void TMainWindow::AddChartPoint(TSensorInfo* Sensor, int AlarmState, double Value, double Time) {
    int Series = SeriesIndexOf(Sensor);
    if (Series == devices::seriesOffChart)
        return;
    if (Series < 0 || Series >= ChartView->SeriesCount()) {
        if (ChartView->SeriesCount() >= 15)
            return; // at most 15 lines on the chart
        CreateSeries(Sensor);
        Series = SeriesIndexOf(Sensor);
    }
    if (!ViewItems[2]->isChecked())
        return;
    ChartView->SetPointStyle(Series,
                          MarkerState(AlarmState, Value, OptionsOf(Sensor) & 1, Sensor->Enabled));
    // A failed reading is a marked gap; a switched-off sensor's is a plain one.
    if (!devices::IsTemperature(Value) && Sensor->Enabled)
        ChartView->AddFailure(Series, Time);
    else
        ChartView->AddPoint(Series, devices::IsTemperature(Value) ? Value : std::nan(""), Time);
    ChartView->ScrollBottom();
    if (devices::IsTemperature(Value) && Settings.LeftAxisAuto) {
        const TAxisWindow W = LeftWindow(ChartView->Range());
        ChartView->SetLeftRange(W.Min, W.Max);
    }
    ChartView->SetAxesVisible(true);
}

bool TMainWindow::SaveChartPicture(const QString& FileName) {
    // The name's extension decides the format; a name without one of these is refused rather
    // than written in a format it does not name.
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    const int W = ChartView->width(), H = ChartView->height();
    bool Ok = false;
    if (Ext == QLatin1String("svg")) {
        QSvgGenerator Svg;
        Svg.setFileName(FileName);
        Svg.setSize(ChartView->size());
        Svg.setViewBox(QRect(QPoint(0, 0), ChartView->size()));
        Svg.setTitle(ChartView->Title());
        QCPPainter Painter;
        Ok = Painter.begin(&Svg);
        if (Ok) {
            ChartView->toPainter(&Painter, W, H);
            Painter.end();
        }
    } else if (Ext == QLatin1String("png")) {
        Ok = ChartView->savePng(FileName, W, H);
    } else if (Ext == QLatin1String("pdf")) {
        Ok = ChartView->savePdf(FileName, W, H, QCP::epAllowCosmetic,
                                QCoreApplication::applicationName(), ChartView->Title());
    } else if (Ext == QLatin1String("bmp")) {
        Ok = ChartView->saveBmp(FileName, W, H);
    }
    if (Ok)
        Watcher->AddJournalEntry(21, S(FileName));
    return Ok;
}

void TMainWindow::SavePicChartExecute() {
    const QString Name = Setup.Dialogs.PictureFileName();
    if (Name.isEmpty())
        return;
    if (!SaveChartPicture(Name))
        QMessageBox::warning(this, windowTitle(), WindowText("SaveFailed", {Name.toStdString()}));
}

void TMainWindow::PrintChartExecute() {
    QPrinter Printer(QPrinter::ScreenResolution);
    dialogs::TPageSetupDialog Dialog(PrintLayout, Printer.pageLayout(),
                                     QPrinterInfo(Printer).supportedPageSizes(), this);
    TranslateWindow(&Dialog);
    if (!Setup.Dialogs.PageSetup(Dialog, Printer))
        return;
    PrintLayout = Dialog.Layout();
    Printer.setPageLayout(PrintLayout);
    // Without a printer the printout goes to a PDF file that the user names.
    if (Printer.outputFormat() == QPrinter::PdfFormat && Printer.outputFileName().isEmpty()) {
        const QString Name = Setup.Dialogs.PdfFileName();
        if (Name.isEmpty())
            return;
        Printer.setOutputFileName(Name);
    }
    QCPPainter Painter;
    if (!Painter.begin(&Printer)) {
        const QString Target = Printer.outputFileName().isEmpty() ? Printer.printerName()
                                                                   : Printer.outputFileName();
        Setup.Dialogs.Warn(WindowText("PrintFailed", {Target.toStdString()}));
        return;
    }
    Painter.setMode(QCPPainter::pmVectorized);
    Painter.setMode(QCPPainter::pmNoCaching);
    const QRect Page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    const double Scale =
        std::min(Page.width() / double(ChartView->width()), Page.height() / double(ChartView->height()));
    Painter.scale(Scale, Scale);
    ChartView->toPainter(&Painter, ChartView->width(), ChartView->height());
    Painter.end();
}

void TMainWindow::ChartSeriesClicked(int Series, int PointIndex, QPoint Pos) {
    int Found = -1;
    for (int I = 0; I < View.Count(); ++I)
        if (SeriesIndexOf(View.Items(I)) == Series)
            Found = I;
    if (Found < 0 || PointIndex < 0 || PointIndex >= ChartView->PointCount(Series))
        return;
    const double Value = ChartView->PointValue(Series, PointIndex);
    BHint.Position = Pos.x() <= ChartView->width() / 2 ? blnArrowTopRight : blnArrowTopLeft;
    BHint.Title = Mes(5) + " \"" + Q(View.Items(Found)->Name) + "\"";
    BHint.Text =
        QStringList{Mes(29) + ": " +
                    Q(devices::FormatTemp(
                        View.Scale, 3, std::isnan(Value) ? devices::FailedTemperature(0) : Value))};
    const QPoint At = ChartView->mapToGlobal(Pos);
    BHint.PixelCoordinateX = At.x();
    BHint.PixelCoordinateY = At.y();
    BHint.Duration = 1500;
    BHint.Show();
}

void TMainWindow::ChartLegendClicked(int Entry, QPoint Pos) {
    PopupFromTable = false;
    const int Series = ChartView->SeriesCount() - 1 - Entry;
    if (Series < 0)
        return;
    const QString Title = ChartView->SeriesTitle(Series);
    setWindowTitle(Title);
    const int Index = View.IndexOfName(S(Title));
    if (Index < 0)
        return;
    LegendPopupTag = Index;
    LegendPopup->popup(ChartView->mapToGlobal(Pos - QPoint(5, 5)));
}

void TMainWindow::LegendPopupPopup() {
    if (PopupFromTable) {
        const QModelIndexList Rows = SensorGrid->selectionModel()->selectedRows();
        int First = -1;
        for (const QModelIndex& R : Rows)
            if (First < 0 || R.row() < First)
                First = R.row();
        if (First >= 0)
            LegendPopupTag = First;
    }
    const TSensorInfo* Sensor = View.Items(LegendPopupTag);
    if (!Sensor)
        return;
    ShowThermoItem->setChecked(DisplayOf(Sensor) & devices::dispThermometer);
    ShowSensStatusItem->setChecked(DisplayOf(Sensor) & devices::dispStatusBar);
    AlarmOnAction->setChecked(OptionsOf(Sensor) & devices::optAlarm);
    SensorOnAction->setChecked(Sensor->Enabled);
    LogOnAction->setChecked(OptionsOf(Sensor) & devices::optLog);
    SoundOnAction->setChecked(OptionsOf(Sensor) & devices::optSound);
    TrayOnAction->setChecked(LegendPopupTag == TrayObject.SensorIndex);
}

} // namespace vantrel::app

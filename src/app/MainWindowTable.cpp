// The main window's sensor table, status bar, colours and view.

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
// Table

void TMainWindow::CreateObjLst() {
    // Rows beyond MaxSensors are not made, the same limit that UpdateRow and DrawCell apply before
    // they index the arrays of readings and alarms.
    const int Count = std::min(View.Count(), MaxSensors);
    const auto Format = View.Scale;
    // The model gets its size first, as the cells set below belong to these rows.
    TableModel->SetRowCount(Count);
    // The rows are new: no reading is shown in them yet.
    ShownTemp.fill(-10000);
    for (int I = 0; I < Count; ++I) {
        const TSensorInfo* Sensor = View.Items(I);
        const auto [High, Low] = View.GetLimits(I);
        TableModel->SetCell(1, I, Q(Sensor->Name));
        TableModel->SetCell(2, I, Q(Sensor->SerialID));
        // Column 3 has three cases: a disabled sensor shows message 22, a sensor with a real upper
        // limit starts blank until UpdateRow brings a reading, and otherwise the value standing in
        // High is itself put through FormatTemp.
        if (!Sensor->Enabled)
            TableModel->SetCell(3, I, Mes(22));
        else
            TableModel->SetCell(
                3, I,
                devices::IsTemperature(High) ? QString() : Q(devices::FormatTemp(Format, 0, High)));
        TableModel->SetCell(4, I, LimitText(*Sensor, Format, High));
        // When High is no temperature it is passed on in place of Low, and LimitText turns it into
        // an empty text. A lower limit therefore never appears without an upper one.
        TableModel->SetCell(5, I,
                            LimitText(*Sensor, Format, devices::IsTemperature(High) ? Low : High));
        // Columns 6 and 0 hold pictures painted by DrawCell, so they are asked to repaint and get
        // no text.
        TableModel->RepaintCell(6, I);
        TableModel->RepaintCell(0, I);
    }
    ShowHealth();
}

void TMainWindow::UpdateRow(int I) {
    if (Destroying || I < 0 || I >= MaxSensors)
        return;
    const size_t U = static_cast<size_t>(I);
    // An unchanged reading ends the update here, so the limits below are rewritten only together
    // with a new temperature. After CreateObjLst the filler in ShownTemp differs from a real
    // reading, which lets the first one through even if it equals the one shown before.
    if (LastTemp[U] == ShownTemp[U] || I >= View.Count())
        return;
    const auto Format = View.Scale;
    const auto [High, Low] = View.GetLimits(I);
    const double T = LastTemp[U];
    // Two special values travel in place of a temperature and have to be caught before formatting:
    // off shows the same message as a disabled sensor, and on leaves the cell blank.
    if (T == devices::tempSensorOff.Raw())
        TableModel->SetCell(3, I, Mes(22));
    else if (T == devices::tempSensorOn.Raw())
        TableModel->SetCell(3, I, QString());
    else
        TableModel->SetCell(3, I, Q(devices::FormatTemp(Format, 3, T)));
    // The pictures in column 0 depend on the reading's sign, so they have to follow the text.
    TableModel->RepaintCell(0, I);
    // Recorded once the cell is written; this is what the comparison at the top relies on next
    // time.
    ShownTemp[U] = T;
    const TSensorInfo& Sensor = *View.Items(I);
    TableModel->SetCell(4, I, LimitText(Sensor, Format, High));
    TableModel->SetCell(5, I, LimitText(Sensor, Format, devices::IsTemperature(High) ? Low : High));
}

void TMainWindow::DrawCell(QPainter& P, int Col, int Row, const QRect& Rect) {
    // A repaint may come while the table still has rows that View no longer holds. The helpers
    // below use View.Items without a null test and depend on this check.
    if (State == msOffline || View.Count() == 0 || Destroying || Row >= View.Count() ||
        Row >= MaxSensors)
        return;
    if (Col == 0)
        DrawCell0(P, Row, Rect);
    else if (Col == 6)
        DrawCell6(P, Row, Rect);
    else if (Col == 7)
        DrawCell7(P, Row, Rect);
}

void TMainWindow::DrawCell0(QPainter& P, int I, const QRect& Rect) {
    const TSensorInfo* Sensor = View.Items(I);
    const size_t U = static_cast<size_t>(I);
    int A = LastAlarm[U];
    // With the alarm option off, a high or low alarm is drawn as normal, but the off and error
    // states are kept because they are not about limits.
    if (!(OptionsOf(Sensor) & devices::optAlarm) && A != atOff && A != atError)
        A = atNormal;
    if (A == atOff)
        return;
    const qreal Dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    // The list of values may be too short to hold a status; 0 is used then.
    const int Status =
        Sensor->Values.size() > devices::tvStatus ? Sensor->Values[devices::tvStatus] : 0;
    const int Top = Rect.top() + 1;
    if (State == msRunning && A != atError) {
        // The sign is judged in Celsius, whatever scale is shown: 20 °F is about -6.7 °C and gets
        // the picture for below zero, although the number itself is positive.
        const double Celsius =
            devices::ConvertTemp(View.Scale, devices::tfCelsius, LastTemp[U]);
        const int Sign = Celsius > 0   ? dialogs::thermoAboveZero
                         : Celsius < 0 ? dialogs::thermoBelowZero
                                       : dialogs::thermoAtZero;
        P.drawPixmap(Rect.left() + 22, Top, ThermoImage(Sign, 16, Dpr));
        // Pictures are 16 pixels wide and start at 4, 22 and 40, which leaves 2 pixels between
        // them. The state sign at 4 is drawn last but stands first.
        if (A == atHigh || A == atLow)
            P.drawPixmap(Rect.left() + 40, Top, ThermoImage(A == atHigh ? dialogs::thermoHighAlarm : dialogs::thermoLowAlarm, 16, Dpr));
    }
    // Offline, the sign at the left is omitted, while a thermometer drawn above stays.
    if (!View.Online)
        return;
    // A failed read counts as an error only while the monitor runs. When stopped, atError together
    // with errSensorRead makes both halves false, and the cell shows the warning or the fine sign;
    // atError with another status is an error in either state.
    const bool Error = (A == atError && Status != devices::errSensorRead) ||
                       (State == msRunning && Status == devices::errSensorRead);
    // A sensor that fails too often (the tooltip says how often) shows a warning in place of the
    // sign that its reading is fine.
    const bool Warned = [&] {
        if (!Health)
            return false;
        // Health is keyed by serial number, not by row, and a sensor without an entry has no
        // warning.
        const auto It = Health->Sensors().find(Sensor->SerialID);
        return It != Health->Sensors().end() && It->second.Warned;
    }();
    // An error outranks a warning, so a failing sensor that is also warned about shows the error.
    P.drawPixmap(Rect.left() + 4, Top,
                 MainImage(Error    ? dialogs::picSensorError
                           : Warned ? dialogs::picSensorWarning
                                    : dialogs::picSensorFine,
                           16, Dpr));
}

void TMainWindow::DrawCell6(QPainter& P, int I, const QRect& Rect) {
    const TSensorInfo* Sensor = View.Items(I);
    const qreal Dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    int X = Rect.left() + 1;
    // X advances only when a picture is drawn, so the pictures close up to the left: alarm and
    // sound without log stand at 1 and 19, not at 1 and 37.
    auto Put = [&](int Image) {
        P.drawPixmap(X, Rect.top() + 1, MainImage(Image, 16, Dpr));
        X += 18;
    };
    const int32_t Options = OptionsOf(Sensor);
    if (Options & devices::optAlarm)
        Put(dialogs::picAlarmOption);
    if (Options & devices::optLog)
        Put(dialogs::picLog);
    if (Options & devices::optSound)
        Put(dialogs::picSound);
    const int32_t Max = Sensor->Settings[devices::swMaxAction];
    const int32_t Min = Sensor->Settings[devices::swMinAction];
    // Each limit adds one picture at most, either the switch or the port bit; an action of another
    // kind adds none.
    if (Max == devices::actSwitch)
        Put(dialogs::picHighSwitch);
    else if (devices::IsPortAction(Max))
        Put(dialogs::picHighPortBit);
    if (Min == devices::actSwitch)
        Put(dialogs::picLowSwitch);
    else if (devices::IsPortAction(Min))
        Put(dialogs::picLowPortBit);
}

void TMainWindow::DrawCell7(QPainter& P, int I, const QRect& Rect) {
    const TSensorInfo* Sensor = View.Items(I);
    // A negative series index means the sensor has no line in the chart, so the cell stays empty.
    if (Sensor->Settings[devices::swSeriesIndex] < 0)
        return;
    const int Mid = Rect.center().y();
    // The corners are inclusive, so the swatch is 11 pixels high, from Mid - 5 to Mid + 5.
    const QRect Swatch(QPoint(Rect.left() + 5, Mid - 5), QPoint(Rect.right() - 5, Mid + 5));
    const QColor Bg = FromTColor(Settings.TableBGColor);
    // The frame takes the inverse of the table's background from the settings: white gives black.
    P.setPen(QColor(255 - Bg.red(), 255 - Bg.green(), 255 - Bg.blue()));
    P.setBrush(Qt::NoBrush);
    P.drawRect(Swatch);
    // drawRect puts its right and bottom edges one pixel beyond the rectangle, so moving only the
    // left and top sides inwards fills exactly the inside of the frame.
    P.fillRect(Swatch.adjusted(1, 1, 0, 0),
               FromTColor(static_cast<uint32_t>(Sensor->Settings[devices::swSeriesColor])));
}

void TMainWindow::TableScrollHint() {
    const auto [First, Last] = SensorGrid->VisibleRows();
    auto Name = [this](int I) {
        // Inside this lambda S is the sensor and hides the S() text conversion. A row without a
        // sensor gives an empty name.
        const TSensorInfo* S = View.Items(I);
        return S ? Q(S->Name) : QString();
    };
    QToolTip::showText(QCursor::pos(), Name(First) + "-" + Name(Last), SensorGrid);
}

void TMainWindow::UpdateStatusInfo() {
    Panels->SetText(1, Q(View.Adapter));
    Panels->SetText(2, Q(View.Port));
    Panels->SetText(3, Fmt(14, {static_cast<long long>(View.Count())}));
    Panels->SetText(5, QString::number(View.TimeConv) + QStringLiteral("µS"));
    // Without sensors the tooltip names the adapter and port that were searched. With sensors the
    // tray gets its stopped hint and picture without a look at State, so a caller that is running
    // has to set them again afterwards.
    if (View.Count() == 0) {
        TrayObject.Hint = Fmt(16, {View.Adapter, View.Port});
        TrayObject.IconIndex = dialogs::picSensorFine;
    } else {
        SetTrayHintStopped();
        TrayObject.IconIndex = dialogs::picStop;
    }
}

void TMainWindow::ApplyColors() {
    const config::TSettings BuiltIn;
    const QPalette Theme = palette();
    const auto Colour = [&](uint32_t config::TSettings::*Key, QPalette::ColorRole Role) {
        return ThemeColour(Settings.*Key, BuiltIn.*Key, Role, Theme);
    };
    using R = QPalette::ColorRole;
    using T = config::TSettings;
    ChartView->SetColours(Colour(&T::ChartBGColor, R::Window), Colour(&T::ChartFontColor, R::WindowText),
                          Colour(&T::ChartGridColor, R::WindowText));
    // A queued replot waits for the event loop, so several colour changes in a row are drawn once.
    ChartView->replot(QCustomPlot::rpQueuedReplot);
    const QColor Bg = Colour(&T::TableBGColor, R::Base), Fix = Colour(&T::TableFixColor, R::Button),
                 Font = Colour(&T::TableFontColor, R::Text),
                 FixFont = Colour(&T::TableFixFontColor, R::ButtonText);
    SensorGrid->setStyleSheet(
        QStringLiteral("QTableView{background:%1;color:%3;gridline-color:%6;"
                       "selection-background-color:%7;selection-color:%8;}"
                       "QHeaderView::section{background:%2;color:%4;padding:2px 4px;"
                       "border:none;border-right:1px solid %5;border-bottom:1px solid %5;}")
            .arg(Bg.name(), Fix.name(), Font.name(), FixFont.name(), Fix.darker(130).name(),
                 Theme.color(R::Mid).name(), Theme.color(R::Highlight).name(),
                 Theme.color(R::HighlightedText).name()));
    // The model gets the font colour as well as the style sheet, since it hands out colours for
    // its cells itself.
    TableModel->SetColours(Font);
    MainTool->setStyleSheet(
        QStringLiteral("QToolBar{background:%1;border:none;spacing:2px;}").arg(Bg.name()));
    Panels->SetColours(Colour(&T::StatusBGColor, R::Window), Colour(&T::StatusFontColor, R::WindowText),
                       Colour(&T::StatusProgress, R::Highlight));
}

void TMainWindow::changeEvent(QEvent* Event) {
    // The base class handles the event first, so the window is up to date before its palette is
    // read.
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange && ChartView && MainTool && Panels)
        ApplyColors();
}

void TMainWindow::ApplyView() {
    SensorGrid->setVisible(ViewItems[0]->isChecked());
    statusBar()->setVisible(ViewItems[1]->isChecked());
    ChartView->setVisible(ViewItems[2]->isChecked());
    MainTool->setVisible(ViewItems[3]->isChecked());
    // The sizes are set only while the chart shows; with it hidden there is no second part to
    // share the height with.
    if (ViewItems[2]->isChecked()) {
        const int Total = std::max(Splitter1->height(), Settings.SplitterTop + 100);
        Splitter1->setSizes({Settings.SplitterTop, Total - Settings.SplitterTop});
    }
}

} // namespace vantrel::app

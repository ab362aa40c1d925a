// The sensor's menu, from the table or the chart's legend, and the menu of options for all
// sensors: requests to the monitor; the views follow its report.

#include "app/MainWindow.h"
#include "app/MainWindowShared.h"

#include "app/SensorChart.h"
#include "app/SensorTable.h"
#include "app/StatusBar.h"
#include "app/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vantrel::app {

using devices::TSensorInfo;
using namespace window;

// Builds the menu that changes an option of all sensors and the popup for a single one, and turns
// their commands into requests to Watcher. The popup's target is LegendPopupTag: a legend click
// sets it directly, while a popup from the table takes it from the selection just before showing.
// The check marks are refreshed from the sensor at that same moment. The popup reuses the window's
// existing actions, so those have to be created before CreateSensorMenus runs.
void TMainWindow::CreateSensorMenus(QMenuBar* Bar) {
    QMenu* Params = Bar->addMenu(QStringLiteral("Параметры"));
    Params->setObjectName(QStringLiteral("ParamsMenu"));
    const char* Titles[4] = {"Датчики", "Тревога", "Лог-файл", "Звук"};
    // F and P are the indexes that OptionsForAll looks up in its own tables, so the titles here
    // and the options there must keep the same order.
    for (int F = 0; F < 4; ++F) {
        QMenu* Sub = Params->addMenu(QString::fromUtf8(Titles[F]));
        const QString On =
            (F == 1 || F == 2) ? QStringLiteral("Вкл.все") : QStringLiteral("Вкл. все");
        const QString Items[3] = {On, QStringLiteral("Выкл.все"), QStringLiteral("Инвертировать")};
        const char* Names[3] = {"On", "Off", "Invert"};
        for (int P = 0; P < 3; ++P) {
            QAction* A = Sub->addAction(Items[P]);
            // F = 1 and P = 2 give "ParamMenu1Invert"; the submenu itself is "ParamMenu1".
            A->setObjectName(QStringLiteral("ParamMenu%1%2").arg(F).arg(QLatin1String(Names[P])));
            connect(A, &QAction::triggered, this, [this, F, P] { OptionsForAll(F, P); });
        }
        Sub->menuAction()->setObjectName(QStringLiteral("ParamMenu%1").arg(F));
    }

    LegendPopup = new QMenu(this);
    LegendPopup->setObjectName(QStringLiteral("LegendPopup"));
    LegendPopup->addAction(ShowThermoItem);
    LegendPopup->addAction(ShowSensStatusItem);
    LegendPopup->addSeparator();
    LegendPopup->addAction(SensorOnAction);
    LegendPopup->addSeparator();
    LegendPopup->addAction(AlarmOnAction);
    LegendPopup->addAction(LogOnAction);
    LegendPopup->addAction(SoundOnAction);
    LegendPopup->addAction(TrayOnAction);
    connect(LegendPopup, &QMenu::aboutToShow, this, [this] { LegendPopupPopup(); });
}

void TMainWindow::ChartLegendClicked(int Entry, QPoint Pos) {
    PopupFromTable = false;
    // The legend lists the series in reverse: with four series entry 0 is series 3 and entry 3 is
    // series 0. An entry past the end gives a negative number and is dropped.
    const int Series = ChartView->SeriesCount() - 1 - Entry;
    if (Series < 0)
        return;
    const QString Title = ChartView->SeriesTitle(Series);
    setWindowTitle(Title);
    // The title is the only link from a series back to its sensor, so the two names must be equal.
    const int Index = SensorList().IndexOfName(S(Title));
    if (Index < 0)
        return;
    // Set before popup(), whose aboutToShow signal makes LegendPopupPopup read it.
    LegendPopupTag = Index;
    LegendPopup->popup(ChartView->mapToGlobal(Pos - QPoint(5, 5)));
}

void TMainWindow::LegendPopupPopup() {
    if (PopupFromTable) {
        const QModelIndexList Rows = SensorGrid->selectionModel()->selectedRows();
        int First = -1;
        // The selection's order is not that of the rows, so the topmost is searched for: rows 5
        // and 2 give 2. With nothing selected the previous target stays.
        for (const QModelIndex& R : Rows)
            if (First < 0 || R.row() < First)
                First = R.row();
        if (First >= 0)
            LegendPopupTag = First;
    }
    const TSensorInfo* Sensor = SensorList().Items(LegendPopupTag);
    if (!Sensor)
        return;
    // setChecked emits toggled but not triggered, so a handler of triggered does not run while the
    // marks are refreshed.
    ShowThermoItem->setChecked(DisplayOf(Sensor) & devices::dispThermometer);
    ShowSensStatusItem->setChecked(DisplayOf(Sensor) & devices::dispStatusBar);
    AlarmOnAction->setChecked(OptionsOf(Sensor) & devices::optAlarm);
    SensorOnAction->setChecked(Sensor->Enabled);
    LogOnAction->setChecked(OptionsOf(Sensor) & devices::optLog);
    SoundOnAction->setChecked(OptionsOf(Sensor) & devices::optSound);
    TrayOnAction->setChecked(LegendPopupTag == Tray().Object.SensorIndex);
}

// Only a flip is requested, so the window needs no copy of the option's current value. The test
// skips an index that has no sensor.
void TMainWindow::SensorOn(int I) {
    if (SensorList().Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Enabled,
                                 monitor::TOptionChange::Invert);
}

void TMainWindow::AlarmOn(int I) {
    if (SensorList().Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Alarm, monitor::TOptionChange::Invert);
}

void TMainWindow::LogOn(int I) {
    if (SensorList().Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Log, monitor::TOptionChange::Invert);
}

void TMainWindow::SoundOn(int I) {
    if (SensorList().Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Sound, monitor::TOptionChange::Invert);
}

void TMainWindow::TrayOn(int I) {
    if (I < 0 || I >= SensorList().Count())
        return;
    // The tray follows one sensor at a time: choosing 3 while 1 is shown moves it to 3, and
    // choosing 3 again gives -1, which is none.
    Tray().Object.SensorIndex = Tray().Object.SensorIndex == I ? -1 : I;
    Watcher->SetTrayIndex(Tray().Object.SensorIndex);
}

void TMainWindow::ShowSensStatus(int I) {
    if (I < 0 || I >= SensorList().Count())
        return;
    // The panel is blanked whether the option is about to go on or off, so its old text does not
    // outlast the change.
    Panels->SetText(6, QString());
    Watcher->SetSensorOption(I, monitor::TSensorOption::StatusBar, monitor::TOptionChange::Invert);
}

void TMainWindow::OptionsForAll(int Field, int Position) {
    static constexpr monitor::TSensorOption Fields[4] = {
        monitor::TSensorOption::Enabled, monitor::TSensorOption::Alarm, monitor::TSensorOption::Log,
        monitor::TSensorOption::Sound};
    static constexpr monitor::TOptionChange Changes[3] = {
        monitor::TOptionChange::Set, monitor::TOptionChange::Clear, monitor::TOptionChange::Invert};
    // Both numbers index the tables above, so anything outside them is refused here.
    if (Field < 0 || Field > 3 || Position < 0 || Position > 2)
        return;
    // Field 2 with Position 1 clears the log option everywhere. Invert flips each sensor
    // separately, so a mixed set becomes its opposite and not all alike.
    for (int I = 0; I < SensorList().Count(); ++I)
        Watcher->SetSensorOption(I, Fields[Field], Changes[Position]);
}

} // namespace vantrel::app

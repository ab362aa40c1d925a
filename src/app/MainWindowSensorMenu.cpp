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

namespace vantrel::app {

using devices::TSensorInfo;
using namespace window;

void TMainWindow::ChartLegendClicked(int Entry, QPoint Pos) {
    PopupFromTable = false;
    const int Series = ChartView->SeriesCount() - 1 - Entry;
    if (Series < 0)
        return;
    const QString Title = ChartView->SeriesTitle(Series);
    setWindowTitle(Title);
    const int Index = SensorList().IndexOfName(S(Title));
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
    const TSensorInfo* Sensor = SensorList().Items(LegendPopupTag);
    if (!Sensor)
        return;
    ShowThermoItem->setChecked(DisplayOf(Sensor) & devices::dispThermometer);
    ShowSensStatusItem->setChecked(DisplayOf(Sensor) & devices::dispStatusBar);
    AlarmOnAction->setChecked(OptionsOf(Sensor) & devices::optAlarm);
    SensorOnAction->setChecked(Sensor->Enabled);
    LogOnAction->setChecked(OptionsOf(Sensor) & devices::optLog);
    SoundOnAction->setChecked(OptionsOf(Sensor) & devices::optSound);
    TrayOnAction->setChecked(LegendPopupTag == Tray().Object.SensorIndex);
}

void TMainWindow::SensorOn(int I) {
    if (SensorList().Items(I))
        Watcher->SetSensorOption(I, monitor::TSensorOption::Enabled, monitor::TOptionChange::Invert);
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
    Tray().Object.SensorIndex = Tray().Object.SensorIndex == I ? -1 : I;
    Watcher->SetTrayIndex(Tray().Object.SensorIndex);
}

void TMainWindow::ShowSensStatus(int I) {
    if (I < 0 || I >= SensorList().Count())
        return;
    Panels->SetText(6, QString());
    Watcher->SetSensorOption(I, monitor::TSensorOption::StatusBar, monitor::TOptionChange::Invert);
}

void TMainWindow::OptionsForAll(int Field, int Position) {
    static constexpr monitor::TSensorOption Fields[4] = {
        monitor::TSensorOption::Enabled, monitor::TSensorOption::Alarm,
        monitor::TSensorOption::Log, monitor::TSensorOption::Sound};
    static constexpr monitor::TOptionChange Changes[3] = {
        monitor::TOptionChange::Set, monitor::TOptionChange::Clear, monitor::TOptionChange::Invert};
    if (Field < 0 || Field > 3 || Position < 0 || Position > 2)
        return;
    for (int I = 0; I < SensorList().Count(); ++I)
        Watcher->SetSensorOption(I, Fields[Field], Changes[Position]);
}

} // namespace vantrel::app

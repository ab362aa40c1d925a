#include "app/TrayIcon.h"

#include "app/Images.h"
#include "app/MonitorBridge.h"
#include "app/MonitorSnapshot.h"
#include "app/StatePresentation.h"
#include "log/DateFormat.h"
#include "platform/EventPump.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace vantrel::app {

TTrayIcon::TTrayIcon(const TViewContext& C, QObject* Parent) : QObject(Parent), Context(C) {
    const TMonitorSnapshot& M = C.Snapshot;
    Object.Sensors = &M.Sensors;
    Object.Reading = [&M](int I) {
        return I >= 0 && I < monitor::MaxSensors ? M.LastTemp[static_cast<size_t>(I)] : 0.0;
    };
    Object.Message = [&C](lang::TMes Id) { return C.Mes(Id); };
    Object.Format = [&C](double V) { return C.Temperature(3, V); };

    connect(&C.Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState, const std::string& Error) { StateChanged(Error); });
    connect(&C.Events, &TMonitorBridge::ListsChanged, this, [this] {
        if (Object.SensorIndex >= Context.Snapshot.Sensors.Count())
            Object.SensorIndex = -1;
        if (!Context.Snapshot.Monitoring())
            ShowBus();
        Sync();
    });
    connect(&C.Events, &TMonitorBridge::CycleDone, this, [this](const monitor::TCycleEvent& E) {
        if (Context.Snapshot.State != monitor::TMonitorState::Running)
            return;
        Object.Update(E.TraySensor, E.TrayType);
        Sync();
    });
}

bool TTrayIcon::Install(QMenu* Menu) {
    if (Icon || !QSystemTrayIcon::isSystemTrayAvailable())
        return Icon != nullptr;
    Icon = new QSystemTrayIcon(AppIcon(), this);
    Icon->setContextMenu(Menu);
    connect(Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason R) {
        if (R == QSystemTrayIcon::Trigger || R == QSystemTrayIcon::DoubleClick)
            emit WindowWanted();
        else if (R == QSystemTrayIcon::MiddleClick)
            Click(Qt::MiddleButton, QCursor::pos());
    });
    Sync();
    return true;
}

void TTrayIcon::StateChanged(const std::string& Error) {
    const TMonitorSnapshot& M = Context.Snapshot;
    const TStatePresentation P = PresentState(M.Previous, M.State, !Error.empty());
    switch (P.Hint) {
    case TTrayHint::Keep:
        break;
    case TTrayHint::Watching:
        Object.Hint =
            Context.Fmt(lang::TMes::MonitoringSensors, {static_cast<long long>(M.Sensors.Count())});
        break;
    case TTrayHint::Paused:
        Object.Hint = Context.Mes(lang::TMes::MonitoringPaused);
        break;
    case TTrayHint::Stopped:
        SetHintStopped();
        break;
    case TTrayHint::Error:
        Object.Hint = Context.ErrorText(Error);
        Object.Shown = true; // the error shows until the session is retried
        break;
    }
    if (P.TrayIcon >= 0)
        Object.IconIndex = P.TrayIcon;
    if (M.State == monitor::TMonitorState::Stopped)
        Object.Shown = true;
    if (P.SessionOpened)
        ShowBus();
    Sync();
}

void TTrayIcon::ShowBus() {
    const TSensorView& View = Context.Snapshot.Sensors;
    if (View.Count() == 0) {
        Object.Hint = Context.Fmt(lang::TMes::BusLineNoSensors, {View.Adapter, View.Port});
        Object.IconIndex = dialogs::picSensorFine;
    } else {
        SetHintStopped();
        Object.IconIndex = dialogs::picStop;
    }
}

void TTrayIcon::Retranslate() {
    if (!Context.Snapshot.Monitoring())
        ShowBus();
    Sync();
}

void TTrayIcon::SetHintStopped() {
    const TSensorView& View = Context.Snapshot.Sensors;
    Object.Hint = Context.Fmt(lang::TMes::BusLine,
                              {View.Adapter, View.Port, static_cast<long long>(View.Count())});
}

void TTrayIcon::Sync() {
    if (!Icon)
        return;
    Icon->setToolTip(Object.Hint);
    if (Object.IconIndex == TTrayObject::ReadingIcon) {
        QIcon Led;
        Object.LIcon.GetIcon(0, Led);
        if (!Led.isNull())
            Icon->setIcon(Led);
    } else if (Object.IconIndex != IconShown) {
        Icon->setIcon(MainIcon(Object.IconIndex));
    }
    IconShown = Object.IconIndex;
    Icon->setVisible(Object.Shown);
}

void TTrayIcon::Click(Qt::MouseButton Button, QPoint Pos) {
    const TMonitorSnapshot& M = Context.Snapshot;
    if (Button != Qt::MiddleButton || M.State != monitor::TMonitorState::Running)
        return;
    Balloon.Position = TBalloonPosition::ArrowTopLeft;
    int Kind = 0;
    lang::TMes Message = lang::TMes::Temperature;
    switch (Object.IconIndex) {
    case dialogs::picSensorError:
        Kind = 1, Message = lang::TMes::SensorOrBusError;
        break;
    case dialogs::picHighAlarm:
        Kind = 2, Message = lang::TMes::HighAlarm;
        break;
    case dialogs::picLowAlarm:
        Kind = 3, Message = lang::TMes::LowAlarm;
        break;
    default:
        break;
    }
    Balloon.Title =
        QString::fromStdString(log::FormatDateTime("dd mmmm yyyy hh:nn:ss", Context.Pump.Now())) +
        "\n" + Context.Mes(Message) + ":";
    Balloon.Text.clear();
    for (int J = 0; J < std::min(M.Sensors.Count(), monitor::MaxSensors); ++J) {
        const size_t U = static_cast<size_t>(J);
        if (M.LastAlarm[U] != Kind)
            continue;
        QString Line = "\"" + QString::fromStdString(M.Sensors.Items(J)->Name) +
                       "\" : " + Context.Temperature(3, M.LastTemp[U]);
        const auto [High, Low] = M.Sensors.GetLimits(J);
        if (Kind == 2)
            Line += ">" + Context.Temperature(3, High);
        else if (Kind == 3)
            Line += "<" + Context.Temperature(3, Low);
        Balloon.Text << Line;
    }
    Balloon.PixelCoordinateX = Pos.x();
    Balloon.PixelCoordinateY = Pos.y();
    Balloon.Duration = 5000;
    Balloon.Show();
}

} // namespace vantrel::app

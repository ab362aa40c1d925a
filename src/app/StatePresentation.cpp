#include "app/StatePresentation.h"

#include "dialogs/Pictures.h"

namespace vantrel::app {

TStatePresentation PresentState(monitor::TMonitorState Old, monitor::TMonitorState New,
                                bool Failed) {
    using namespace monitor;
    TStatePresentation P;
    const bool WasMonitoring = Old == TMonitorState::Running || Old == TMonitorState::Paused;
    switch (New) {
    case TMonitorState::Running:
        if (Old == TMonitorState::Running)
            break;
        P.Led = dialogs::picLedConverting;
        P.TrayIcon = dialogs::picStart;
        P.Hint = TTrayHint::Watching;
        P.StatusMessage = lang::TMes::MonitoringStarted;
        P.NewChart = Old != TMonitorState::Paused;
        break;
    case TMonitorState::Paused:
        P.Led = dialogs::picLedPaused;
        P.TrayIcon = dialogs::picPause;
        P.Hint = TTrayHint::Paused;
        P.StatusMessage = lang::TMes::MonitoringPaused;
        break;
    case TMonitorState::Stopped:
        if (WasMonitoring) {
            P.Led = dialogs::picLedIdle;
            P.TrayIcon = dialogs::picStop;
            P.Hint = TTrayHint::Stopped;
            P.StatusMessage = lang::TMes::MonitoringStopped;
            P.Ended = true;
        } else {
            P.SessionOpened = true;
        }
        break;
    case TMonitorState::Offline:
        P.Ended = WasMonitoring;
        if (Failed) {
            P.TrayIcon = dialogs::picSensorError;
            P.Hint = TTrayHint::Error;
        }
        break;
    }
    return P;
}

} // namespace vantrel::app

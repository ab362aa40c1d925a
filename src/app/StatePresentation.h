#pragma once
// How the window shows a change of the monitoring state: the status bar's LED, the tray's
// picture and hint, and the line of the status bar that says what happened. Pure, so that every
// transition can be held against a table.

#include "lang/Messages.h"
#include "monitor/Monitor.h"

#include <optional>

namespace vantrel::app {

// The tray's hint after a change.
enum class TTrayHint {
    Keep,     // as it was
    Watching, // "monitoring N sensors"
    Paused,   // "paused"
    Stopped,  // "stopped: adapter, port, N sensors"
    Error,    // the session's error
};

struct TStatePresentation {
    int Led = -1;      // a dialogs::picLed* picture; -1 keeps the LED
    int TrayIcon = -1; // a dialogs::pic* picture; -1 keeps the tray's picture
    TTrayHint Hint = TTrayHint::Keep;
    // The message the status bar's last panel shows after the time, if any.
    std::optional<lang::TMes> StatusMessage;
    // Readings, chart and thermometer go: monitoring has ended.
    bool Ended = false;
    // The chart starts anew (a start, not the end of a pause).
    bool NewChart = false;
    // The session has just opened: the adapter and port are shown.
    bool SessionOpened = false;
};

// What the window shows when the state goes from Old to New; Failed when the change to offline
// came with a session error.
TStatePresentation PresentState(monitor::TMonitorState Old, monitor::TMonitorState New,
                                bool Failed);

} // namespace vantrel::app

#pragma once
// "vantrel-cli monitor": the monitor without a window, for boards without a screen and for the
// systemd unit. It monitors on the data folder's settings, lists, logs, journal, actuators and
// speaker; prints one line per cycle (JSON lines with --json); ends cleanly on SIGTERM or SIGINT
// (or after --duration seconds) and reads the settings again on SIGHUP.

#include <iosfwd>
#include <optional>
#include <string>

namespace vantrel::cli {

struct MonitorOptions {
    std::string DataDir;
    std::optional<double> Duration; // seconds; none: until a signal
    bool Json = false;
};

// The exit status: 0 after a clean end, 1 when the data folder cannot be used or another program
// monitors it.
int RunMonitorService(const MonitorOptions& Options, std::ostream& Out, std::ostream& Err);

} // namespace vantrel::cli

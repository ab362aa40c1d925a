#pragma once
// "vantrel-cli monitor": the monitor without a window, for boards without a screen and for the
// systemd unit. It monitors on the data folder's settings, lists, logs, journal, actuators and
// speaker; prints state changes, alarms, errors and recoveries (and a line per cycle with
// --verbose; JSON lines with --json); retries a lost adapter by itself; tells systemd that it is
// ready and alive; ends cleanly on SIGTERM or SIGINT (or after --duration seconds) and reads the
// settings again on SIGHUP.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace vantrel::cli {

struct TMonitorOptions {
    std::string DataDir;
    std::optional<double> Duration; // seconds; none: until a signal
    bool Json = false;
    bool Verbose = false; // a line per cycle
};

// The exit status: 0 after a clean end, 1 when the data folder cannot be used or another program
// monitors it.
int RunMonitorService(const TMonitorOptions& Options, std::ostream& Out, std::ostream& Err);

// The service manager's notification socket (NOTIFY_SOCKET: a path, or @name for an abstract
// one): datagrams such as READY=1, WATCHDOG=1, STATUS=..., STOPPING=1. Without a socket nothing
// is sent.
class TServiceNotifier {
public:
    // The values of NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID (each may be null).
    TServiceNotifier(const char* Socket, const char* WatchdogUsec, const char* WatchdogPid);
    ~TServiceNotifier();
    TServiceNotifier(const TServiceNotifier&) = delete;
    TServiceNotifier& operator=(const TServiceNotifier&) = delete;

    void Send(const std::string& Message);
    // How often the watchdog wants WATCHDOG=1 at the least, in ms (0: not at all).
    uint32_t WatchdogMs = 0;

private:
    int Fd = -1;
    sockaddr_un Address{};
    socklen_t AddressSize = 0;
};

} // namespace vantrel::cli

/*
 * Runs the monitor as a service in the foreground until a stop signal arrives or a set duration
 * ends. The calling thread locks the data folder, blocks the signals, wires up the event handlers,
 * starts the monitor's thread and then does nothing but wait for signals. What happens comes back
 * as monitor events, which the handlers turn into text or JSON lines on Out, messages on Err and
 * state datagrams to the service manager. The handlers hold references to locals of the run, so
 * the monitor has to be joined before the function returns.
 */
#include "cli/MonitorService.h"

#include "config/SettingsStore.h"
#include "lang/LanguageSelection.h"
#include "log/LogViewerLogic.h"
#include "monitor/Monitor.h"
#include "platform/DataDirLock.h"
#include "platform/DateTime.h"
#include "platform/Text.h"
#include "platform/TimeStamp.h"
#include "remote/RemoteLink.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <ostream>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vantrel::cli {

using json = nlohmann::ordered_json;
using monitor::TCycleEvent;

// An unset or unusable socket name returns early with no socket opened; Send and the destructor
// take a negative Fd to mean just that, so callers need no check of their own.
TServiceNotifier::TServiceNotifier(const char* Socket, const char* WatchdogUsec,
                                   const char* WatchdogPid) {
    const std::string Path = Socket ? Socket : "";
    // A path, or an abstract socket name after '@'.
    if (Path.empty() || (Path[0] != '/' && Path[0] != '@') ||
        Path.size() >= sizeof Address.sun_path)
        return;
    Address.sun_family = AF_UNIX;
    Path.copy(Address.sun_path, Path.size());
    if (Path[0] == '@')
        Address.sun_path[0] = '\0';
    // The length counts the path's own bytes and no terminator. For an abstract name each byte
    // within the length belongs to the name, so passing the full structure size would address a
    // different socket.
    AddressSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Path.size());
    Fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The watchdog is ours unless it names another process; pinged at least every 10 s, and
    // twice within a shorter watchdog time.
    const bool Ours = !WatchdogPid || !*WatchdogPid ||
                      std::strtoll(WatchdogPid, nullptr, 10) == static_cast<long long>(::getpid());
    if (!Ours)
        return;
    // Stays at 10000 ms when the watchdog time is missing, zero or not a number.
    WatchdogMs = 10000;
    if (WatchdogUsec && *WatchdogUsec) {
        const unsigned long long Usec = std::strtoull(WatchdogUsec, nullptr, 10);
        // Dividing by 2000 turns microseconds into milliseconds and halves them: 5000000 gives
        // 2500 ms, 30000000 gives 15000 and is cut to 10000, and 1000 gives 0 and is raised to 1.
        if (Usec > 0)
            WatchdogMs =
                static_cast<uint32_t>(std::clamp<unsigned long long>(Usec / 2000, 1, 10000));
    }
}

TServiceNotifier::~TServiceNotifier() {
    if (Fd >= 0)
        ::close(Fd);
}

// Sends one datagram per message and ignores the result, so a service manager that has gone away
// doesn't disturb the monitoring.
void TServiceNotifier::Send(const std::string& Message) {
    if (Fd < 0)
        return;
    ::sendto(Fd, Message.data(), Message.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&Address), AddressSize);
}

namespace {

std::string TimeText(double DateTime) {
    const auto P = platform::DecodeDateTime(DateTime);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", P.Year, P.Month, P.Day,
                  P.Hour, P.Minute, P.Second);
    return Text;
}

// Guards the call of Value(): a reading that is in error, switched off or unknown has no
// temperature to report.
bool Valid(const monitor::TReading& R) {
    return R.Alarm != devices::atError && R.Alarm != devices::atOff && R.Temperature.Known();
}

// Rounds to three decimals, so 21.0625 becomes 21.063. A reading without a temperature becomes
// JSON null, which keeps the "value" key in each sensor's entry.
json Temperature(const monitor::TReading& R) {
    return Valid(R) ? json(std::round(R.Temperature.Value() * 1000) / 1000) : json();
}

// The JSON value is the reading's own number, while the text form goes through FormatTemp with the
// event's scale. The text names an alarm only when it is high or low; JSON names the state of each
// sensor.
std::string CycleLine(const TCycleEvent& E, bool Json) {
    if (Json) {
        json Line = {{"time", platform::Rfc3339Text(E.Time)},
                     {"event", "cycle"},
                     {"sensors", json::array()}};
        for (const monitor::TReading& R : E.Readings)
            Line["sensors"].push_back(
                {{"id", R.SerialID},
                 {"name", R.Name},
                 {"value", Temperature(R)},
                 {"alarm", devices::AlarmName(static_cast<devices::TAlarmType>(R.Alarm))}});
        Line["statistics"] = E.Statistics;
        // The -1 keeps the object on one line, so a reader can split the output by lines. With the
        // replace handler, a sensor name that isn't valid UTF-8 gets substitute characters; the
        // default handler would throw.
        return Line.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    std::string Line = TimeText(E.Time);
    for (const monitor::TReading& R : E.Readings)
        Line += "  " + R.Name + " " + devices::FormatTemp(E.Scale, 3, R.Temperature) +
                (R.Alarm == devices::atHigh || R.Alarm == devices::atLow
                     ? std::string(" (") +
                           devices::AlarmName(static_cast<devices::TAlarmType>(R.Alarm)) + ")"
                     : std::string());
    return Line + "  | " + E.Statistics;
}

// What the service says of an event besides the cycle lines: one line, as text or JSON.
class TEventPrinter {
public:
    TEventPrinter(std::ostream& Out, bool Json) : Out(Out), Json(Json) {}

    void Print(double Time, json Fields, const std::string& Text) {
        if (Json) {
            json Line = {{"time", platform::Rfc3339Text(Time)}};
            Line.update(Fields);
            // std::endl flushes, so a log reader sees each event at once even when Out is a pipe.
            Out << Line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
        } else {
            Out << TimeText(Time) << "  " << Text << std::endl;
        }
    }
    // The alarm states of a cycle that changed since the one before.
    void AlarmChanges(const TCycleEvent& E) {
        for (const monitor::TReading& R : E.Readings) {
            // A sensor seen for the first time is entered as normal and reported only if it isn't.
            // For the cycles normal, high, high, normal, lines are printed at the second and the
            // fourth.
            auto [It, New] = Alarms.try_emplace(R.SerialID, devices::atNormal);
            if (!New && It->second == R.Alarm)
                continue;
            if (New && R.Alarm == devices::atNormal) {
                It->second = R.Alarm;
                continue;
            }
            It->second = R.Alarm;
            Print(E.Time,
                  {{"event", "alarm"},
                   {"id", R.SerialID},
                   {"name", R.Name},
                   {"value", Temperature(R)},
                   {"alarm", devices::AlarmName(static_cast<devices::TAlarmType>(R.Alarm))}},
                  R.Name + " " + devices::FormatTemp(E.Scale, 3, R.Temperature) + ": alarm " +
                      devices::AlarmName(static_cast<devices::TAlarmType>(R.Alarm)));
        }
    }

private:
    std::ostream& Out;
    bool Json;
    // Last alarm state by SerialID, so a renamed sensor keeps its entry. A sensor missing from a
    // cycle keeps its state too, and is compared with it on return.
    std::map<std::string, int> Alarms;
};

// A message box's lines as one line of the service's log.
std::string OneLine(std::string Text) {
    // "No adapter\r\nCheck the cable" becomes "No adapter: Check the cable". The inserted text
    // holds no line break, so the loop ends; a lone "\n" is left as it is.
    for (size_t At; (At = Text.find("\r\n")) != std::string::npos;)
        Text.replace(At, 2, ": ");
    return Text;
}

} // namespace

// Returns 1 if the folder's lock can't be taken, before anything in the folder is touched, and 0
// after a stop by signal or by time.
int RunMonitorService(const TMonitorOptions& O, std::ostream& Out, std::ostream& Err) {
    TServiceNotifier Notifier(std::getenv("NOTIFY_SOCKET"), std::getenv("WATCHDOG_USEC"),
                              std::getenv("WATCHDOG_PID"));
    platform::TDataDirLock Lock;
    if (!Lock.Acquire(O.DataDir, "vantrel-cli monitor")) {
        if (Lock.Holder().empty())
            Err << "vantrel-cli: " << Lock.Error() << "\n";
        else
            Err << "vantrel-cli: " << O.DataDir << " is in use by " << Lock.Holder()
                << "; stop it first\n";
        return 1;
    }
    // Only the holder of the folder may remove what an interrupted save left there: any other
    // command could delete a save under way.
    log::RemoveInterruptedSavesIn(O.DataDir);

    // The signals are taken by this thread alone, as requests to the monitor.
    sigset_t Signals, Previous;
    // Blocked before StartThread because a new thread inherits the mask. sigtimedwait needs the
    // signals blocked as well: otherwise SIGTERM could take its default action and end the process
    // without Quit and Join.
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &Signals, &Previous);

    lang::TTranslator Translator;
    lang::TLanguageCore Languages(Translator);
    // Setup carries a pointer to Translator and a callback that refers to Notifier. Both are
    // declared before Monitor and so outlive it; keep that order.
    monitor::TMonitorSetup Setup{O.DataDir, nullptr, &Translator};
    Setup.Unattended = true;
    if (Notifier.WatchdogMs > 0) {
        Setup.AliveEveryMs = Notifier.WatchdogMs;
        // The watchdog message is sent from the monitor's callback and not from a timer of its
        // own, so the pings cease when the monitor no longer calls it.
        Setup.OnAlive = [&Notifier] { Notifier.Send("WATCHDOG=1"); };
    }
    monitor::TMonitor Monitor(Setup);
    TEventPrinter Printer(Out, O.Json);
    bool Ready = false;
    const auto Said = [&Err](const std::string& Text) {
        Err << "vantrel-cli: " << Text << std::endl;
    };
    // Subscribed before Start is posted, so the first settings event, which triggers READY=1,
    // can't be missed.
    Monitor.Subscribe([&](const monitor::TMonitorEvent& Event) {
        std::visit(
            monitor::TEventHandlers{
                [&](const monitor::TSettingsEvent&) {
                    // std::exchange returns the old value, so only the first settings event
                    // reports readiness; later ones do nothing here.
                    if (!std::exchange(Ready, true))
                        Notifier.Send("READY=1");
                },
                [&](const TCycleEvent& E) {
                    Notifier.Send("STATUS=" + E.Statistics);
                    if (O.Verbose)
                        Out << CycleLine(E, O.Json) << std::endl;
                    else
                        Printer.AlarmChanges(E);
                },
                [&](const monitor::TStateEvent& E) {
                    // The error is folded into one line because a line break in a notify message
                    // would begin a new assignment. The JSON field "reason" keeps the original
                    // text, with its breaks escaped.
                    const std::string Text = std::string("monitoring ") + StateName(E.State) +
                                             (E.Error.empty() ? "" : ": " + OneLine(E.Error));
                    Notifier.Send("STATUS=" + Text);
                    Printer.Print(
                        E.Time,
                        {{"event", "state"}, {"state", StateName(E.State)}, {"reason", E.Error}},
                        Text);
                },
                [&](const monitor::TAdapterLostEvent& E) {
                    char Wait[32];
                    std::snprintf(Wait, sizeof Wait, "%g", E.Seconds);
                    Notifier.Send("STATUS=adapter lost: " + OneLine(E.Error) + "; next try in " +
                                  Wait + " s");
                    // Only the first loss is logged. Later attempts just update the status, so a
                    // long outage doesn't fill the log.
                    if (E.Attempt == 0)
                        Printer.Print(E.Time,
                                      {{"event", "adapter_lost"},
                                       {"reason", E.Error},
                                       {"retry_in_s", E.Seconds}},
                                      "the 1-Wire network is lost (" + OneLine(E.Error) +
                                          "); retrying by itself, first in " + Wait + " s");
                },
                [&](const monitor::TAdapterBackEvent& E) {
                    Printer.Print(E.Time, {{"event", "adapter_back"}, {"adapter", E.Where}},
                                  "the 1-Wire network answers again (" + E.Where + ")");
                },
                [&](const monitor::TWarningEvent& E) { Said(E.Text); },
                [&](const monitor::TWriteFailedEvent& E) { Said(E.Text); },
                [&](const monitor::TWrittenAgainEvent& E) { Said(E.Text); },
                [&](const monitor::TJournalEvent& E) {
                    // MQTT and the metrics endpoint have no other place to tell of their
                    // trouble.
                    if (E.Event == remote::MqttJournalEvent || E.Event == web::HttpJournalEvent)
                        Said(E.Event + ": " + E.Extra);
                },
                [](const auto&) {},
            },
            Event);
    });
    // Declared after Monitor, which it uses, and therefore destroyed before it.
    remote::TRemoteLink Remote(Monitor, std::getenv(remote::PasswordVariable));
    // The journal and the statistics in the language chosen in the settings, or else in the
    // locale's.
    const std::string Chosen = platform::Trim(config::TSettingsStore(O.DataDir).Read().Lang);
    try {
        // The folder is set before the language is chosen from it, and both before the monitor's
        // thread starts, so the texts don't change under a running thread.
        Languages.SetLangsDir(O.DataDir + "/Lang");
        Languages.SetCurrentLang(!Chosen.empty() ? Chosen
                                                 : lang::LocaleLanguage(std::getenv("LC_ALL"),
                                                                        std::getenv("LC_MESSAGES"),
                                                                        std::getenv("LANG")));
    } catch (const lang::TTranslationError&) {
        // the built-in texts stay
    }
    Monitor.Post([](monitor::TMonitor& M) { M.Start(); });
    Monitor.StartThread();

    using TClock = std::chrono::steady_clock;
    // Duration is in seconds, so 1.5 gives 1500 ms. The steady clock keeps the end in place when
    // the system time is changed; time_point::max() marks a run without an end.
    const auto Until =
        O.Duration
            ? TClock::now() + std::chrono::milliseconds(static_cast<long long>(*O.Duration * 1000))
            : TClock::time_point::max();
    for (;;) {
        // Without an end the wait is renewed hourly. Otherwise the time left is held at zero or
        // above, since a negative timeout is invalid.
        const auto Left = Until == TClock::time_point::max()
                              ? std::chrono::nanoseconds(std::chrono::hours(1))
                              : std::max(Until - TClock::now(), TClock::duration::zero());
        const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Left);
        // timespec wants whole seconds and a remainder below one second: 2.5 s left becomes 2 and
        // 500000000 ns.
        const timespec Timeout{static_cast<time_t>(Seconds.count()),
                               static_cast<long>((Left - Seconds).count())};
        // Gives -1 on a timeout or an interruption. Both fall through to the time check, and the
        // loop works out the remaining wait afresh.
        const int Signal = sigtimedwait(&Signals, nullptr, &Timeout);
        if (Signal == SIGTERM || Signal == SIGINT)
            break;
        if (Signal == SIGHUP) {
            // Until is left alone, so a reload doesn't lengthen a timed run.
            Monitor.ReloadSettings();
            continue;
        }
        if (TClock::now() >= Until)
            break;
    }
    // Sent ahead of Join, so the service manager knows of the stop while the monitor's thread is
    // still finishing.
    Notifier.Send("STOPPING=1");
    Monitor.Quit();
    Monitor.Join();
    // Restored only after Join, so a second stop signal can't cut the shutdown short.
    pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return 0;
}

} // namespace vantrel::cli

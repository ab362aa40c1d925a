#include "cli/MonitorService.h"

#include "lang/LanguageSelection.h"
#include "log/LogViewerLogic.h"
#include "monitor/Monitor.h"
#include "platform/DataDirLock.h"
#include "platform/DateTime.h"
#include "remote/RemoteLink.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <pthread.h>

namespace vantrel::cli {

namespace {

using json = nlohmann::ordered_json;
using monitor::TMonitorEvent;
using monitor::TMonitorEventKind;

// A failed session is retried after this long: nobody is there to answer the question.
constexpr auto RetryAfter = std::chrono::seconds(10);

std::string TimeText(double DateTime) {
    const auto P = platform::DecodeDateTime(DateTime);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", P.Year, P.Month, P.Day,
                  P.Hour, P.Minute, P.Second);
    return Text;
}

const char* AlarmName(int Alarm) {
    switch (Alarm) {
    case devices::atNormal:
        return "normal";
    case devices::atHigh:
        return "high";
    case devices::atLow:
        return "low";
    case devices::atOff:
        return "off";
    default:
        return "error";
    }
}

std::string CycleLine(const TMonitorEvent& E, devices::TTempFormat Scale, bool Json) {
    if (Json) {
        json Line = {{"time", TimeText(E.Time)}, {"sensors", json::array()}};
        for (const monitor::TReading& R : E.Readings) {
            json Sensor = {{"name", R.Name}, {"id", R.SerialID}, {"alarm", AlarmName(R.Alarm)}};
            const bool Valid = R.Alarm != devices::atError && R.Alarm != devices::atOff;
            Sensor["temperature"] = Valid ? json(std::round(R.Temperature * 1000) / 1000) : json();
            Line["sensors"].push_back(std::move(Sensor));
        }
        Line["statistics"] = E.Text;
        return Line.dump();
    }
    std::string Line = TimeText(E.Time);
    for (const monitor::TReading& R : E.Readings)
        Line += "  " + R.Name + " " + devices::FormatTemp(Scale, 3, R.Temperature) +
                (R.Alarm == devices::atHigh || R.Alarm == devices::atLow
                     ? std::string(" (") + AlarmName(R.Alarm) + ")"
                     : std::string());
    return Line + "  | " + E.Text;
}

// A message box's lines as one line of the service's log.
std::string OneLine(std::string Text) {
    for (size_t At; (At = Text.find("\r\n")) != std::string::npos;)
        Text.replace(At, 2, ": ");
    return Text;
}

} // namespace

int RunMonitorService(const MonitorOptions& O, std::ostream& Out, std::ostream& Err) {
    platform::DataDirLock Lock;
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
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &Signals, &Previous);

    lang::TTranslator Translator;
    lang::TLanguageCore Languages(Translator);
    monitor::TMonitor Monitor({O.DataDir, nullptr, &Translator});
    std::atomic<bool> RetryDue{false};
    Monitor.Subscribe([&](const TMonitorEvent& E) {
        switch (E.Kind) {
        case TMonitorEventKind::Cycle:
            Out << CycleLine(E, Monitor.Sensors().GetTempFormat(), O.Json) << std::endl;
            break;
        case TMonitorEventKind::Warning:
        case TMonitorEventKind::WriteFailed:
        case TMonitorEventKind::WrittenAgain:
            Err << "vantrel-cli: " << E.Text << std::endl;
            break;
        case TMonitorEventKind::Question:
            Err << "vantrel-cli: " << OneLine(E.Text) << std::endl;
            RetryDue = true;
            break;
        case TMonitorEventKind::Journal:
            // MQTT and the metrics endpoint have no other place to tell of their trouble.
            if (E.Text == remote::MqttJournalEvent || E.Text == web::HttpJournalEvent)
                Err << "vantrel-cli: " << E.Text << ": " << E.Extra << std::endl;
            break;
        default:
            break;
        }
    });
    remote::TRemoteLink Remote(Monitor, std::getenv(remote::PasswordVariable));
    Monitor.Post([&Languages](monitor::TMonitor& M) {
        // The journal and the statistics in the language the window program uses.
        try {
            Languages.SetLangsDir(M.DataPath("Lang"));
            Languages.SetCurrentLang(M.Settings().Lang);
        } catch (const lang::ETranslationError&) {
            // the built-in texts stay
        }
        M.Start();
    });
    Monitor.StartThread();

    using Clock = std::chrono::steady_clock;
    const auto Started = Clock::now();
    auto NextRetry = Clock::time_point::max();
    for (;;) {
        auto Until = NextRetry;
        if (O.Duration)
            Until = std::min(Until, Started + std::chrono::milliseconds(
                                                  static_cast<long long>(*O.Duration * 1000)));
        if (RetryDue.exchange(false))
            NextRetry = Until = std::min(Until, Clock::now() + RetryAfter);
        const auto Left = Until == Clock::time_point::max()
                              ? std::chrono::nanoseconds(std::chrono::seconds(1))
                              : std::max(Until - Clock::now(), Clock::duration::zero());
        const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Left);
        const timespec Timeout{static_cast<time_t>(Seconds.count()),
                               static_cast<long>((Left - Seconds).count())};
        const int Signal = sigtimedwait(&Signals, nullptr, &Timeout);
        if (Signal == SIGTERM || Signal == SIGINT)
            break;
        if (Signal == SIGHUP) {
            Monitor.ReloadSettings();
            continue;
        }
        const auto Now = Clock::now();
        if (NextRetry <= Now) {
            NextRetry = Clock::time_point::max();
            Monitor.Answer(true);
        }
        if (O.Duration && Now - Started >= std::chrono::milliseconds(
                                               static_cast<long long>(*O.Duration * 1000)))
            break;
    }
    Monitor.Quit();
    Monitor.Join();
    pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return 0;
}

} // namespace vantrel::cli

#include "app/MonitorSnapshot.h"

#include "app/ErrorTexts.h"
#include "app/MonitorBridge.h"
#include "lang/Catalogue.h"
#include "log/DateFormat.h"
#include "platform/DateTime.h"
#include "platform/EventPump.h"

#include <QDateTime>
#include <QLocale>

namespace vantrel::app {

TMonitorSnapshot::TMonitorSnapshot(TMonitorBridge& Events, QObject* Parent) : QObject(Parent) {
    connect(&Events, &TMonitorBridge::StateChanged, this,
            [this](monitor::TMonitorState New, const std::string&) {
                Previous = State;
                State = New;
            });
    connect(&Events, &TMonitorBridge::ListsChanged, this, [this](const monitor::TListsEvent& E) {
        Sensors.Update(E.Sensors);
        Sensors.Scale = E.Scale;
        Sensors.Adapter = E.Adapter;
        Sensors.Port = E.Port;
        Sensors.TimeConv = E.TimeConv;
        Sensors.Online = E.Online;
        Keep(E.Readings);
    });
    connect(&Events, &TMonitorBridge::SensorRead, this,
            [this](const monitor::TReading& Reading) { Keep({Reading}); });
    connect(&Events, &TMonitorBridge::CycleDone, this, [this](const monitor::TCycleEvent& E) {
        if (State != monitor::TMonitorState::Running)
            return;
        ++Cycles;
        Sensors.Update(E.Sensors); // the limits read with the temperatures
        Keep(E.Readings);
    });
    connect(&Events, &TMonitorBridge::HealthReported, this,
            [this](std::shared_ptr<const devices::TBusHealth> Reported) {
                Health = std::move(Reported);
            });
}

void TMonitorSnapshot::Keep(const std::vector<monitor::TReading>& Readings) {
    for (const monitor::TReading& R : Readings)
        if (R.Index >= 0 && R.Index < monitor::MaxSensors) {
            LastTemp[static_cast<size_t>(R.Index)] = R.Temperature.Raw();
            LastAlarm[static_cast<size_t>(R.Index)] = static_cast<uint8_t>(R.Alarm);
        }
}

bool TMonitorSnapshot::Warned(const devices::TSensorInfo& Sensor) const {
    if (!Health)
        return false;
    const auto It = Health->Sensors().find(Sensor.SerialID);
    return It != Health->Sensors().end() && It->second.Warned;
}

QString TViewContext::Mes(lang::TMes Id) const {
    return QString::fromStdString(Translator.Message(Id));
}

QString TViewContext::Fmt(lang::TMes Id, const std::vector<lang::TFormatArg>& Args) const {
    return QString::fromStdString(lang::FormatMessage(Translator.Message(Id), Args));
}

QString TViewContext::WindowText(const char* Key, const std::vector<lang::TFormatArg>& Args) const {
    const std::string Text =
        Translator.Translate("TMainForm", Key, lang::BuiltinText("TMainForm", Key));
    return QString::fromStdString(Args.empty() ? Text : lang::FormatMessage(Text, Args));
}

QString TViewContext::ErrorText(const std::string& Error) const {
    return QString::fromStdString(LocalErrorTexts(Error, Translator));
}

QString TViewContext::NowText(const char* Pattern) const {
    const double Now = Pump.Now();
    const auto P = platform::DecodeDateTime(Now);
    if (std::string_view(Pattern) == "journal")
        return QString::fromStdString(log::JournalDateText(Now));
    if (std::string_view(Pattern) == "short") {
        const QDateTime T(QDate(P.Year, P.Month, P.Day), QTime(P.Hour, P.Minute, P.Second));
        return QLocale().toString(T.date(), QLocale::ShortFormat) + ' ' +
               T.time().toString(QStringLiteral("HH:mm:ss"));
    }
    return QString::asprintf("%02d:%02d:%02d", P.Hour, P.Minute, P.Second);
}

QString TViewContext::Temperature(int Digits, double Value) const {
    return QString::fromStdString(devices::FormatTemp(Snapshot.Sensors.Scale, Digits, Value));
}

} // namespace vantrel::app

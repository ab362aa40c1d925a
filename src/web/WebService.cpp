#include "web/WebService.h"

#include "log/DateFormat.h"
#include "web/Assets.h"
#include "web/History.h"
#include "platform/TimeStamp.h"
#include "web/WebJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::web {

using json = nlohmann::ordered_json;
using monitor::TMonitorEvent;
using monitor::TMonitorEventKind;

namespace {

const char* const JsonType = "application/json; charset=utf-8";

THttpResponse JsonReply(int Status, std::string Body) {
    return {Status, JsonType, std::move(Body), {{"Cache-Control", "no-store"}}, false};
}

THttpResponse ErrorReply(int Status, const std::string& Text) {
    return JsonReply(Status, json{{"error", Text}}.dump() + "\n");
}

std::string Dump(const json& J) { return J.dump(-1, ' ', false, json::error_handler_t::replace); }

const char* ScaleName(devices::TTempFormat Scale) {
    switch (Scale) {
    case devices::tfFarenheit:
        return "F";
    case devices::tfKelvin:
        return "K";
    default:
        return "C";
    }
}

json Rounded(double Value) { return std::round(Value * 1e4) / 1e4; }

json JournalItem(const log::TEventEntry& E) {
    const auto Time = JournalTime(E.Date);
    return {{"time", Time ? json(platform::Rfc3339Text(*Time)) : json()},
            {"date", E.Date},
            {"event", E.Event},
            {"extra", E.Extra}};
}

} // namespace

TWebService::TWebService(monitor::TMonitor& M, std::function<std::string()> Metrics,
                         THttpLimits L)
    : Monitor(M), MetricsText(std::move(Metrics)), Limits(L) {
    Monitor.Subscribe([this](const TMonitorEvent& E) { Event(E); });
}

TWebService::~TWebService() {
    std::unique_ptr<THttpServer> Old;
    {
        std::lock_guard Guard(Lock);
        Old = std::move(Server);
    }
}

int TWebService::Port() const {
    std::lock_guard Guard(Lock);
    return Server ? Server->Port() : 0;
}

void TWebService::Event(const TMonitorEvent& E) {
    switch (E.Kind) {
    case TMonitorEventKind::Settings:
        Configure(Monitor.Settings());
        Snapshot(E.Time);
        break;
    case TMonitorEventKind::Reading:
        if (!E.Readings.empty() && E.Readings.front().Temperature > -1000)
            LastGood[E.Readings.front().SerialID] = E.Time;
        break;
    case TMonitorEventKind::Switch:
        SwitchOn[E.Extra] = E.On;
        Snapshot(E.Time);
        break;
    case TMonitorEventKind::PortBit:
        PortBits[E.Text + "/" + std::to_string((E.PortCode % 1000) & 31)] = E.On;
        Snapshot(E.Time);
        break;
    case TMonitorEventKind::State:
    case TMonitorEventKind::Cycle:
    case TMonitorEventKind::Lists:
        Snapshot(E.Time);
        break;
    case TMonitorEventKind::Journal: {
        const log::TEventEntry Entry{E.Date, E.Text, E.Extra};
        {
            std::lock_guard Guard(Lock);
            Entries.push_front(Entry);
            if (Entries.size() > JournalMax)
                Entries.pop_back();
        }
        Push("journal", Dump(JournalItem(Entry)));
        break;
    }
    default:
        break;
    }
}

void TWebService::Configure(const config::TSettings& S) {
    if (!JournalCopied) {
        // The journal as it was loaded; later entries come as events.
        JournalCopied = true;
        const log::TEventLog& Log = Monitor.Journal();
        std::lock_guard Guard(Lock);
        Entries.clear();
        for (int I = 0; I < Log.Count() && Entries.size() < JournalMax; ++I)
            Entries.push_back(Log.Entry(I));
        DataDir = Monitor.DataPath("");
    }
    {
        std::lock_guard Guard(Lock);
        MetricsOn = S.MetricsEnabled;
        WebOn = S.WebEnabled;
        Lang = S.Lang;
    }
    const std::string Wanted = S.MetricsEnabled || S.WebEnabled ? S.MetricsListen : std::string();
    if (Wanted == Listening)
        return;
    std::unique_ptr<THttpServer> Old;
    {
        std::lock_guard Guard(Lock);
        Old = std::move(Server);
        Listening.clear();
    }
    Old.reset();
    if (Wanted.empty())
        return;
    auto New = std::make_unique<THttpServer>([this](const THttpRequest& R) { return Handle(R); },
                                             Limits);
    std::string Error;
    if (!New->Start(Wanted, Error)) {
        Monitor.AddJournalText(HttpJournalEvent, Error);
        return;
    }
    Monitor.AddJournalText(HttpJournalEvent, "serving http://" + Wanted + "/");
    std::lock_guard Guard(Lock);
    Server = std::move(New);
    Listening = Wanted;
}

void TWebService::Snapshot(double Now) {
    devices::TSensorList& List = Monitor.Sensors();
    const devices::TTempFormat Shown = List.GetTempFormat();
    const auto& HealthOf = Monitor.Health().Sensors();
    json Sensors = json::array();
    json Alarms = json::array();
    std::map<std::string, std::pair<double, double>> Limited;
    for (int I = 0; I < List.Count() && I < monitor::MaxSensors; ++I) {
        const devices::TSensorInfo* Item = List.Items(I);
        if (!Item->Enabled)
            continue;
        const double Value = Monitor.LastTemp(I);
        const int Alarm = Monitor.LastAlarm(I);
        json S = {{"name", Item->Name},
                  {"id", Item->SerialID},
                  {"family", Item->Family()},
                  {"value", Value > -1000 ? Rounded(Value) : json()},
                  {"status", Value > -1000 ? std::string("OK") : devices::ErrorText(Value)},
                  {"high", json()},
                  {"low", json()},
                  {"alarm", devices::AlarmName(static_cast<devices::TAlarmType>(Alarm))}};
        if (Item->Values.size() > devices::tvStatus && Item->Values[devices::tvStatus] >= 0) {
            const auto [High, Low] = devices::LimitsOf(Item->Values, Shown);
            S["high"] = Rounded(High);
            S["low"] = Rounded(Low);
            Limited[Item->SerialID] = {High, Low};
        }
        const auto Good = LastGood.find(Item->SerialID);
        const auto Health = HealthOf.find(Item->SerialID);
        double GoodTime = Good != LastGood.end() ? Good->second : 0;
        if (Health != HealthOf.end())
            GoodTime = std::max(GoodTime, Health->second.LastGood);
        S["last_good"] = GoodTime > 0 ? json(platform::Rfc3339Text(GoodTime)) : json();
        S["age_s"] = GoodTime > 0 ? json(std::max(0.0, std::round((Now - GoodTime) * 86400)))
                                  : json();
        S["failure_rate_hour"] =
            Health != HealthOf.end() ? Rounded(Health->second.FailureRate(Now)) : json(0.0);
        if (Alarm == devices::atHigh || Alarm == devices::atLow || Alarm == devices::atError)
            Alarms.push_back(S);
        Sensors.push_back(std::move(S));
    }
    json Switches = json::array();
    devices::TSwitchList& SwitchList = Monitor.Switches();
    for (int I = 0; I < SwitchList.Count(); ++I) {
        const devices::TSensorInfo* Item = SwitchList.Items(I);
        const auto On = SwitchOn.find(Item->SerialID);
        Switches.push_back({{"name", Item->Name},
                            {"id", Item->SerialID},
                            {"on", On != SwitchOn.end() ? json(On->second) : json()}});
    }
    json Bits = json::array();
    for (const auto& [Name, On] : PortBits) {
        const auto Slash = Name.rfind('/');
        Bits.push_back({{"port", Name.substr(0, Slash)},
                        {"bit", std::stoi(Name.substr(Slash + 1))},
                        {"on", On}});
    }
    const json Out = {{"time", platform::Rfc3339Text(Now)},
                      {"state", StateName(Monitor.State())},
                      {"scale", ScaleName(Shown)},
                      {"interval_s", Monitor.Settings().IntervalT},
                      {"cycles", Monitor.CycleCount()},
                      {"alarms", Alarms},
                      {"sensors", Sensors},
                      {"switches", Switches},
                      {"port_bits", Bits}};

    const json HealthOut = BusHealthJson(
        Monitor.Health(),
        [&List](const std::string& Id) {
            const int Index = List.IndexOfSerial(Id);
            return Index >= 0 ? List.Items(Index)->Name : std::string();
        },
        Now);
    std::string Text = Dump(Out);
    {
        std::lock_guard Guard(Lock);
        SensorsJson = Text;
        HealthJson = Dump(HealthOut);
        Scale = Shown;
        SensorLimits = std::move(Limited);
    }
    Push("sensors", Text);
}

void TWebService::Push(const std::string& Name, const std::string& Json) {
    std::lock_guard Guard(Lock);
    if (Server && WebOn)
        Server->Broadcast("event: " + Name + "\ndata: " + Json + "\n\n");
}

THttpResponse TWebService::Handle(const THttpRequest& Request) const {
    bool Metrics = false, Web = false;
    {
        std::lock_guard Guard(Lock);
        Metrics = MetricsOn;
        Web = WebOn;
    }
    if (Request.Method != "GET" && Request.Method != "HEAD")
        return ErrorReply(403, "this server changes nothing");
    if (Request.Path == "/metrics" && Metrics)
        return {200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(), {}, false};
    if (!Web)
        return {404, "text/plain; charset=utf-8", "Not found\n", {}, false};
    if (Request.Path == "/api/v1/sensors")
        return Sensors();
    if (Request.Path == "/api/v1/health")
        return Health();
    if (Request.Path == "/api/v1/journal")
        return Journal(Request);
    if (Request.Path == "/api/v1/history")
        return History(Request);
    if (Request.Path == "/api/v1/events") {
        std::lock_guard Guard(Lock);
        return {200,
                "text/event-stream; charset=utf-8",
                "retry: 3000\nevent: sensors\ndata: " + SensorsJson + "\n\n",
                {{"Cache-Control", "no-store"}},
                true};
    }
    return Page(Request);
}

THttpResponse TWebService::Sensors() const {
    std::lock_guard Guard(Lock);
    return JsonReply(200, SensorsJson + "\n");
}

THttpResponse TWebService::Health() const {
    std::lock_guard Guard(Lock);
    return JsonReply(200, HealthJson + "\n");
}

THttpResponse TWebService::Journal(const THttpRequest& Request) const {
    int Page = 0, Size = 50;
    if (!ParseCount(Request.Arg("page"), 0, 1000000, Page) ||
        !ParseCount(Request.Arg("size"), 1, 500, Size))
        return ErrorReply(400, "page must be 0 or more and size between 1 and 500");
    std::lock_guard Guard(Lock);
    json Items = json::array();
    const std::size_t From = static_cast<std::size_t>(Page) * static_cast<std::size_t>(Size);
    for (std::size_t I = From; I < Entries.size() && I < From + static_cast<std::size_t>(Size); ++I)
        Items.push_back(JournalItem(Entries[I]));
    return JsonReply(200, Dump({{"page", Page},
                                {"size", Size},
                                {"total", Entries.size()},
                                {"entries", Items}}) +
                              "\n");
}

THttpResponse TWebService::History(const THttpRequest& Request) const {
    THistoryQuery Query;
    std::string Error;
    if (!ParseHistoryQuery(Request.Query,
                           platform::DateTimeFromSystem(std::chrono::system_clock::now()), Query,
                           Error))
        return ErrorReply(400, Error);
    std::string Dir;
    devices::TTempFormat Shown = devices::tfCelsius;
    std::map<std::string, std::pair<double, double>> Limited;
    {
        std::lock_guard Guard(Lock);
        Dir = DataDir;
        Shown = Scale;
        Limited = SensorLimits;
    }
    const auto Optional = [](const std::vector<std::optional<double>>& Values) {
        json Out = json::array();
        for (const auto& V : Values)
            Out.push_back(V ? Rounded(*V) : json());
        return Out;
    };
    json Series = json::array();
    for (const THistorySeries& S : ReadHistory(Dir, Query, Shown)) {
        const auto Limit = Limited.find(S.Id);
        Series.push_back({{"id", S.Id},
                          {"name", S.Name},
                          {"high", Limit != Limited.end() ? Rounded(Limit->second.first) : json()},
                          {"low", Limit != Limited.end() ? Rounded(Limit->second.second) : json()},
                          {"min", Optional(S.Min)},
                          {"max", Optional(S.Max)}});
    }
    return JsonReply(200, Dump({{"from", platform::Rfc3339Text(Query.From)},
                                {"to", platform::Rfc3339Text(Query.To)},
                                {"points", Query.Points},
                                {"step_s", std::round((Query.To - Query.From) * 86400 / Query.Points * 1000) / 1000},
                                {"scale", ScaleName(Shown)},
                                {"series", Series}}) +
                              "\n");
}

THttpResponse TWebService::Page(const THttpRequest& Request) const {
    std::string Path = Request.Path;
    if (Path == "/" || Path == "/index.html") {
        std::string Language;
        {
            std::lock_guard Guard(Lock);
            Language = Lang;
        }
        Path = "/index.html";
        const TAsset* Asset = FindAsset(Path);
        if (!Asset)
            return {404, "text/plain; charset=utf-8", "Not found\n", {}, false};
        std::string Body(Asset->Data);
        const std::string Tag = "<html lang=\"en\">";
        if (const auto At = Body.find(Tag); At != std::string::npos)
            Body.replace(At, Tag.size(),
                         "<html lang=\"" + PageLanguage(Language, Request.Header("accept-language")) +
                             "\">");
        return {200,
                Asset->Type,
                std::move(Body),
                {{"Cache-Control", "no-cache"},
                 {"Content-Security-Policy",
                  "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'"},
                 {"Referrer-Policy", "no-referrer"}},
                false};
    }
    const TAsset* Asset = FindAsset(Path);
    if (!Asset)
        return {404, "text/plain; charset=utf-8", "Not found\n", {}, false};
    return {200, Asset->Type, std::string(Asset->Data), {{"Cache-Control", "no-cache"}}, false};
}

} // namespace vantrel::web

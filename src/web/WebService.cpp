#include "web/WebService.h"

#include "devices/AlarmLimits.h"
#include "devices/ListFile.h"
#include "log/DateFormat.h"
#include "platform/AtomicFile.h"
#include "platform/TimeStamp.h"
#include "web/Assets.h"
#include "web/History.h"
#include "web/WebJson.h"
#include "web/WebPassword.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <utility>

namespace vantrel::web {

using json = nlohmann::ordered_json;
using monitor::TMonitorEvent;

namespace {

const char* const JsonType = "application/json; charset=utf-8";

THttpResponse JsonReply(int Status, std::string Body) {
    return {Status, JsonType, std::move(Body), {{"Cache-Control", "no-store"}}, false};
}

THttpResponse ErrorReply(int Status, const std::string& Text) {
    return JsonReply(Status, json{{"error", Text}}.dump() + "\n");
}

std::string Dump(const json& J) {
    return J.dump(-1, ' ', false, json::error_handler_t::replace);
}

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

json Rounded(double Value) {
    return std::round(Value * 1e4) / 1e4;
}

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The largest PEM file taken for the certificate or its key.
constexpr std::size_t MaxPemFile = 1u << 20;

json JournalItem(const log::TEventEntry& E) {
    const auto Time = JournalTime(E.Date);
    return {{"time", Time ? json(platform::Rfc3339Text(*Time)) : json()},
            {"date", E.Date},
            {"event", E.Event},
            {"extra", E.Extra}};
}

} // namespace

TWebService::TWebService(monitor::TMonitor& M, std::function<std::string()> Metrics, THttpLimits L)
    : Monitor(M), MetricsText(std::move(Metrics)), Limits(L) {
    if (const char* Credentials = std::getenv("CREDENTIALS_DIRECTORY"))
        CredentialsDirectory = Credentials;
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

void TWebService::Event(const TMonitorEvent& Event) {
    std::visit(monitor::TEventHandlers{
                   [this](const monitor::TSettingsEvent& E) {
                       IntervalT = E.Settings.IntervalT;
                       Configure(E.Settings);
                       Snapshot(E.Time);
                   },
                   [this](const monitor::TReadingEvent& E) {
                       if (E.Reading.Temperature.Known())
                           LastGood[E.Reading.SerialID] = E.Time;
                   },
                   [this](const monitor::TSwitchEvent& E) {
                       SwitchOn[E.SerialID] = E.On;
                       Snapshot(E.Time);
                   },
                   [this](const monitor::TPortBitEvent& E) {
                       PortBits[E.Port + "/" + std::to_string((E.PortCode % 1000) & 31)] = E.On;
                       Snapshot(E.Time);
                   },
                   [this](const monitor::TStateEvent& E) {
                       State = E.State;
                       Snapshot(E.Time);
                   },
                   [this](const monitor::TCycleEvent& E) {
                       Listed = E.Sensors;
                       Readings = E.Readings;
                       Shown = E.Scale;
                       Cycles = E.Cycles;
                       BusHealth = E.Health;
                       Snapshot(E.Time);
                   },
                   [this](const monitor::TListsEvent& E) {
                       Listed = E.Sensors;
                       Readings = E.Readings;
                       Switches = E.Switches;
                       Shown = E.Scale;
                       State = E.State;
                       BusHealth = E.Health;
                       Snapshot(E.Time);
                   },
                   [this](const monitor::THealthEvent& E) { BusHealth = E.Health; },
                   [this](const monitor::TJournalEvent& E) {
                       const log::TEventEntry Entry{E.Date, E.Event, E.Extra};
                       {
                           std::lock_guard Guard(Lock);
                           Entries.push_front(Entry);
                           if (Entries.size() > JournalMax)
                               Entries.pop_back();
                       }
                       Push("journal", Dump(JournalItem(Entry)));
                   },
                   [](const auto&) {},
               },
               Event);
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
    std::string ControlError;
    {
        std::lock_guard Guard(Lock);
        MetricsOn = S.MetricsEnabled;
        WebOn = S.WebEnabled;
        Lang = S.Lang;
        ConfigureControl(S, ControlError);
    }
    if (!ControlError.empty())
        Monitor.AddJournalText(HttpJournalEvent, "web control stays off: " + ControlError);
    const bool Serving = S.MetricsEnabled || S.WebEnabled;
    const bool WithTls = !S.WebCertFile.empty() || !S.WebKeyFile.empty();
    const std::string Wanted =
        Serving ? S.MetricsListen + (WithTls ? "|" + S.WebCertFile + "|" + S.WebKeyFile : "")
                : std::string();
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
    std::string Error;
    std::optional<TTlsPair> Pair;
    if (WithTls) {
        // A pair that cannot be used keeps the server off: never plain text in its place.
        Pair.emplace();
        std::string Why;
        if (S.WebCertFile.empty() || S.WebKeyFile.empty())
            Error = "HTTPS needs both [Web] CertFile and KeyFile";
        else if (!platform::ReadWholeFile(S.WebCertFile, Pair->Certificate, MaxPemFile, &Why))
            Error = "HTTPS certificate " + S.WebCertFile + " cannot be read: " + Why;
        else if (!platform::ReadWholeFile(S.WebKeyFile, Pair->Key, MaxPemFile, &Why))
            Error = "HTTPS key " + S.WebKeyFile + " cannot be read: " + Why;
    }
    auto New =
        std::make_unique<THttpServer>([this](const THttpRequest& R) { return Handle(R); }, Limits);
    if (Error.empty() && !New->Start(S.MetricsListen, Error, Pair ? &*Pair : nullptr) && Pair &&
        Error.find("PEM") != std::string::npos)
        Error = "HTTPS certificate " + S.WebCertFile + " and key " + S.WebKeyFile + ": " + Error;
    if (!Error.empty()) {
        Monitor.AddJournalText(HttpJournalEvent, Error + "; the HTTP server stays off");
        return;
    }
    Monitor.AddJournalText(HttpJournalEvent, std::string("serving ") +
                                                 (Pair ? "https://" : "http://") + S.MetricsListen +
                                                 "/");
    std::lock_guard Guard(Lock);
    Server = std::move(New);
    Listening = Wanted;
    Tls = Pair.has_value();
}

void TWebService::ConfigureControl(const config::TSettings& S, std::string& Error) {
    if (SwitchLimit.GetLimit() != S.MqttSwitchRateLimit)
        SwitchLimit = platform::TRateLimit(S.MqttSwitchRateLimit);
    ControlOn = false;
    PasswordHash.clear();
    if (!S.WebEnabled || !S.WebControl)
        return;
    const std::optional<std::string> Hash = ReadPasswordHash(
        CredentialsDirectory ? CredentialsDirectory->c_str() : nullptr, DataDir, Error);
    if (!Hash)
        return;
    if (Hash->empty()) {
        Error = "no password is set (vantrel-cli web-password sets one)";
        return;
    }
    PasswordHash = *Hash;
    ControlOn = true;
}

void TWebService::Snapshot(double Now) {
    static const devices::TBusHealth NoHealth;
    const devices::TBusHealth& Health = BusHealth ? *BusHealth : NoHealth;
    const auto& HealthOf = Health.Sensors();
    json Sensors = json::array();
    json Alarms = json::array();
    std::map<std::string, std::pair<double, double>> Limited;
    for (size_t I = 0; I < Listed.size() && I < Readings.size(); ++I) {
        const devices::TSensorInfo* Item = &Listed[I];
        if (!Item->Enabled)
            continue;
        const devices::TTemperature Value = Readings[I].Temperature;
        const int Alarm = Readings[I].Alarm;
        json S = {
            {"name", Item->Name},
            {"id", Item->SerialID},
            {"family", Item->Family()},
            {"value", Value.Known() ? Rounded(Value.Value()) : json()},
            {"status", Value.Known() ? std::string("OK") : devices::ErrorText(Value.Status())},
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
        const auto Kept = HealthOf.find(Item->SerialID);
        double GoodTime = Good != LastGood.end() ? Good->second : 0;
        if (Kept != HealthOf.end())
            GoodTime = std::max(GoodTime, Kept->second.LastGood);
        S["last_good"] = GoodTime > 0 ? json(platform::Rfc3339Text(GoodTime)) : json();
        S["age_s"] =
            GoodTime > 0 ? json(std::max(0.0, std::round((Now - GoodTime) * 86400))) : json();
        S["failure_rate_hour"] =
            Kept != HealthOf.end() ? Rounded(Kept->second.FailureRate(Now)) : json(0.0);
        if (Alarm == devices::atHigh || Alarm == devices::atLow || Alarm == devices::atError)
            Alarms.push_back(S);
        Sensors.push_back(std::move(S));
    }
    json SwitchesOut = json::array();
    for (const devices::TSensorInfo& Item : Switches) {
        const auto On = SwitchOn.find(Item.SerialID);
        SwitchesOut.push_back({{"name", Item.Name},
                               {"id", Item.SerialID},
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
                      {"state", StateName(State)},
                      {"scale", ScaleName(Shown)},
                      {"interval_s", IntervalT},
                      {"cycles", Cycles},
                      {"alarms", Alarms},
                      {"sensors", Sensors},
                      {"switches", SwitchesOut},
                      {"port_bits", Bits}};

    const json HealthOut = BusHealthJson(
        Health,
        [this](const std::string& Id) {
            const auto It = std::find_if(Listed.begin(), Listed.end(),
                                         [&Id](const auto& Item) { return Item.SerialID == Id; });
            return It != Listed.end() ? It->Name : std::string();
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

THttpResponse TWebService::Handle(const THttpRequest& Request) {
    bool Metrics = false, Web = false;
    {
        std::lock_guard Guard(Lock);
        Metrics = MetricsOn;
        Web = WebOn;
    }
    if (Request.Method != "GET" && Request.Method != "HEAD")
        return Change(Request);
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
    if (Request.Path == "/api/v1/session")
        return Session(Request);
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
    return JsonReply(
        200, Dump({{"page", Page}, {"size", Size}, {"total", Entries.size()}, {"entries", Items}}) +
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
    return JsonReply(
        200,
        Dump({{"from", platform::Rfc3339Text(Query.From)},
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
                         "<html lang=\"" +
                             PageLanguage(Language, Request.Header("accept-language")) + "\">");
        return {200,
                Asset->Type,
                std::move(Body),
                {{"Cache-Control", "no-cache"},
                 {"Vary", "Accept-Language"},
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

// ---- control ----

std::string TWebService::SessionId(const THttpRequest& Request) {
    const std::string Cookies = Request.Header("cookie");
    const std::string Name = std::string(SessionCookie) + "=";
    std::size_t At = 0;
    while (At < Cookies.size()) {
        const std::size_t End = std::min(Cookies.find(';', At), Cookies.size());
        std::size_t From = At;
        while (From < End && Cookies[From] == ' ')
            ++From;
        if (Cookies.compare(From, Name.size(), Name) == 0)
            return Cookies.substr(From + Name.size(), End - From - Name.size());
        At = End + 1;
    }
    return {};
}

bool TWebService::SameOrigin(const THttpRequest& Request) {
    const auto Origin = Request.Headers.find("origin");
    if (Origin == Request.Headers.end())
        return true; // not a browser's cross-site request: those always carry it
    // The scheme is left aside: behind a reverse proxy that speaks HTTPS this server sees HTTP.
    const std::size_t Scheme = Origin->second.find("://");
    return Scheme != std::string::npos && !Request.Header("host").empty() &&
           Origin->second.substr(Scheme + 3) == Request.Header("host");
}

THttpResponse TWebService::Session(const THttpRequest& Request) {
    std::lock_guard Guard(Lock);
    std::optional<std::string> Csrf;
    if (ControlOn)
        Csrf = Sessions.Use(SessionId(Request), SteadyNow());
    return JsonReply(200, Dump({{"control", ControlOn},
                                {"logged_in", Csrf.has_value()},
                                {"csrf", Csrf ? json(*Csrf) : json()}}) +
                              "\n");
}

THttpResponse TWebService::Change(const THttpRequest& Request) {
    {
        std::lock_guard Guard(Lock);
        if (!WebOn || !ControlOn)
            return ErrorReply(403, "changes through the web are switched off");
    }
    if (Request.Method != "POST")
        return ErrorReply(405, "changes are POST requests");
    if (!SameOrigin(Request))
        return ErrorReply(403, "the request comes from another site");
    nlohmann::json Body = nlohmann::json::object();
    if (!Request.Body.empty()) {
        Body = nlohmann::json::parse(Request.Body, nullptr, false);
        if (!Body.is_object())
            return ErrorReply(400, "the request body must be a JSON object");
    }
    if (Request.Path == "/api/v1/login")
        return Login(Request, Body);
    const std::string Id = SessionId(Request);
    {
        std::lock_guard Guard(Lock);
        const std::optional<std::string> Csrf = Sessions.Use(Id, SteadyNow());
        if (!Csrf)
            return ErrorReply(401, "log in first");
        if (!SameText(Request.Header("x-csrf-token"), *Csrf))
            return ErrorReply(403, "the request lacks the session's CSRF token");
    }
    const std::string& From = Request.RemoteAddress;
    if (Request.Path == "/api/v1/logout") {
        {
            std::lock_guard Guard(Lock);
            Sessions.Close(Id);
        }
        THttpResponse Reply = JsonReply(200, "{}\n");
        Reply.Headers.emplace_back("Set-Cookie", std::string(SessionCookie) +
                                                     "=; Max-Age=0; Path=/; HttpOnly; "
                                                     "SameSite=Strict");
        return Reply;
    }
    if (Request.Path == "/api/v1/monitor")
        return MonitorCommand(From, Body);
    if (Request.Path == "/api/v1/switch")
        return SwitchCommand(From, Body);
    if (Request.Path == "/api/v1/sensor")
        return SensorEdit(From, Body);
    return ErrorReply(404, "no such operation");
}

THttpResponse TWebService::Login(const THttpRequest& Request, const nlohmann::json& Body) {
    const std::string& From = Request.RemoteAddress;
    std::string Hash;
    {
        std::lock_guard Guard(Lock);
        if (!Sessions.MayTry(From, SteadyNow())) {
            THttpResponse Reply = ErrorReply(429, "too many failed logins: try again later");
            Reply.Headers.emplace_back("Retry-After",
                                       std::to_string(static_cast<int>(Sessions.LockSeconds())));
            return Reply;
        }
        Hash = PasswordHash;
    }
    const auto Password = Body.find("password");
    // The hash is worked out outside the lock: it takes a while, on purpose.
    const bool Good =
        Password != Body.end() && Password->is_string() && CheckPassword(*Password, Hash);
    std::unique_lock Guard(Lock);
    if (!Good) {
        const bool Locked = Sessions.Failed(From, SteadyNow());
        Guard.unlock();
        if (Locked)
            Monitor.Post([From](monitor::TMonitor& M) {
                M.AddJournalText(HttpJournalEvent,
                                 "logins from " + From + " refused for a while: too many failures");
            });
        return ErrorReply(401, "wrong password");
    }
    const auto [Id, Csrf] = Sessions.Open(From, SteadyNow());
    const bool Secure = Tls;
    Guard.unlock();
    Monitor.Post(
        [From](monitor::TMonitor& M) { M.AddJournalText(HttpJournalEvent, "login from " + From); });
    THttpResponse Reply = JsonReply(200, Dump({{"csrf", Csrf}}) + "\n");
    Reply.Headers.emplace_back("Set-Cookie", std::string(SessionCookie) + "=" + Id +
                                                 "; Path=/; HttpOnly; SameSite=Strict" +
                                                 (Secure ? "; Secure" : ""));
    return Reply;
}

THttpResponse TWebService::OnMonitor(std::function<THttpResponse(monitor::TMonitor&)> Work) {
    THttpResponse Reply;
    Reply.Later = [this, Work = std::move(Work)](std::function<void(THttpResponse)> Give) {
        Monitor.Post([Work, Give](monitor::TMonitor& M) { Give(Work(M)); });
    };
    return Reply;
}

THttpResponse TWebService::MonitorCommand(const std::string& From, const nlohmann::json& Body) {
    const std::string Action = Body.value("action", std::string());
    if (Action != "start" && Action != "stop" && Action != "mute")
        return ErrorReply(400, "action must be start, stop or mute");
    // Stop and mute are urgent, as from the window: taken even in the middle of the bus work.
    Monitor.Post(
        [From, Action](monitor::TMonitor& M) {
            M.AddJournalText(HttpJournalEvent, "from " + From + ": " + Action + " monitoring");
            if (Action == "start")
                M.Start();
            else if (Action == "stop")
                M.Stop();
            else
                M.Mute();
        },
        Action != "start");
    return JsonReply(202, Dump({{"action", Action}}) + "\n");
}

THttpResponse TWebService::SwitchCommand(const std::string& From, const nlohmann::json& Body) {
    const auto Id = Body.find("id");
    const auto On = Body.find("on");
    if (Id == Body.end() || !Id->is_string() || On == Body.end() || !On->is_boolean())
        return ErrorReply(400, "a switch needs its \"id\" and \"on\": true or false");
    const std::string Rom = *Id;
    const bool TurnOn = *On;
    {
        std::lock_guard Guard(Lock);
        if (!SwitchLimit.Allow(Rom, SteadyNow()))
            return ErrorReply(429, "switch " + Rom + " takes at most " +
                                       std::to_string(SwitchLimit.GetLimit()) +
                                       " changes in a minute");
    }
    return OnMonitor([From, Rom, TurnOn](monitor::TMonitor& M) {
        devices::TSwitchList& Switches = M.Switches();
        for (int I = 0; I < Switches.Count(); ++I) {
            devices::TSensorInfo* Item = Switches.Items(I);
            if (Item->SerialID != Rom)
                continue;
            M.AddJournalText(HttpJournalEvent, "from " + From + ": switch " + Item->Name + " " +
                                                   Rom + (TurnOn ? " on" : " off"));
            // Held like a switch turned by hand: on stays on, off gives it back to alarms.
            Switches.SetState(I, TurnOn);
            Item->Settings[devices::swManualState] = TurnOn ? 1 : 0;
            return JsonReply(200, Dump({{"name", Item->Name}, {"id", Rom}, {"on", TurnOn}}) + "\n");
        }
        return ErrorReply(404, "switch " + Rom + " is not listed");
    });
}

THttpResponse TWebService::SensorEdit(const std::string& From, const nlohmann::json& Body) {
    const auto Id = Body.find("id");
    if (Id == Body.end() || !Id->is_string())
        return ErrorReply(400, "a sensor edit needs the sensor's \"id\"");
    const std::string Rom = *Id;
    std::optional<std::string> Name;
    if (const auto N = Body.find("name"); N != Body.end()) {
        if (!N->is_string())
            return ErrorReply(400, "name must be text");
        Name = N->get<std::string>();
    }
    std::optional<devices::TLimits> Limits;
    const auto High = Body.find("high"), Low = Body.find("low");
    if ((High != Body.end()) != (Low != Body.end()))
        return ErrorReply(400, "high and low are given together");
    if (High != Body.end()) {
        if (!High->is_number() || !Low->is_number())
            return ErrorReply(400, "high and low must be numbers");
        Limits = devices::TLimits{High->get<double>(), Low->get<double>()};
    }
    if (!Name && !Limits)
        return ErrorReply(400, "nothing to change: give name, or high and low");
    devices::TTempFormat Shown = devices::tfCelsius;
    {
        std::lock_guard Guard(Lock);
        Shown = Scale;
    }
    if (Limits) {
        switch (devices::CheckLimits(Shown, *Limits)) {
        case devices::TLimitProblem::None:
            break;
        case devices::TLimitProblem::NotWhole:
            return ErrorReply(400, "limits are whole degrees");
        case devices::TLimitProblem::OutOfRange:
            return ErrorReply(400, devices::LimitRangeText(Shown));
        case devices::TLimitProblem::HighBelowLow:
            return ErrorReply(400, "high is below low");
        }
    }
    return OnMonitor([From, Rom, Name, Limits](monitor::TMonitor& M) {
        devices::TSensorList& List = M.Sensors();
        const int Index = List.IndexOfSerial(Rom);
        if (Index < 0)
            return ErrorReply(404, "sensor " + Rom + " is not listed");
        devices::TSensorInfo& Item = *List.Items(Index);
        if (Name) {
            const std::string Old = Item.Name;
            switch (M.Lists().Rename(Item, *Name)) {
            case devices::TRenameResult::Renamed:
                M.AddJournalText(HttpJournalEvent, "from " + From + ": sensor " + Old + " " + Rom +
                                                       " renamed " + Item.Name);
                break;
            case devices::TRenameResult::Unchanged:
                break;
            case devices::TRenameResult::Blank:
                return ErrorReply(400, "the name is blank");
            case devices::TRenameResult::Taken:
                return ErrorReply(409, "another sensor is named \"" + *Name + "\"");
            case devices::TRenameResult::TooLong:
                return ErrorReply(400, "the name is longer than " +
                                           std::to_string(devices::ListNameMax) + " characters");
            case devices::TRenameResult::Unstorable:
                return ErrorReply(400, "the name has characters the device lists cannot hold");
            }
        }
        json Out = {{"name", Item.Name}, {"id", Rom}};
        int Status = 200;
        if (Limits) {
            const devices::TTempFormat ListScale = List.GetTempFormat();
            M.AddJournalText(HttpJournalEvent,
                             "from " + From + ": limits of " + Item.Name + " " + Rom + " TH " +
                                 devices::FormatTemp(ListScale, 0, Limits->first) + ", TL " +
                                 devices::FormatTemp(ListScale, 0, Limits->second));
            List.SetLimits(Index, *Limits);
            // A failed read-back still holds what the scratchpad brought, as for the command
            // line; any other failure left the sensor unread.
            const int Status0 = Item.Values[devices::tvStatus];
            const int Read = Status0 == devices::errSensorRead ? 0 : Status0;
            const devices::TLimits Held = List.GetLimits(Index);
            const bool Written = Read >= 0 && devices::HoldsLimits(Item.Values, ListScale, *Limits);
            Out["high"] = Read >= 0 ? Rounded(Held.first) : json();
            Out["low"] = Read >= 0 ? Rounded(Held.second) : json();
            Out["rounded"] = Written && devices::LimitsRounded(Held, *Limits);
            if (!Written) {
                Status = 502;
                Out["error"] = Read < 0
                                   ? "Limits not written: " + M.Session().Explain(Read)
                                   : "Limits not written: the sensor holds TH " +
                                         devices::FormatTemp(ListScale, 3, Held.first) + ", TL " +
                                         devices::FormatTemp(ListScale, 3, Held.second);
            }
        }
        M.ListsEdited();
        return JsonReply(Status, Dump(Out) + "\n");
    });
}

} // namespace vantrel::web

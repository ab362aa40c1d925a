#include "devices/BusHealth.h"

#include "platform/AtomicFile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace vantrel::devices {

namespace {

constexpr const char* Header = "vantrel-health 1";

int64_t MinuteOf(platform::TDateTime Time) {
    return static_cast<int64_t>(std::floor(Time * 1440.0));
}

// Drops the minutes that are an hour old or older.
void Trim(std::vector<THealthMinute>& Hour, int64_t Minute) {
    std::erase_if(Hour, [&](const THealthMinute& M) { return M.Minute <= Minute - 60; });
}

std::string DoubleText(double V) {
    char Buffer[40];
    const auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
    return std::string(Buffer, Ec == std::errc() ? End : Buffer);
}

template <class T> bool ParseNumber(const std::string& Text, T& Value) {
    const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Ec == std::errc() && End == Text.data() + Text.size();
}

// "key=value" words of one line into a map; false on a word without "=".
bool Fields(std::istringstream& Line, std::map<std::string, std::string>& Out) {
    std::string Word;
    while (Line >> Word) {
        const size_t Eq = Word.find('=');
        if (Eq == std::string::npos)
            return false;
        Out[Word.substr(0, Eq)] = Word.substr(Eq + 1);
    }
    return true;
}

bool ParseHour(const std::string& Text, std::vector<THealthMinute>& Hour) {
    std::istringstream In(Text);
    std::string Item;
    while (std::getline(In, Item, ',')) {
        THealthMinute M;
        const size_t A = Item.find(':'), B = Item.rfind(':');
        if (A == std::string::npos || A == B || !ParseNumber(Item.substr(0, A), M.Minute) ||
            !ParseNumber(Item.substr(A + 1, B - A - 1), M.Reads) ||
            !ParseNumber(Item.substr(B + 1), M.Failed))
            return false;
        Hour.push_back(M);
    }
    return true;
}

} // namespace

uint32_t TSensorHealth::ReadsInHour(platform::TDateTime Now) const {
    const int64_t Minute = MinuteOf(Now);
    uint32_t Reads = 0;
    for (const THealthMinute& M : Hour)
        if (M.Minute > Minute - 60)
            Reads += M.Reads;
    return Reads;
}

double TSensorHealth::FailureRate(platform::TDateTime Now) const {
    const int64_t Minute = MinuteOf(Now);
    uint32_t Reads = 0, Failed = 0;
    for (const THealthMinute& M : Hour)
        if (M.Minute > Minute - 60) {
            Reads += M.Reads;
            Failed += M.Failed;
        }
    return Reads == 0 ? 0.0 : static_cast<double>(Failed) / Reads;
}

void TBusHealth::SetThreshold(int Percent, int Reads) {
    FailurePercent = Percent;
    MinReads = Reads;
}

bool TBusHealth::SensorRead(const std::string& SerialID, const TReadReport& Read,
                            platform::TDateTime Now) {
    TSensorHealth& H = SensorHealth[SerialID];
    const bool Good = Read.Result > 0;
    ++H.Reads;
    H.GoodReads += Good ? 1 : 0;
    H.CrcFailures += static_cast<uint64_t>(Read.CrcFailures);
    H.Retries += static_cast<uint64_t>(Read.Retries);
    H.PowerOnValues += static_cast<uint64_t>(Read.PowerOnValues);
    H.Absent += Unanswered(Read) ? 1 : 0;
    if (Good)
        H.LastGood = Now;
    if (Read.Limits)
        H.Limits = Read.Limits;

    const int64_t Minute = MinuteOf(Now);
    Trim(H.Hour, Minute);
    if (H.Hour.empty() || H.Hour.back().Minute != Minute)
        H.Hour.push_back({Minute, 0, 0});
    ++H.Hour.back().Reads;
    H.Hour.back().Failed += Good ? 0 : 1;

    const bool Over = H.ReadsInHour(Now) >= static_cast<uint32_t>(MinReads) &&
                      H.FailureRate(Now) * 100.0 > FailurePercent;
    const bool Passed = Over && !H.Warned;
    H.Warned = Over;
    return Passed;
}

void TBusHealth::CycleDone(const TCycleReport& Cycle) {
    ++BusCounters.Cycles;
    BusCounters.Shorts += Cycle.Shorted ? 1 : 0;
    BusCounters.PresenceFailures += Cycle.NoPresence ? 1 : 0;
    BusCounters.AdapterErrors += static_cast<uint64_t>(Cycle.AdapterErrors);
    BusCounters.Resyncs += static_cast<uint64_t>(Cycle.Resyncs);
    BusCounters.CycleMs = Cycle.CycleMs;
    BusCounters.ConversionMs = Cycle.ConversionMs;
}

void TBusHealth::Move(const std::string& From, const std::string& To) {
    auto It = SensorHealth.find(From);
    if (It == SensorHealth.end() || From == To)
        return;
    SensorHealth[To] = std::move(It->second);
    SensorHealth.erase(From);
}

void TBusHealth::Reset() {
    SensorHealth.clear();
    BusCounters = {};
}

std::string TBusHealth::ToText() const {
    std::ostringstream Out;
    const TBusCounters& B = BusCounters;
    Out << Header << "\n"
        << "bus cycles=" << B.Cycles << " shorts=" << B.Shorts
        << " presence_failures=" << B.PresenceFailures << " adapter_errors=" << B.AdapterErrors
        << " resyncs=" << B.Resyncs << " cycle_ms=" << B.CycleMs
        << " conversion_ms=" << B.ConversionMs << " mqtt_dropped=" << B.MessagesDropped
        << " mqtt_queued=" << B.MessagesQueued << "\n";
    for (const auto& [Id, H] : SensorHealth) {
        Out << "sensor " << Id << " reads=" << H.Reads << " good=" << H.GoodReads
            << " crc=" << H.CrcFailures << " retries=" << H.Retries << " absent=" << H.Absent
            << " power_on=" << H.PowerOnValues << " last_good=" << DoubleText(H.LastGood)
            << " warned=" << (H.Warned ? 1 : 0);
        if (H.Limits)
            Out << " th=" << H.Limits->first << " tl=" << H.Limits->second;
        Out << " hour=";
        for (size_t i = 0; i < H.Hour.size(); ++i)
            Out << (i ? "," : "") << H.Hour[i].Minute << ":" << H.Hour[i].Reads << ":"
                << H.Hour[i].Failed;
        Out << "\n";
    }
    return Out.str();
}

bool TBusHealth::FromText(const std::string& Text) {
    std::istringstream In(Text);
    std::string Line;
    if (!std::getline(In, Line) || Line != Header)
        return false;
    std::map<std::string, TSensorHealth> NewSensors;
    TBusCounters NewBus;
    while (std::getline(In, Line)) {
        std::istringstream Words(Line);
        std::string Kind, Id;
        Words >> Kind;
        if (Kind.empty())
            continue;
        if (Kind == "sensor" && !(Words >> Id))
            return false;
        std::map<std::string, std::string> F;
        if (!Fields(Words, F))
            return false;
        bool Ok = true;
        auto Get = [&](const char* Key, auto& Value) {
            if (const auto It = F.find(Key); It != F.end())
                Ok = Ok && ParseNumber(It->second, Value);
        };
        if (Kind == "bus") {
            Get("cycles", NewBus.Cycles);
            Get("shorts", NewBus.Shorts);
            Get("presence_failures", NewBus.PresenceFailures);
            Get("adapter_errors", NewBus.AdapterErrors);
            Get("resyncs", NewBus.Resyncs);
            Get("cycle_ms", NewBus.CycleMs);
            Get("conversion_ms", NewBus.ConversionMs);
            Get("mqtt_dropped", NewBus.MessagesDropped);
            Get("mqtt_queued", NewBus.MessagesQueued);
        } else if (Kind == "sensor") {
            TSensorHealth& H = NewSensors[Id];
            int Warned = 0;
            Get("reads", H.Reads);
            Get("good", H.GoodReads);
            Get("crc", H.CrcFailures);
            Get("retries", H.Retries);
            Get("absent", H.Absent);
            Get("power_on", H.PowerOnValues);
            Get("last_good", H.LastGood);
            Get("warned", Warned);
            H.Warned = Warned != 0;
            // Files of earlier versions hold no limits.
            if (F.count("th") || F.count("tl")) {
                std::pair<int, int> Limits{1000, 1000};
                Get("th", Limits.first);
                Get("tl", Limits.second);
                Ok = Ok && Limits.first >= -128 && Limits.first <= 127 && Limits.second >= -128 &&
                     Limits.second <= 127;
                H.Limits = Limits;
            }
            if (const auto It = F.find("hour"); It != F.end())
                Ok = Ok && ParseHour(It->second, H.Hour);
        } else {
            return false;
        }
        if (!Ok)
            return false;
    }
    SensorHealth = std::move(NewSensors);
    BusCounters = NewBus;
    return true;
}

bool TBusHealth::Load(const std::string& Path) {
    std::error_code Ec;
    if (!std::filesystem::exists(Path, Ec))
        return true;
    std::string Text;
    return platform::ReadWholeFile(Path, Text, platform::MaxListFileSize) && FromText(Text);
}

bool TBusHealth::Save(const std::string& Path, std::string* Error) const {
    return platform::WriteFileAtomically(Path, ToText(), Error);
}

std::string HealthWarningText(const std::string& Name, const TSensorHealth& Health,
                              platform::TDateTime Now) {
    return "Sensor " + Name + ": " +
           std::to_string(static_cast<int>(std::lround(Health.FailureRate(Now) * 100))) +
           "% of the readings of the last hour failed";
}

} // namespace vantrel::devices

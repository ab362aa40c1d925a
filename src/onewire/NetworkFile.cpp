/*
 * Builds a TSimulatedNetwork from JSON text and converts ROM codes to and from their 16-digit
 * form. LoadNetworkFile reads the file and hands its text to ParseNetwork, which checks and adds
 * one device after another. The helpers stop at the first problem by throwing TBadFile with the
 * path of the field, and ParseNetwork turns that into the Error text and a null result. ROMs are
 * handled in two passes that share one set, so written and generated codes cannot collide. A
 * network is returned only when the whole description has passed.
 */
#include "onewire/NetworkFile.h"

#include "platform/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace vantrel::onewire {

using nlohmann::json;

namespace {
// Carries a finished message from the helpers to ParseNetwork, which catches it, so it does not
// reach callers.
struct TBadFile {
    std::string Message;
};

[[noreturn]] void Fail(const std::string& Where, const std::string& What) {
    throw TBadFile{Where + ": " + What};
}

// Run this before reading fields: it makes sure the value is an object, and it reports a
// misspelled key that would otherwise silently leave the default in force.
void CheckKeys(const json& Object, const std::string& Where, std::set<std::string> Allowed) {
    if (!Object.is_object())
        Fail(Where, "must be an object");
    for (const auto& [Key, Value] : Object.items())
        if (!Allowed.count(Key))
            Fail(Where + "." + Key, "unknown field");
}

// Only a missing key gives Default; a key that is present with null or 0 is an error.
bool GetBool(const json& Object, const std::string& Where, const char* Key, bool Default) {
    if (!Object.contains(Key))
        return Default;
    if (!Object[Key].is_boolean())
        Fail(Where + "." + Key, "must be true or false");
    return Object[Key].get<bool>();
}

// Both limits are inclusive, and whole numbers are accepted as well. Default is returned without a
// range check.
double GetNumber(const json& Object, const std::string& Where, const char* Key, double Default,
                 double Min, double Max) {
    if (!Object.contains(Key))
        return Default;
    const json& V = Object[Key];
    if (!V.is_number())
        Fail(Where + "." + Key, "must be a number");
    const double D = V.get<double>();
    if (D < Min || D > Max) {
        char Range[96];
        std::snprintf(Range, sizeof Range, "must be between %g and %g", Min, Max);
        Fail(Where + "." + Key, Range);
    }
    return D;
}

int GetInteger(const json& Object, const std::string& Where, const char* Key, int Default, int Min,
               int Max) {
    // The type is checked here, the range in GetNumber. 12.0 is refused, because the JSON library
    // stores it as a floating-point number. Since the range is checked while the value is still a
    // double, the cast below cannot overflow.
    if (Object.contains(Key) && !Object[Key].is_number_integer())
        Fail(Where + "." + Key, "must be a whole number");
    return static_cast<int>(GetNumber(Object, Where, Key, Default, Min, Max));
}

// Min and Max: the range the chip measures.
TTemperatureProfile GetProfile(const json& Device, const std::string& Where, double Min,
                               double Max) {
    // Without "celsius" the profile keeps the defaults of its own type.
    TTemperatureProfile P;
    if (!Device.contains("celsius"))
        return P;
    const json& C = Device["celsius"];
    const std::string Field = Where + ".celsius";
    // A plain number sets only Base. Anything else must be an object, so a text ends in CheckKeys
    // with "must be an object".
    if (C.is_number()) {
        P.Base = GetNumber(Device, Where, "celsius", 20, Min, Max);
        return P;
    }
    CheckKeys(C, Field, {"base", "amplitude", "period_s"});
    P.Base = GetNumber(C, Field, "base", 20, Min, Max);
    // The amplitude may be as large as the width of the range: for -55 to 125 that is 180.
    P.Amplitude = GetNumber(C, Field, "amplitude", 0, 0, Max - Min);
    // The lower limit keeps zero and negative periods out.
    P.PeriodS = GetNumber(C, Field, "period_s", 60, 0.001, 1e9);
    return P;
}

// Returns 0 for an unknown type, which ParseNetwork tests for. Types can share a code: DS1825 and
// MAX31850 both give 0x3B, so telling them apart needs the type text, not the family.
uint8_t FamilyOf(const std::string& Type) {
    if (Type == "DS18B20")
        return 0x28;
    if (Type == "DS18S20" || Type == "DS1820")
        return 0x10;
    if (Type == "DS1822")
        return 0x22;
    if (Type == "DS1825" || Type == "MAX31850")
        return 0x3B;
    if (Type == "DS28EA00")
        return 0x42;
    if (Type == "DS2405")
        return 0x05;
    return 0;
}

constexpr const char* KnownTypes = "DS18B20, DS18S20, DS1822, DS1825, MAX31850, DS28EA00 or DS2405";
} // namespace

// The text runs from the last ROM byte to the first: in "790000035D3BA228" the pair 79 goes to
// Rom[7] and 28 to Rom[0]. The CRC is not checked here. On false, Rom may already be partly
// overwritten.
bool ParseRomText(const std::string& Text, TRomCode& Rom) {
    if (Text.size() != 16)
        return false;
    for (size_t i = 0; i < 8; ++i) {
        unsigned Value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char C = Text[2 * i + k];
            unsigned Digit;
            if (C >= '0' && C <= '9')
                Digit = static_cast<unsigned>(C - '0');
            else if (C >= 'A' && C <= 'F')
                Digit = static_cast<unsigned>(C - 'A' + 10);
            else if (C >= 'a' && C <= 'f')
                Digit = static_cast<unsigned>(C - 'a' + 10);
            else
                return false;
            // Builds the byte from two digits: "A2" gives 10, then 10 * 16 + 2 = 162.
            Value = Value * 16 + Digit;
        }
        Rom[7 - i] = static_cast<uint8_t>(Value);
    }
    return true;
}

// The reverse of ParseRomText, in upper case. Pair holds two digits and the terminating zero.
std::string RomText(const TRomCode& Rom) {
    std::string Text;
    char Pair[3];
    for (int i = 7; i >= 0; --i) {
        std::snprintf(Pair, sizeof Pair, "%02X", Rom[static_cast<size_t>(i)]);
        Text += Pair;
    }
    return Text;
}

std::shared_ptr<TSimulatedNetwork> ParseNetwork(const std::string& Text, TTickClock Clock,
                                                std::string& Error) {
    // Error is written only on failure. Exceptions other than the two kinds caught below pass
    // through to the caller.
    try {
        const json Root = json::parse(Text);
        CheckKeys(Root, "network", {"bus", "devices"});
        auto Net = std::make_shared<TSimulatedNetwork>(std::move(Clock));
        // Without "bus" the network keeps its own defaults; with it, even when empty, the three
        // settings are written, using the defaults given here.
        if (Root.contains("bus")) {
            CheckKeys(Root["bus"], "bus", {"short", "present", "slot_us"});
            Net->Shorted = GetBool(Root["bus"], "bus", "short", false);
            Net->Present = GetBool(Root["bus"], "bus", "present", true);
            Net->SlotMicroseconds =
                static_cast<uint32_t>(GetInteger(Root["bus"], "bus", "slot_us", 0, 0, 100000));
        }
        // A missing "devices" gives an empty list, which is a valid network without devices.
        const json Devices = Root.value("devices", json::array());
        if (!Devices.is_array())
            Fail("devices", "must be a list");
        std::set<TRomCode> Used;
        // ROMs written in the file come first, so a generated one never takes their place.
        for (size_t i = 0; i < Devices.size(); ++i) {
            const json& D = Devices[i];
            // This pass only reserves written ROMs. A device that is not an object is left for the
            // second pass to report.
            if (D.is_object() && D.contains("rom")) {
                TRomCode Rom{};
                if (!D["rom"].is_string())
                    Fail("devices[" + std::to_string(i) + "].rom", "must be text");
                // The order matters: a malformed ROM is not inserted, and the second pass reports
                // it with a more fitting message. An insert that adds nothing means an earlier
                // device has the same code.
                if (ParseRomText(D["rom"].get<std::string>(), Rom) && !Used.insert(Rom).second)
                    Fail("devices[" + std::to_string(i) + "].rom", "duplicate ROM " + RomText(Rom));
            }
        }
        for (size_t i = 0; i < Devices.size(); ++i) {
            const json& D = Devices[i];
            const std::string Where = "devices[" + std::to_string(i) + "]";
            // This list covers the fields of all types together; those that do not fit the
            // device's own type are refused further down.
            CheckKeys(D, Where,
                      {"type", "rom", "celsius", "th", "tl", "resolution", "parasite", "faults",
                       "output", "level", "name", "address", "cold_junction"});
            if (!D.contains("type") || !D["type"].is_string())
                Fail(Where + ".type", std::string("missing (") + KnownTypes + ")");
            const std::string Type = D["type"].get<std::string>();
            const uint8_t Family = FamilyOf(Type);
            if (Family == 0)
                Fail(Where + ".type", "unknown type \"" + Type + "\" (" + KnownTypes + ")");
            TRomCode Rom{};
            if (D.contains("rom")) {
                // The first pass has already refused a "rom" that is not text. It has also put
                // this code into Used, so it must not be inserted again here.
                const std::string RomString = D["rom"].get<std::string>();
                if (!ParseRomText(RomString, Rom))
                    Fail(Where + ".rom", "must be 16 hexadecimal digits, CRC byte first");
                if (!RomCrcValid(Rom))
                    Fail(Where + ".rom", "CRC byte does not match the ROM " + RomString);
                if (Rom[0] != Family)
                    Fail(Where + ".rom", "family code does not match type " + Type);
            } else {
                // The serial depends only on the device's position and the codes already taken,
                // which keeps it the same on each load: the first device starts at 0xA50001, the
                // second at 0xA50002. If a code is taken, the loop tries the next serial; the
                // insert that ends it also reserves the code.
                uint64_t Serial = 0x000000A50000ULL + i + 1;
                do
                    Rom = MakeRom(Family, Serial++);
                while (!Used.insert(Rom).second);
            }
            const json Faults = D.value("faults", json::object());
            CheckKeys(Faults, Where + ".faults",
                      {"absent", "crc_every", "power_on_every", "stuck", "thermocouple"});
            const bool Absent = GetBool(Faults, Where + ".faults", "absent", false);
            // A DS2405 is finished inside this block and leaves by continue, so the code after it
            // deals with thermometers only.
            if (Family == 0x05) {
                for (const char* Key : {"celsius", "th", "tl", "resolution", "parasite"})
                    if (D.contains(Key))
                        Fail(Where + "." + Key, "not a field of a DS2405");
                for (const char* Key : {"crc_every", "power_on_every"})
                    if (Faults.contains(Key))
                        Fail(Where + ".faults." + Key, "not a fault of a DS2405");
                // S refers to the device inside the network, so the assignments below change it
                // directly.
                TSimSwitch& S = Net->AddSwitch(Rom);
                S.Output = GetBool(D, Where, "output", false);
                S.ExternalLevel = GetBool(D, Where, "level", true);
                S.Absent = Absent;
                S.Stuck = GetBool(Faults, Where + ".faults", "stuck", false);
                continue;
            }
            if (Faults.contains("stuck"))
                Fail(Where + ".faults.stuck", "only a DS2405 has an output");
            if (D.contains("output") || D.contains("level"))
                Fail(Where + (D.contains("output") ? ".output" : ".level"),
                     "only a DS2405 has an output");
            // Family 0x10 also covers the type name DS1820.
            if (Family == 0x10 && D.contains("resolution"))
                Fail(Where + ".resolution", "a DS18S20 has no resolution setting");
            // Decided by the type text, because a DS1825 has the same family code but no
            // thermocouple.
            const bool Thermocouple = Type == "MAX31850";
            if (Thermocouple)
                for (const char* Key : {"th", "tl", "resolution"})
                    if (D.contains(Key))
                        Fail(Where + "." + Key, "not a field of a MAX31850");
            if (!Thermocouple && (D.contains("cold_junction") || Faults.contains("thermocouple")))
                Fail(Where +
                         (D.contains("cold_junction") ? ".cold_junction" : ".faults.thermocouple"),
                     "only a MAX31850 has a thermocouple");
            if (Family != 0x3B && D.contains("address"))
                Fail(Where + ".address", "only a DS1825 or MAX31850 has address pins");
            TSimThermometer& T = Net->AddThermometer(Rom);
            T.Thermocouple = Thermocouple;
            // Types without address pins get 0 here, since the check above has refused the field
            // for them.
            T.AddressPins = static_cast<uint8_t>(GetInteger(D, Where, "address", 0, 0, 15));
            if (Thermocouple) {
                T.ColdJunctionCelsius = GetNumber(D, Where, "cold_junction", 25, -55, 125);
                // A value that is not text makes the JSON library throw, and the second catch
                // reports it.
                const std::string Fault = Faults.value("thermocouple", "none");
                const std::map<std::string, uint8_t> Kinds = {
                    {"none", 0}, {"open", 1}, {"short_gnd", 2}, {"short_vdd", 4}};
                const auto Kind = Kinds.find(Fault);
                if (Kind == Kinds.end())
                    Fail(Where + ".faults.thermocouple",
                         "must be none, open, short_gnd or short_vdd, not \"" + Fault + "\"");
                T.ThermocoupleFault = Kind->second;
            }
            // A MAX31850 is checked against the thermocouple's range, the others against -55 to
            // 125.
            T.Celsius =
                Thermocouple ? GetProfile(D, Where, -270, 1372) : GetProfile(D, Where, -55, 125);
            // The limits are exactly those of int8_t, so the casts lose nothing.
            T.EepromTH = static_cast<int8_t>(GetInteger(D, Where, "th", 75, -128, 127));
            T.EepromTL = static_cast<int8_t>(GetInteger(D, Where, "tl", 70, -128, 127));
            const int Resolution = GetInteger(D, Where, "resolution", 12, 9, 12);
            // The resolution goes into bits 5 and 6, with the five bits below set: 9 gives 0x1F,
            // 10 gives 0x3F and 12 gives 0x7F. Types that refuse the field get the value for 12.
            T.EepromConfig = static_cast<uint8_t>(((Resolution - 9) << 5) | 0x1F);
            T.Parasite = GetBool(D, Where, "parasite", false);
            T.CrcEvery = GetInteger(Faults, Where + ".faults", "crc_every", 0, 0, 1000000);
            T.PowerOnEvery = GetInteger(Faults, Where + ".faults", "power_on_every", 0, 0, 1000000);
            T.Absent = Absent;
            // Comes after the fields are filled in, so that it works with the values from the file
            // and not with the defaults.
            T.PowerOn();
        }
        return Net;
    } catch (const TBadFile& Bad) {
        Error = Bad.Message;
    } catch (const json::exception& Ex) {
        // Covers both text that is not JSON and values of a type the library cannot convert.
        Error = std::string("not a valid network file: ") + Ex.what();
    }
    return nullptr;
}

std::shared_ptr<TSimulatedNetwork> LoadNetworkFile(const std::string& Path, TTickClock Clock,
                                                   std::string& Error) {
    std::string Text, Why;
    if (!platform::ReadWholeFile(Path, Text, platform::MaxNetworkFileSize, &Why)) {
        Error = Path + ": cannot open the network file: " + Why;
        return nullptr;
    }
    // ParseNetwork knows only the text, so the path is put in front of its message here.
    auto Net = ParseNetwork(Text, std::move(Clock), Error);
    if (!Net)
        Error = Path + ": " + Error;
    return Net;
}

} // namespace vantrel::onewire

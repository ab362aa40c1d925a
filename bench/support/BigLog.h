#pragma once
// A large data log for the benchmarks: 16 DS18B20 sensors with varied names (some Cyrillic),
// temperatures from -25 to 75 °C and an occasional read error, one record every StepDays.

#include "log/DataLog.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace vantrel::bench {

inline void WriteBigLog(const std::string& Path, int RecordCount, double Start, double StepDays) {
    using log::TLogRecord;
    auto Put = [](std::string& Out, const void* Data, size_t Size) {
        Out.append(static_cast<const char*>(Data), Size);
    };
    std::string Out("\x08"
                    "DSLOG1.0",
                    9);
    Out.append(7, '\0');
    Put(Out, &Start, 8);
    Put(Out, &Start, 8);
    const char* Names[] = {"Boiler",      "Kitchen", "\xCA\xEE\xF2\xEB\xEE",
                           "Server room", "Cellar",  "\xD2\xE5\xEF\xEB\xE8\xF6\xE0",
                           "Attic",       "Garage"};
    Out.reserve(32 + 103ull * RecordCount);
    uint32_t Seed = 12345;
    for (int i = 0; i < RecordCount; ++i) {
        TLogRecord Head;
        Head.DateTime = Start + i * StepDays;
        const int Sensor = i % 16;
        Head.ROM = {0x28, static_cast<uint16_t>(Sensor),    0x22, 0x33, 0x44, 0x55,
                    0x66, static_cast<uint16_t>(Sensor * 7)};
        const std::string Name = std::string(Names[Sensor % 8]) + (Sensor >= 8 ? " 2" : "");
        Head.NameLength = static_cast<uint8_t>(Name.size());
        std::memcpy(Head.Name.data(), Name.data(), Name.size());
        Head.ValueCount = 13;
        Put(Out, &Head, sizeof Head);
        Out.append("\x04"
                   "data",
                   5);
        Seed = Seed * 1664525 + 1013904223;
        const int Raw = static_cast<int>(Seed >> 20) % 1600 - 400; // -25 .. 75 °C
        const int16_t Values[13] = {static_cast<int16_t>(Raw & 0xFF),
                                    static_cast<int16_t>((Raw >> 8) & 0xFF),
                                    30,
                                    10,
                                    0x7F,
                                    0xFF,
                                    0x0C,
                                    0x10,
                                    0,
                                    0,
                                    0,
                                    0,
                                    static_cast<int16_t>(Seed % 50 == 0 ? -300 : 1)};
        Put(Out, Values, sizeof Values);
    }
    std::ofstream(Path, std::ios::binary)
        .write(Out.data(), static_cast<std::streamsize>(Out.size()));
}

} // namespace vantrel::bench

/*
 * Supplies the raw parts of a log: one header followed by any number of records, joined as strings
 * and saved by the test. PutDouble and PutLE append the fields, RecordBytes lays out a record
 * around the words it is given, and B20Values makes such words from a temperature. At gives the
 * time values both layouts take.
 */
#pragma once
// Log files made byte by byte for the tests, and a sensor reading to write.

#include "devices/DeviceRecord.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel::log::test {

// Copies the double in the host's byte order, whereas PutLE fixes the order itself.
inline void PutDouble(std::string& Out, double V) {
    char B[8];
    std::memcpy(B, &V, 8);
    Out.append(B, 8);
}

// Negative values come out in two's complement: -300 in two bytes is D4 FE.
inline void PutLE(std::string& Out, int64_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i)
        Out += static_cast<char>((V >> (8 * i)) & 0xFF);
}

inline std::string HeaderBytes(double Created, double Closed) {
    // The literal is split because "\x08D" would be read as one hex escape. The 9 bytes, 7 of
    // padding and two doubles make 32.
    std::string H("\x08"
                  "DSLOG1.0",
                  9);
    H.append(7, '\0');
    PutDouble(H, Created);
    PutDouble(H, Closed);
    return H;
}

// One record; Name is raw Windows-1251 bytes. Marker and DataMarker may be spoiled by a test.
inline std::string RecordBytes(double Time, const std::vector<uint8_t>& Rom,
                               const std::string& Name, const std::vector<int16_t>& Values,
                               int32_t Count = -2,
                               std::string Marker = std::string("\x03"
                                                                "fmt",
                                                                4),
                               std::string DataMarker = std::string("\x04"
                                                                    "data",
                                                                    5)) {
    // Sizes in order: 4 + 4 + 8 + 16 + 1 + 30 + 1 + 4 + 4 + 5 = 77 bytes, then 2 per value, so a
    // reading of 13 words takes 103.
    std::string R = Marker;
    R.append(4, '\0');
    PutDouble(R, Time);
    // Each ROM byte takes two bytes in the file; a ROM shorter than 8 is filled with zeros.
    for (size_t k = 0; k < 8; ++k)
        PutLE(R, k < Rom.size() ? Rom[k] : 0, 2);
    // The length byte holds the full size while the field is cut at 30, so keep names within 30
    // bytes.
    R += static_cast<char>(Name.size());
    std::string Padded = Name;
    Padded.resize(30, '\0');
    R += Padded;
    R += '\0';
    // -2 stands for the real number of values; other counts, 0 and -1 included, are written as
    // given and may disagree with the data.
    PutLE(R, Count == -2 ? static_cast<int32_t>(Values.size()) : Count, 4);
    R.append(4, '\0');
    R += DataMarker;
    for (const int16_t V : Values)
        PutLE(R, V, 2);
    return R;
}

// Scratchpad words of a DS18B20 reading of Celsius (a multiple of 1/16) with limits TH and TL;
// Status below 0 makes it a failed reading.
inline std::vector<int16_t> B20Values(double Celsius, int TH = 30, int TL = 10, int Status = 1) {
    // 21.5 gives 344 = 0x0158, stored as 0x58, 0x01; -5 gives -80, stored as 0xB0, 0xFF.
    const auto Raw = static_cast<int16_t>(Celsius * 16);
    return {static_cast<int16_t>(Raw & 0xFF),
            static_cast<int16_t>((Raw >> 8) & 0xFF),
            static_cast<int16_t>(TH & 0xFF),
            static_cast<int16_t>(TL & 0xFF),
            0x7F,
            0xFF,
            0x0C,
            0x10,
            0x00,
            0,
            0,
            0,
            static_cast<int16_t>(Status)};
}

// The first byte is the family code and comes last in printed IDs: A166554433221128.
inline const std::vector<uint8_t> RomA = {0x28, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xA1};
inline const std::vector<uint8_t> RomB = {0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

inline devices::TSensorInfo Sensor(const std::vector<uint8_t>& Rom, const std::string& Name,
                                   std::vector<int16_t> Values) {
    devices::TRom R{};
    // Rom needs at least 8 bytes here, since there is no filling as in RecordBytes.
    for (size_t k = 0; k < 8; ++k)
        R[k] = Rom[k];
    devices::TSensorInfo S(R);
    S.Name = Name;
    S.Values = std::move(Values);
    return S;
}

inline double At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) {
    platform::TDateParts P;
    P.Year = Y;
    P.Month = Mo;
    P.Day = D;
    P.Hour = H;
    P.Minute = Mi;
    P.Second = S;
    return platform::EncodeDateTime(P);
}

} // namespace vantrel::log::test

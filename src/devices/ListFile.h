#pragma once
// The device list files ("temp_lst.dat", "Sw_lst.dat", "Port_lst.dat"): a plain sequence of
// 92-byte little-endian records, one per device, without header or checksum:
//   0  16  ROM, 8 x 16-bit words
//   16 44  Settings, 11 x 32-bit signed words
//   60  1  length of the name (0..30)
//   61 30  the name in Windows-1251, zero-padded
//   91  1  sensors: Enabled; otherwise no meaning

#include "devices/DeviceRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::devices {

inline constexpr size_t ListRecordSize = 92;
inline constexpr size_t ListNameMax = 30;

struct TListRecord {
    TRom ROM{};
    std::array<int32_t, SettingsCount> Settings{};
    std::string Name; // UTF-8
    uint8_t Flag = 0;
};

// Encodes one record; Flag is the byte at offset 91.
std::string EncodeListRecord(const TSensorInfo& Item, uint8_t Flag);
TListRecord DecodeListRecord(const char* Bytes);

// Writes the records in list order, replacing the file atomically. 0 on success, -1 when the
// file cannot be written (the old file is then untouched; Error, if given, names the file and
// says why). Flag gives the byte at offset 91.
int WriteListFile(const std::string& FileName,
                  const std::vector<std::unique_ptr<TSensorInfo>>& Items,
                  uint8_t (*Flag)(const TSensorInfo&), std::string* Error = nullptr);
// Reads every complete record; false when the file cannot be read. A trailing partial record is
// ignored.
[[nodiscard]] bool ReadListFile(const std::string& FileName, std::vector<TListRecord>& Records);
// Keeps the first record of each ROM, in file order (a set keeps a large file's load linear).
void DropRepeatedRoms(std::vector<TListRecord>& Records);

} // namespace vantrel::devices

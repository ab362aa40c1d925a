#include "onewire/Crc8.h"

#include <array>

namespace vantrel::onewire {

namespace {
constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> Table{};
    for (int i = 0; i < 256; ++i) {
        auto Crc = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b)
            Crc = static_cast<uint8_t>((Crc & 1) ? (Crc >> 1) ^ 0x8C : Crc >> 1);
        Table[static_cast<size_t>(i)] = Crc;
    }
    return Table;
}
constexpr auto Table = MakeTable();
} // namespace

uint8_t Crc8Update(uint8_t Crc, uint8_t Byte) {
    return Table[Crc ^ Byte];
}

uint8_t Crc8(std::span<const uint8_t> Data) {
    uint8_t Crc = 0;
    for (const uint8_t B : Data)
        Crc = Crc8Update(Crc, B);
    return Crc;
}

} // namespace vantrel::onewire

#pragma once
// The 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1, reflected, initial 0) of ROM codes and scratchpads.

#include <cstdint>
#include <span>

namespace vantrel::onewire {

uint8_t Crc8Update(uint8_t Crc, uint8_t Byte);
uint8_t Crc8(std::span<const uint8_t> Data);

} // namespace vantrel::onewire

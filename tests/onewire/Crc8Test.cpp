#include "onewire/Crc8.h"
#include "onewire/OneWireAdapter.h"

#include <gtest/gtest.h>

using namespace vantrel::onewire;

TEST(Crc8, KnownAnswers) {
    const std::string Digits = "123456789";
    EXPECT_EQ(Crc8(std::span(reinterpret_cast<const uint8_t*>(Digits.data()), Digits.size())),
              0xA1);
    const uint8_t Rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Crc8(Rom), 0xA2);
    const uint8_t Pad[] = {0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0x1C};
    EXPECT_EQ(Crc8(std::span(Pad, 8)), 0x1C);
    EXPECT_EQ(Crc8(Pad), 0); // data followed by its CRC
    EXPECT_TRUE(RomCrcValid({0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2}));
    EXPECT_FALSE(RomCrcValid({0, 0, 0, 0, 0, 0, 0, 0})); // a shorted bus reads all zeros
}

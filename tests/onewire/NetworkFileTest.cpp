/*
 * Turns JSON descriptions of a 1-Wire bus into simulated networks and checks the outcome. Correct
 * texts go through ParseNetwork, and the resulting chips are examined in the order they were
 * listed. Incorrect ones must give no network and an error text that leads to the device and
 * field. A device listed without a ROM gets a generated one, which has to be repeatable so that
 * the device keeps its identity from one load to the next.
 */
#include "onewire/NetworkFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::onewire;

namespace {
// ParseNetwork wants a clock, but the temperature check names its own time, so a constant will do.
uint32_t Zero() {
    return 0;
}
} // namespace

TEST(NetworkFile, ReadsEveryKindOfDevice) {
    std::string Error;
    auto Net = ParseNetwork(R"({"bus": {"short": false, "present": true}, "devices": [
        {"type": "DS18B20", "rom": "790000035D3BA228", "celsius": 21.5, "th": 30, "tl": -10,
         "resolution": 10, "parasite": true},
        {"type": "DS18S20", "celsius": {"base": 20, "amplitude": 6, "period_s": 300},
         "faults": {"crc_every": 5}},
        {"type": "DS18B20", "celsius": 23, "faults": {"absent": true}},
        {"type": "DS2405", "output": true, "level": false}]})",
                            Zero, Error);
    ASSERT_TRUE(Net) << Error;
    ASSERT_EQ(Net->Chips().size(), 4u);
    // The cast is unchecked and relies on the chips keeping the order of the file; Chips()[0] is
    // the first DS18B20.
    auto& A = static_cast<TSimThermometer&>(*Net->Chips()[0]);
    // The text runs from the CRC byte, 79, to the family code, 28, whereas byte 0 of the ROM is
    // the family.
    EXPECT_EQ(RomText(A.Code()), "790000035D3BA228");
    EXPECT_EQ(A.Resolution(), 10);
    EXPECT_EQ(A.EepromTL, -10);
    EXPECT_TRUE(A.Parasite);
    auto& B = static_cast<TSimThermometer&>(*Net->Chips()[1]);
    EXPECT_EQ(B.CrcEvery, 5);
    EXPECT_EQ(B.EepromTH, 75); // factory limits
    // 75 s is a quarter of the 300 s period, where the wave is at its peak: 20 + 6 = 26.
    EXPECT_DOUBLE_EQ(B.Celsius.At(75), 26);
    // An absent device still has its place in the list.
    EXPECT_TRUE(Net->Chips()[2]->Absent);
    auto& S = static_cast<TSimSwitch&>(*Net->Chips()[3]);
    EXPECT_TRUE(S.Output);
    EXPECT_FALSE(S.Level());
    for (const auto& Chip : Net->Chips())
        EXPECT_TRUE(RomCrcValid(Chip->Code()));
}

TEST(NetworkFile, GeneratedRomsAreStableAndUnique) {
    const std::string Json = R"({"devices": [{"type": "DS18B20"}, {"type": "DS18B20"},
                                             {"type": "DS18S20"}]})";
    std::string Error;
    // The same text is parsed twice into separate networks. ROMs must agree between the two, yet
    // differ between two devices of one type in the same file.
    auto First = ParseNetwork(Json, Zero, Error), Second = ParseNetwork(Json, Zero, Error);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(First->Chips()[i]->Code(), Second->Chips()[i]->Code());
    EXPECT_NE(First->Chips()[0]->Code(), First->Chips()[1]->Code());
    EXPECT_EQ(First->Chips()[2]->Code()[0], 0x10);
}

TEST(NetworkFile, BadFilesNameTheDeviceAndField) {
    // Message is only a part of the expected error, and devices count from 0. In the duplicate
    // case the second ROM is written in lower case, so the comparison must be of ROM values and
    // not of text.
    struct TCase {
        const char* Json;
        const char* Message;
    } Cases[] = {
        {R"({"devices": [)", "not a valid network file"},
        {R"({"devices": [{"type": "DS1990"}]})", "devices[0].type: unknown type \"DS1990\""},
        {R"({"devices": [{"celsius": 3}]})", "devices[0].type: missing"},
        {R"({"devices": [{"type": "DS18B20"}, {"type": "DS18B20", "resolution": 13}]})",
         "devices[1].resolution: must be between 9 and 12"},
        {R"({"devices": [{"type": "DS18B20", "celsius": 200}]})",
         "devices[0].celsius: must be between -55 and 125"},
        {R"({"devices": [{"type": "DS18B20", "rom": "1E0000035D3BA228"}]})",
         "devices[0].rom: CRC byte does not match"},
        {R"({"devices": [{"type": "DS18S20", "rom": "790000035D3BA228"}]})",
         "devices[0].rom: family code does not match type DS18S20"},
        {R"({"devices": [{"type": "DS18B20", "rom": "790000035D3BA2"}]})",
         "devices[0].rom: must be 16 hexadecimal digits"},
        {R"({"devices": [{"type": "DS18B20", "rom": "790000035D3BA228"},
                         {"type": "DS18B20", "rom": "790000035d3ba228"}]})",
         "devices[1].rom: duplicate ROM 790000035D3BA228"},
        {R"({"devices": [{"type": "DS18B20", "th": 1.5}]})",
         "devices[0].th: must be a whole number"},
        {R"({"devices": [{"type": "DS18B20", "colour": 1}]})", "devices[0].colour: unknown field"},
        {R"({"devices": [{"type": "DS2405", "celsius": 1}]})",
         "devices[0].celsius: not a field of a DS2405"},
        {R"({"bus": {"short": 1}})", "bus.short: must be true or false"},
    };
    for (const TCase& C : Cases) {
        std::string Error;
        EXPECT_FALSE(ParseNetwork(C.Json, Zero, Error)) << C.Json;
        EXPECT_NE(Error.find(C.Message), std::string::npos) << Error;
    }
    vantrel::test::TTempDir Dir;
    std::string Error;
    // With no device or field to point to, the error begins at the file's name.
    EXPECT_FALSE(LoadNetworkFile(Dir.File("none.json"), Zero, Error));
    EXPECT_NE(Error.find("none.json: cannot open"), std::string::npos);
}

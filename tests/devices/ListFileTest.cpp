/*
 * Checks how the sensor, port and switch lists read and write their files, and how the links
 * between sensors and actuators are rebuilt after loading. Record builds the expected bytes by
 * hand, independently of the saving code, so a change of the file layout shows up as a difference.
 * The tests write such records into a temporary folder, load them into a list and compare items,
 * return codes and events. The switch test goes on to join loaded sensors, switches and ports
 * through ClearActuators and then RebuildActuators.
 */
#include "SimBus.h"
#include "devices/ActuatorLinks.h"
#include "devices/PortList.h"
#include "devices/SensorList.h"
#include "devices/SwitchList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::devices {
namespace {

// One 92-byte record, written out field by field.
std::string Record(std::initializer_list<int> Rom, std::initializer_list<int32_t> Settings,
                   const std::string& Cp1251Name, uint8_t Last) {
    // The layout is 8 ROM words of 2 bytes, 11 settings of 4 bytes, a length byte, 30 name bytes
    // and a last byte: 16 + 44 + 1 + 30 + 1 = 92. Short lists are filled up with zeros.
    std::string R;
    std::vector<int> Words(Rom);
    Words.resize(8, 0);
    for (int W : Words) {
        R += static_cast<char>(W & 0xFF);
        R += static_cast<char>((W >> 8) & 0xFF);
    }
    std::vector<int32_t> S(Settings);
    S.resize(11, 0);
    // Words are stored low byte first. The unsigned cast keeps the shifts of negative settings
    // well defined: -2 becomes FE FF FF FF.
    for (int32_t W : S)
        for (int b = 0; b < 4; ++b)
            R += static_cast<char>((static_cast<uint32_t>(W) >> (8 * b)) & 0xFF);
    R += static_cast<char>(Cp1251Name.size());
    R += Cp1251Name;
    // A name longer than 30 bytes would wrap this unsigned difference to a huge count and make the
    // string constructor throw.
    R += std::string(30 - Cp1251Name.size(), '\0');
    R += static_cast<char>(Last);
    return R;
}

const std::string SensorA =
    Record({0x28, 0xA2, 0x3B, 0x5D, 0x03, 0x00, 0x00, 0x1E},
           {0, -2, -1, 7, 255, 0, 0, 1, 0, 1, 888003}, "\xCA\xEE\xF2\xB8\xEB", 1); // "Котёл"
const std::string SensorB = Record({0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x77},
                                   {0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "Outdoor", 0);

class ListFileTest : public ::testing::Test {
protected:
    test::TTempDir Dir;
    platform::TVirtualEventPump Pump;
};

TEST_F(ListFileTest, SensorFileLoadsAndSavesByteForByte) {
    Dir.Write("temp_lst.dat", SensorA + SensorB);
    TSensorList List(Pump);
    int Loads = 0, Saves = 0;
    List.OnLoadFile = [&](TComponent*) { ++Loads; };
    List.OnSaveFile = [&](TComponent*) { ++Saves; };
    List.OnAddSensor = [&](TComponent*, TSensorInfo*) { ADD_FAILURE() << "no add events"; };
    ASSERT_EQ(List.LoadFromFile(Dir.File("temp_lst.dat")), 2);
    EXPECT_EQ(Loads, 1);
    const TSensorInfo& A = *List.Items(0);
    EXPECT_EQ(A.SerialID, "1E0000035D3BA228");
    EXPECT_EQ(A.Name, "Котёл");
    EXPECT_TRUE(A.Enabled);
    EXPECT_EQ(A.Number, 0);
    EXPECT_EQ(A.Settings[swSeriesIndex], -2);
    EXPECT_EQ(A.Settings[swMinAction], 888003);
    // Readings are not part of the file: loading gives a sensor 13 zero values, and so a status of
    // 0.
    EXPECT_EQ(A.Values, std::vector<int16_t>(13, 0));
    const TSensorInfo& B = *List.Items(1);
    EXPECT_EQ(B.Name, "Outdoor");
    EXPECT_FALSE(B.Enabled);
    EXPECT_EQ(B.Number, 1);

    ASSERT_EQ(List.SaveToFile(Dir.File("copy.dat")), 0);
    EXPECT_EQ(Saves, 1);
    // Equality of the whole file also shows that the name goes back from UTF-8 to its one-byte
    // code page.
    EXPECT_EQ(Dir.Read("copy.dat"), SensorA + SensorB);
}

TEST_F(ListFileTest, SensorFileLoadingRules) {
    TSensorList List(Pump);
    // A repeated ROM keeps the first record; a trailing partial record is ignored.
    const std::string Repeat =
        Record({0x28, 0xA2, 0x3B, 0x5D, 0x03, 0x00, 0x00, 0x1E}, {9, 9, 9}, "Second", 1);
    // 92 + 92 + 50 bytes: two full records with the same ROM and a partial one, so a single sensor
    // is left.
    Dir.Write("t.dat", SensorA + Repeat + SensorB.substr(0, 50));
    EXPECT_EQ(List.LoadFromFile(Dir.File("t.dat")), 1);
    EXPECT_EQ(List.Items(0)->Name, "Котёл");
    EXPECT_EQ(List.Items(0)->Settings[swSeriesIndex], -2);

    // One byte short of a record is no error: the result is 0 sensors, unlike the negative code of
    // a missing file.
    Dir.Write("short.dat", SensorA.substr(0, 91));
    EXPECT_EQ(List.LoadFromFile(Dir.File("short.dat")), 0);

    // A missing file leaves the list as it was.
    Dir.Write("t.dat", SensorA + SensorB);
    List.LoadFromFile(Dir.File("t.dat"));
    EXPECT_EQ(List.LoadFromFile(Dir.File("missing.dat")), -2);
    EXPECT_EQ(List.Count(), 2);

    // Names are cut to 30 characters.
    List.Items(0)->Name = std::string(35, 'x');
    ASSERT_EQ(List.SaveToFile(Dir.File("long.dat")), 0);
    EXPECT_EQ(List.LoadFromFile(Dir.File("long.dat")), 2);
    EXPECT_EQ(List.Items(0)->Name, std::string(30, 'x'));

    // A file that cannot be created: -1, no event, nothing written.
    int Saves = 0;
    List.OnSaveFile = [&](TComponent*) { ++Saves; };
    EXPECT_EQ(List.SaveToFile(Dir.File("no/such/folder/temp_lst.dat")), -1);
    EXPECT_EQ(Saves, 0);
}

TEST_F(ListFileTest, PortFileKeepsTheDefaultsAndAddsUserPorts) {
    TPortList Ports;
    int Loads = 0;
    Ports.OnLoadFile = [&](TComponent*) { ++Loads; };
    EXPECT_EQ(Ports.LoadFromFile(Dir.File("missing.dat")), 3);
    EXPECT_EQ(Loads, 0);

    // The first three records carry other names on purpose: those places belong to LPT1 to LPT3,
    // and what the file says there is not taken over. The fourth record becomes the user port with
    // number 3.
    const std::string File =
        Record({0xFF}, {888, 8}, "Printer", 0) + Record({0xFF}, {632, 8}, "Two", 0) +
        Record({0xFF}, {956, 8}, "Three", 0) + Record({0xFF}, {0x300, 8, 0, -1, -1}, "Relays", 0);
    Dir.Write("Port_lst.dat", File);
    TPortList Loaded;
    ASSERT_EQ(Loaded.LoadFromFile(Dir.File("Port_lst.dat")), 4);
    EXPECT_EQ(Loaded.Items(0)->Name, "LPT1");
    EXPECT_EQ(Loaded.Items(2)->Name, "LPT3");
    EXPECT_EQ(Loaded.Items(3)->Name, "Relays");
    EXPECT_EQ(Loaded.Items(3)->Number, 3);
    EXPECT_EQ(Loaded.Items(3)->Settings[3], -1);

    Dir.Write("empty.dat", "");
    // An empty file also drops the user port loaded before and leaves the three defaults.
    EXPECT_EQ(Loaded.LoadFromFile(Dir.File("empty.dat")), 3);
}

TEST_F(ListFileTest, SwitchFileLoadsWhileTheSessionIsInactive) {
    test::TSimBus Bus;
    TSwitchList Switches;
    Switches.SetSession(&Bus.Session);
    std::vector<int> Errors;
    Switches.OnError = [&](TComponent*, TSensorInfo*, int32_t Err, const std::string&) {
        Errors.push_back(Err);
    };
    // The first two settings are the owner words for the high and the low limit. They hold the
    // sensor's position counted from 1, or -1 for none: the fan serves the second sensor's
    // maximum, the heater the first one's minimum.
    Dir.Write("Sw_lst.dat", Record({0x05, 1, 0, 0, 0, 0, 0, 0x40}, {2, -1}, "Fan", 0) +
                                Record({0x05, 2, 0, 0, 0, 0, 0, 0x41}, {-1, 1}, "Heater", 0));
    ASSERT_EQ(Switches.LoadFromFile(Dir.File("Sw_lst.dat")), 2);
    // The session is set but not active, so each switch reports -200, yet both records stay in the
    // list.
    EXPECT_EQ(Errors, (std::vector<int>{-200, -200}));
    EXPECT_EQ(Switches.Items(0)->Values[svStatus], -200);
    EXPECT_EQ(Switches.Items(1)->Name, "Heater");

    // The switches' owner words give the sensors their actuators back.
    TSensorList Sensors(Pump);
    Dir.Write("temp_lst.dat", SensorA + SensorB);
    Sensors.LoadFromFile(Dir.File("temp_lst.dat"));
    Sensors.Items(0)->Settings[swMaxAction] = 300001; // a port that is not in the list
    Sensors.Items(1)->Settings[swMaxAction] = 1;      // a switch that no owner word confirms
    TPortList Ports;
    Ports.Reset();
    // Clearing comes before rebuilding, so that no link from an earlier state survives when no
    // owner word names it.
    ClearActuators(Sensors);
    RebuildActuators(Sensors, Switches, Ports);
    const TSensorInfo& A = *Sensors.Items(0);
    const TSensorInfo& B = *Sensors.Items(1);
    EXPECT_EQ(A.MinActuator, Switches.Items(1));
    // The heater's owner word wins over the port action 888003 from the file. The 1 marks a switch
    // as the actuator and is not its index, since the fan at index 0 gives 1 as well.
    EXPECT_EQ(A.Settings[swMinAction], 1);
    EXPECT_EQ(A.MaxActuator, nullptr);
    EXPECT_EQ(A.Settings[swMaxAction], 0);
    EXPECT_EQ(B.MaxActuator, Switches.Items(0));
    EXPECT_EQ(B.Settings[swMaxAction], 1);
    EXPECT_EQ(B.Settings[swMinAction], 0);

    Sensors.Items(0)->Settings[swMinAction] = 888003; // LPT1 bit 3 stays
    // Without an owner word for this minimum, the port action set above is not replaced by the
    // heater again.
    Switches.Items(1)->Settings[swMinOwner] = -1;
    Sensors.Delete(1);
    ClearActuators(Sensors);
    RebuildActuators(Sensors, Switches, Ports);
    EXPECT_EQ(Switches.Items(0)->Settings[swMaxOwner], -1); // named the deleted sensor
    EXPECT_EQ(Sensors.Items(0)->Settings[swMinAction], 888003);
    // A port action lives in the settings word alone; the pointer is for switches.
    EXPECT_EQ(Sensors.Items(0)->MinActuator, nullptr);
}

} // namespace
} // namespace vantrel::devices

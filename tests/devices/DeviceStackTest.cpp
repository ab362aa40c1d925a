// The devices of a data folder as the settings configure them: the port map leads the session to
// its adapter, and the lists work through that session.

#include "devices/DeviceStack.h"
#include "config/Settings.h"
#include "platform/EventPump.h"
#include "platform/Ini.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(DeviceStack, TheSettingsLeadTheSessionToTheMappedAdapterAndTheListsUseIt) {
    test::TTempDir Dir;
    Dir.Write("net.json", R"({"devices": [{"type": "DS18B20", "celsius": 21.5}]})");
    platform::TIniFile File;
    // PortNum=2 selects the COM2 entry of [Ports]. Its target is a relative name, so net.json
    // belongs in the data folder that the stack is given.
    File.LoadFromText("[General]\nPortNum=2\n[Measurement]\nTempFormat=1\nTConvert=100\n"
                      "ReadRetries=4\n[Ports]\nCOM2=sim:net.json\n");
    const config::TSettings S = config::ReadSettings(File, Dir.Path());
    platform::TVirtualEventPump Pump;
    // The stack gets the pump by reference, also through the lambda, so Pump is declared first and
    // outlives it.
    devices::TDeviceStack Stack(
        Dir.Path(), [&Pump] { return Pump.TickCount(); }, Pump);
    Stack.Configure(File, S);

    EXPECT_EQ(Stack.Session.GetPortNum(), 2);
    EXPECT_EQ(Stack.Session.GetPortType(), devices::drvDS9097E);
    EXPECT_EQ(Stack.Sensors.GetTempFormat(), devices::tfFarenheit);
    EXPECT_EQ(Stack.Sensors.GetTimeConv(), 100u);
    EXPECT_EQ(Stack.Sensors.GetReadRetries(), 4);
    EXPECT_EQ(devices::PortTarget(Dir.Path(), File, devices::TmexPortType(devices::drvDS9097E), 2),
              "sim:net.json");

    // A search needs an active session, and the session is activated after Configure has given it
    // the port number and the map.
    Stack.Session.SetActive(true);
    ASSERT_TRUE(Stack.Session.GetActive());
    int Total = 0;
    Stack.Sensors.Search(Total);
    EXPECT_EQ(Stack.Sensors.Count(), 1);
}
